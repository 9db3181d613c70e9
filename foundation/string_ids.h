/*
 * Names the string-table ids that the foundation looks up by name: the application's title and
 * company, the log's level letters and errors, the settings errors, and the section names, value
 * names and default texts of the settings.
 */
#pragma once

// String-table ids that the foundation uses by name. Section and value names of the settings
// are string-table texts, used untranslated.
namespace ids {

// ComPortFolder looks up these two texts to find the user's settings file, and the folder of that
// file also holds the port links.
inline constexpr unsigned AppTitle = 57344;
inline constexpr unsigned CompanyName = 164;

// Log level letters and the log's own errors.
inline constexpr unsigned LetterError = 134;
// Every id in this namespace is below 65536, so each one also fits the log's 16-bit resource ids.
inline constexpr unsigned LetterWarning = 135;
inline constexpr unsigned LetterInformation = 136;
inline constexpr unsigned LetterStatus = 137;
inline constexpr unsigned LogInitFailed = 65057;
inline constexpr unsigned LogWriteFailed = 65058;

// Errors of the settings passes.
inline constexpr unsigned RegistryReadFailed = 65028;
inline constexpr unsigned RegistryWriteFailed = 65054;

// Sections.
inline constexpr unsigned LanguageSection = 65059;
inline constexpr unsigned CommonSection = 65061;
inline constexpr unsigned PingSection = 65065;
inline constexpr unsigned OemSection = 65075;
inline constexpr unsigned BackupSection = 65079;
inline constexpr unsigned PmSection = 495;
inline constexpr unsigned LogSection = 65082;
inline constexpr unsigned AutomatSection = 330;
inline constexpr unsigned AutomatQen12KL = 65089;
inline constexpr unsigned AutomatQen7_8 = 65090;
inline constexpr unsigned AutomatVut2X3X = 65091;
inline constexpr unsigned AutomatQen12KLQad = 332;
inline constexpr unsigned TriggerSection = 65096;
inline constexpr unsigned TrendSection = 65113;
inline constexpr unsigned TimSelSlow = 293;
inline constexpr unsigned TimSelDefault = 292;
inline constexpr unsigned TimSelFast = 291;

// Value names.
inline constexpr unsigned LanguageValue = 65059;
inline constexpr unsigned FileValue = 65060;
inline constexpr unsigned ComPortValue = 65069;
inline constexpr unsigned UserValue = 65062;
inline constexpr unsigned SelectedTimerTypeValue = 294;
inline constexpr unsigned ProcDatPeriodValue = 65064;
inline constexpr unsigned CouplingPeriodValue = 149;
inline constexpr unsigned StatusPagePeriodValue = 199;
inline constexpr unsigned InfoPagePeriodValue = 251;
inline constexpr unsigned TrendTriggerPeriodValue = 65192;
inline constexpr unsigned PosXValue = 257;
inline constexpr unsigned PosYValue = 258;
inline constexpr unsigned PosWValue = 259;
inline constexpr unsigned PosHValue = 260;
inline constexpr unsigned PeriodValue = 65067;
inline constexpr unsigned WaitForValue = 65066;
inline constexpr unsigned MaskLogoValue = 65076;
inline constexpr unsigned PrintLogoValue = 65077;
inline constexpr unsigned SplashLogoValue = 65078;
inline constexpr unsigned UrlValue = 336;
inline constexpr unsigned FileBaseValue = 65080;
inline constexpr unsigned DeleteAfterValue = 65081;
inline constexpr unsigned DefaultDirValue = 65312;
inline constexpr unsigned LastHistFileValue = 496;
inline constexpr unsigned RefreshPeriodValue = 497;
inline constexpr unsigned MaxHistoryEntriesValue = 498;
inline constexpr unsigned WarmMaxStepValue = 514;
inline constexpr unsigned WarmStepPeriodValue = 515;
inline constexpr unsigned LogLevelValue = 65083;
inline constexpr unsigned MinSWVersionValue = 65093;
inline constexpr unsigned ParaInfoValue = 65094;
inline constexpr unsigned ReportFileValue = 65134;
inline constexpr unsigned StatusFileValue = 197;
inline constexpr unsigned AutomatIdValue = 331;
inline constexpr unsigned EMailValue = 65097;
inline constexpr unsigned EMailServerValue = 65141;
inline constexpr unsigned EMailServerPortValue = 65142;
inline constexpr unsigned EMailSubjectValue = 65146;
inline constexpr unsigned EMailTextValue = 65147;
inline constexpr unsigned FilePathProfValue = 65193;
inline constexpr unsigned FilePathRecValue = 65194;
inline constexpr unsigned MaxTrendPointsValue = 431;
inline constexpr unsigned ColorValue = 65114;
inline constexpr unsigned SymbolValue = 65115;
inline constexpr unsigned MaxTrendRecordPeriodValue = 518;
inline constexpr unsigned PresetTrendTriggerValue = 144;
inline constexpr unsigned PresetStatusPageReadValue = 199;
inline constexpr unsigned PresetStatusPageWriteValue = 227;

// Default texts.
inline constexpr unsigned DefaultLanguageFile = 65051;
inline constexpr unsigned DefaultMaskLogo = 341;
inline constexpr unsigned DefaultPrintLogo = 342;
inline constexpr unsigned DefaultSplashLogo = 343;
inline constexpr unsigned DefaultUrl = 335;
inline constexpr unsigned DefaultBackupFileBase = 201;
inline constexpr unsigned DefaultLogFileBase = 65056;
inline constexpr unsigned DefaultEMailSubject = 65196;
inline constexpr unsigned DefaultEMailText = 65197;
inline constexpr unsigned ParaInfoQen = 370;
inline constexpr unsigned ParaInfoQen78 = 446;
inline constexpr unsigned ParaInfoVut = 65052;
inline constexpr unsigned ReportQen = 65101;
inline constexpr unsigned ReportQen78 = 447;
inline constexpr unsigned ReportVut = 65095;
inline constexpr unsigned StatusFileQen = 202;
inline constexpr unsigned StatusFileVut = 203;
inline constexpr unsigned StatusFileQen78 = 204;

} // namespace ids
