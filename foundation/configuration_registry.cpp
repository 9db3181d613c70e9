// The read and write passes of the configuration over the settings store.
#include "foundation/configuration.h"

#include "foundation/local_registry.h"
#include "foundation/string_ids.h"
#include "res/string_table.h"

#include <climits>
#include <iterator>
#include <utility>

namespace {

QString text(unsigned id)
{
    return res::stringText(id);
}

// Rejects rather than clamps: a value outside lowest..highest becomes fallback, so limited(70000,
// 500, 60000, 2000) gives 2000, not 60000.
int limited(int value, int lowest, int highest, int fallback)
{
    return (value < lowest || value > highest) ? fallback : value;
}

// Reads and writes by string-table ids of section and value name.
class Settings {
public:
    // Wraps the registry for one pass and holds only a reference to it, so the registry must
    // outlive the object.
    explicit Settings(CLocalRegistry &registry)
        : m_registry(registry)
    {
    }

    int number(unsigned section, unsigned name, int defaultValue)
    {
        return m_registry.GetProfileInt(text(section), text(name), defaultValue);
    }
    int number(unsigned section, const QString &name, int defaultValue)
    {
        return m_registry.GetProfileInt(text(section), name, defaultValue);
    }
    QString string(unsigned section, unsigned name, const QString &defaultValue)
    {
        return string(section, text(name), defaultValue);
    }
    QString string(unsigned section, const QString &name, const QString &defaultValue)
    {
        return m_registry.GetProfileString(text(section), name, defaultValue);
    }

    // Each write happens only while every write before it succeeded.
    void write(unsigned section, unsigned name, int value) { write(section, text(name), value); }
    // m_ok is sticky: after the first failed write, later writes are skipped and ok() stays false
    // until setOk is called.
    void write(unsigned section, const QString &name, int value)
    {
        if (m_ok)
            m_ok = m_registry.WriteProfileInt(text(section), name, value);
    }
    void write(unsigned section, unsigned name, const QString &value) { write(section, text(name), value); }
    void write(unsigned section, const QString &name, const QString &value)
    {
        if (m_ok)
            m_ok = m_registry.WriteProfileString(text(section), name, value);
    }

    bool ok() const { return m_ok; }
    // Lets WritePass give the colour writes a fresh start and then restore the result from before
    // them.
    void setOk(bool ok) { m_ok = ok; }

private:
    CLocalRegistry &m_registry;
    bool m_ok = true;
};

// The Qad login passwords have no string-table names.
const QString QadPassword23Value = QStringLiteral("LoginPassword23");
const QString QadPassword4Value = QStringLiteral("LoginPassword4");
const QString PasswordHashStartValue = QStringLiteral("PasswordHashStart");
// Nor have the device keys.
const QString OpenKeyValue = QStringLiteral("WriteOpenKey");
const QString CloseKeyValue = QStringLiteral("WriteCloseKey");
const QString UnlockCodeValue = QStringLiteral("UnlockCode");
const QString LockCodeValue = QStringLiteral("LockCode");
const QString ReleaseConfirmedValue = QStringLiteral("ReleaseCodeConfirmed");
const QString ReleaseDirectValue = QStringLiteral("ReleaseCodeDirect");
const QString ConfirmOffsetValue = QStringLiteral("ConfirmOffset");

// The order here must match KeyValues, so that index i pairs a key with its value name; which is
// used as an index as given, so callers keep it within 0..KeyCount-1.
QByteArray *keyOf(tDeviceKeys &keys, int which)
{
    QByteArray *const all[] = {&keys.openKey,    &keys.closeKey,         &keys.unlockCode,
                               &keys.lockCode,   &keys.releaseConfirmed, &keys.releaseDirect};
    return all[which];
}
const QString *const KeyValues[] = {&OpenKeyValue,   &CloseKeyValue,         &UnlockCodeValue,
                                    &LockCodeValue,  &ReleaseConfirmedValue, &ReleaseDirectValue};
// Six names, one for each key that keyOf returns.
constexpr int KeyCount = int(std::size(KeyValues));
const QString RestoreReadyValue = QStringLiteral("RestoreReadyStatus");
const QString RestoreDoneValue = QStringLiteral("RestoreDoneStatus");

// Appends the index to the name's text, so curve 3 is stored under that text followed by 3.
QString indexed(unsigned name, std::size_t index)
{
    return text(name) + QString::number(index);
}

} // namespace

void CConfiguration::ReadPass(CLocalRegistry &registry)
{
    using namespace ids;
    Settings s(registry);
    // Taken first, because the password reads below depend on whether any line of the file was
    // unreadable.
    m_damagedSettings = registry.UnreadableValues();

    const int language = s.number(LanguageSection, LanguageValue, 0);
    // Outside 0..1000 the language becomes 0.
    m_nLanguage = static_cast<short>(limited(language, 0, 1000, 0));
    m_sLanguageFile = s.string(LanguageSection, FileValue, m_sLanguageFile);

    m_nComPort = s.number(CommonSection, ComPortValue, 0);
    m_nUser = s.number(CommonSection, UserValue, 0);
    // 100 stands for "not stored".
    m_nSelectedTimerType = s.number(CommonSection, SelectedTimerTypeValue, 100);
    if (m_nSelectedTimerType == 100)
        m_nSelectedTimerType = 1;
    // Each period outside its range falls back to its default; for example, a stored 200 ms
    // becomes 2000.
    m_nProcDatPeriod = limited(s.number(CommonSection, ProcDatPeriodValue, 2000), 500, 60000, 2000);
    m_nCouplingPeriod = limited(s.number(CommonSection, CouplingPeriodValue, 3000), 500, 60000, 3000);
    // The status page needs at least 1000 ms and the info page at least 3000 ms.
    m_nStatusPagePeriod = limited(s.number(CommonSection, StatusPagePeriodValue, 1000), 1000, 60000, 1000);
    m_nInfoPagePeriod = limited(s.number(CommonSection, InfoPagePeriodValue, 10000), 3000, 60000, 10000);
    // The trend trigger period may go up to 600000 ms, ten times the limit of the other periods.
    m_nTrendTriggerPeriod = limited(s.number(CommonSection, TrendTriggerPeriodValue, 1000), 1000, 600000, 1000);
    // Position and size are taken as stored; GetWindowRect raises the size when it is handed out.
    m_nPosX = s.number(CommonSection, PosXValue, 0);
    m_nPosY = s.number(CommonSection, PosYValue, 0);
    m_nPosW = s.number(CommonSection, PosWValue, 0);
    m_nPosH = s.number(CommonSection, PosHValue, 0);

    m_nPingPeriod = limited(s.number(PingSection, PeriodValue, 50000), 1000, 65000, 50000);
    // Only an upper cap applies here: a value above 36 becomes 36, while smaller or negative
    // values pass.
    m_nPingWaitFor = s.number(PingSection, WaitForValue, 36);
    if (m_nPingWaitFor > 36)
        m_nPingWaitFor = 36;

    m_sMaskLogo = s.string(OemSection, MaskLogoValue, m_sMaskLogo);
    m_sPrintLogo = s.string(OemSection, PrintLogoValue, m_sPrintLogo);
    m_sSplashLogo = s.string(OemSection, SplashLogoValue, m_sSplashLogo);
    m_sUrl = s.string(OemSection, UrlValue, m_sUrl);

    m_sBackupFileBase = s.string(BackupSection, FileBaseValue, m_sBackupFileBase);
    // Read without a range, as are the Pm, warm-up and log values below.
    m_nBackupDeleteAfter = s.number(BackupSection, DeleteAfterValue, 0);
    m_sBackupDefaultDir = s.string(BackupSection, DefaultDirValue, m_sBackupDefaultDir);

    m_sLastHistFile = s.string(PmSection, LastHistFileValue, m_sLastHistFile);
    // These use the field's current value as default, so an absent value keeps what the
    // constructor set.
    m_nPMRefreshPeriod = s.number(PmSection, RefreshPeriodValue, m_nPMRefreshPeriod);
    m_nMaxHistoryEntries = s.number(PmSection, MaxHistoryEntriesValue, m_nMaxHistoryEntries);

    m_nWarmMaxStep = s.number(CommonSection, WarmMaxStepValue, m_nWarmMaxStep);
    m_nWarmStepPeriod = s.number(CommonSection, WarmStepPeriodValue, m_nWarmStepPeriod);

    m_sLogFileBase = s.string(LogSection, FileBaseValue, m_sLogFileBase);
    // Unlike its neighbours, this one takes the literal 1 as default, not the field.
    m_nLogDeleteAfter = s.number(LogSection, DeleteAfterValue, 1);
    m_nLogLevel = s.number(LogSection, LogLevelValue, m_nLogLevel);

    // Each family reads from its own section, with the constructor's texts as defaults; the type
    // code is written by WritePass but never read back.
    for (tFamily &family : m_families) {
        family.minSWVersion = s.string(family.section, MinSWVersionValue, family.minSWVersion);
        family.paraInfo = s.string(family.section, ParaInfoValue, family.paraInfo);
        family.reportFile = s.string(family.section, ReportFileValue, family.reportFile);
        family.statusFile = s.string(family.section, StatusFileValue, family.statusFile);
    }
    // Cleared first, because ReadRegistry may run more than once on the same object.
    m_unreadablePasswords.clear();
    for (auto [name, password] : {std::pair{&QadPassword23Value, &m_sQadPassword23}, {&QadPassword4Value, &m_sQadPassword4}}) {
        // With lines of the file unreadable, a password not found may be one of them.
        if (!m_damagedSettings.isEmpty() && !registry.HasValue(text(AutomatQen12KLQad), *name)) {
            // While any line is unreadable, a password absent from the Qad section is emptied and
            // listed, whether it was lost or never stored.
            password->clear();
            m_unreadablePasswords.append(*name);
        } else {
            *password = s.string(AutomatQen12KLQad, *name, *password);
        }
    }
    // Kept to 16 bits, so a stored 0x12345 becomes 0x2345.
    m_nPasswordHashStart = s.number(CommonSection, PasswordHashStartValue, m_nPasswordHashStart) & 0xFFFF;
    for (int i = 0; i < KeyCount; ++i) {
        // Each key's current text is the default, so an absent value leaves the key as it is.
        QByteArray *key = keyOf(m_DeviceKeys, i);
        tDeviceKeys::Parse(s.string(CommonSection, *KeyValues[i], tDeviceKeys::ToText(*key)), *key);
    }
    // Only the low byte is kept, so a stored 300 becomes 44.
    m_DeviceKeys.confirmOffset =
        static_cast<std::uint8_t>(s.number(CommonSection, ConfirmOffsetValue, m_DeviceKeys.confirmOffset) & 0xFF);
    // A default-constructed status supplies the fallbacks, so the object's current values play no
    // part here.
    const tRestoreStatus restore;
    auto restoreStatus = [&](const QString &name, std::uint8_t fallback) {
        return static_cast<std::uint8_t>(
            limited(s.number(CommonSection, name, fallback), tRestoreStatus::Lowest, tRestoreStatus::Highest, fallback));
    };
    m_RestoreStatus.ready = restoreStatus(RestoreReadyValue, restore.ready);
    m_RestoreStatus.done = restoreStatus(RestoreDoneValue, restore.done);

    m_sEMail = s.string(TriggerSection, EMailValue, QString());
    m_sEMailServer = s.string(TriggerSection, EMailServerValue, QString());
    // The e-mail page takes ports 1 to 65535 only: any other would keep the user on it.
    m_nEMailServerPort = limited(s.number(TriggerSection, EMailServerPortValue, 25), 1, 65535, 25);
    // These two always fall back to the string-table texts, never to what the object holds.
    m_sEMailSubject = text(DefaultEMailSubject);
    m_sEMailText = text(DefaultEMailText);
    m_sEMailSubject = s.string(TriggerSection, EMailSubjectValue, m_sEMailSubject);
    m_sEMailText = s.string(TriggerSection, EMailTextValue, m_sEMailText);
    // The sender's value name is a literal, not a string-table id.
    m_sEMailSender = s.string(TriggerSection, QStringLiteral("eMailSender"), QStringLiteral("torva@localhost"));
    m_sTriggerProfilePath = s.string(TriggerSection, FilePathProfValue, QStringLiteral(".\\tn\\*.ptg"));
    m_sTriggerRecordPath = s.string(TriggerSection, FilePathRecValue, QStringLiteral(".\\tn\\*.dtg"));

    m_sTrendProfilePath = s.string(TrendSection, FilePathProfValue, QStringLiteral(".\\tn\\*.ptd"));
    m_sTrendRecordPath = s.string(TrendSection, FilePathRecValue, QStringLiteral(".\\tn\\*.dtd"));
    // Cast to unsigned: a stored negative value becomes a huge number and so falls back to 1000000
    // below.
    const auto points = static_cast<unsigned>(s.number(TrendSection, MaxTrendPointsValue, 1000000));
    m_nMaxTrendPoints = (points < 100000u || points > 15000000u) ? 1000000u : points;
    for (std::size_t i = 0; i < m_nTrendColor.size(); ++i) {
        // Colours are taken without a range check; a missing one gets its default from
        // kDefaultTrendColors.
        m_nTrendColor[i] = s.number(TrendSection, indexed(ColorValue, i), kDefaultTrendColors[i]);
    }
    for (std::size_t i = 0; i < m_nTrendSymbol.size(); ++i)
        m_nTrendSymbol[i] = s.number(TrendSection, indexed(SymbolValue, i), static_cast<int>(i));
    // Stored in seconds but held in milliseconds; the default of 86400000 ms reads as 86400 s.
    int seconds = s.number(TrendSection, MaxTrendRecordPeriodValue, m_nMaxTrendRecordPeriod / 1000);
    // Example: a stored 30 becomes 600, which is held as 600000 ms.
    if (seconds < 600)
        seconds = 600;
    // Held in milliseconds: a longer period would not fit.
    if (seconds > INT_MAX / 1000)
        seconds = INT_MAX / 1000;
    // The seconds are at most 2147483, so the product stays within int.
    m_nMaxTrendRecordPeriod = seconds * 1000;
}

// Writes every field in a fixed order and returns whether all counted writes succeeded; since
// Settings stops after the first failure, the order decides which values still reach the store.
bool CConfiguration::WritePass(CLocalRegistry &registry)
{
    using namespace ids;
    Settings s(registry);

    s.write(LanguageSection, LanguageValue, m_nLanguage);
    s.write(LanguageSection, FileValue, m_sLanguageFile);

    s.write(CommonSection, SelectedTimerTypeValue, m_nSelectedTimerType);
    s.write(CommonSection, ComPortValue, m_nComPort);
    s.write(CommonSection, UserValue, m_nUser);
    s.write(CommonSection, ProcDatPeriodValue, m_nProcDatPeriod);
    s.write(CommonSection, CouplingPeriodValue, m_nCouplingPeriod);
    s.write(CommonSection, StatusPagePeriodValue, m_nStatusPagePeriod);
    s.write(CommonSection, TrendTriggerPeriodValue, m_nTrendTriggerPeriod);
    s.write(CommonSection, PosXValue, m_nPosX);
    s.write(CommonSection, PosYValue, m_nPosY);
    s.write(CommonSection, PosWValue, m_nPosW);
    s.write(CommonSection, PosHValue, m_nPosH);

    s.write(PingSection, PeriodValue, m_nPingPeriod);
    s.write(PingSection, WaitForValue, m_nPingWaitFor);

    s.write(OemSection, MaskLogoValue, m_sMaskLogo);
    s.write(OemSection, PrintLogoValue, m_sPrintLogo);
    s.write(OemSection, SplashLogoValue, m_sSplashLogo);
    s.write(OemSection, UrlValue, m_sUrl);

    s.write(BackupSection, FileBaseValue, m_sBackupFileBase);
    s.write(BackupSection, DeleteAfterValue, m_nBackupDeleteAfter);
    s.write(BackupSection, DefaultDirValue, m_sBackupDefaultDir);

    // An empty log file base is replaced in the object too, not only in the store.
    if (m_sLogFileBase.isEmpty())
        m_sLogFileBase = text(DefaultLogFileBase);
    s.write(LogSection, FileBaseValue, m_sLogFileBase);
    s.write(LogSection, DeleteAfterValue, m_nLogDeleteAfter);
    s.write(LogSection, LogLevelValue, m_nLogLevel);

    s.write(PmSection, LastHistFileValue, m_sLastHistFile);
    s.write(PmSection, RefreshPeriodValue, m_nPMRefreshPeriod);
    s.write(PmSection, MaxHistoryEntriesValue, m_nMaxHistoryEntries);

    s.write(CommonSection, WarmMaxStepValue, m_nWarmMaxStep);
    s.write(CommonSection, WarmStepPeriodValue, m_nWarmStepPeriod);

    // The status file names are only ever read.
    for (const tFamily &family : m_families) {
        s.write(family.section, MinSWVersionValue, family.minSWVersion);
        s.write(family.section, ParaInfoValue, family.paraInfo);
        s.write(family.section, ReportFileValue, family.reportFile);
        // The type code goes out under AutomatIdValue, which GetAutomatIdList collects across the
        // device sections.
        s.write(family.section, AutomatIdValue, family.typeCode);
    }
    // A password that ReadPass emptied as unreadable is written back empty.
    s.write(AutomatQen12KLQad, QadPassword23Value, m_sQadPassword23);
    s.write(AutomatQen12KLQad, QadPassword4Value, m_sQadPassword4);
    s.write(CommonSection, PasswordHashStartValue, m_nPasswordHashStart);
    // Keys go out in their text form, which ReadPass parses back.
    for (int i = 0; i < KeyCount; ++i)
        s.write(CommonSection, *KeyValues[i], tDeviceKeys::ToText(*keyOf(m_DeviceKeys, i)));
    s.write(CommonSection, ConfirmOffsetValue, m_DeviceKeys.confirmOffset);
    s.write(CommonSection, RestoreReadyValue, m_RestoreStatus.ready);
    s.write(CommonSection, RestoreDoneValue, m_RestoreStatus.done);

    s.write(TriggerSection, EMailValue, m_sEMail);
    s.write(TriggerSection, EMailServerValue, m_sEMailServer);
    s.write(TriggerSection, EMailServerPortValue, m_nEMailServerPort);
    s.write(TriggerSection, EMailSubjectValue, m_sEMailSubject);
    s.write(TriggerSection, EMailTextValue, m_sEMailText);
    s.write(TriggerSection, QStringLiteral("eMailSender"), m_sEMailSender);
    s.write(TriggerSection, FilePathProfValue, m_sTriggerProfilePath);
    s.write(TriggerSection, FilePathRecValue, m_sTriggerRecordPath);

    s.write(TrendSection, FilePathProfValue, m_sTrendProfilePath);
    s.write(TrendSection, FilePathRecValue, m_sTrendRecordPath);
    // The colours are written whatever happened before them, and their results do not count.
    const bool beforeColours = s.ok();
    for (std::size_t i = 0; i < m_nTrendColor.size(); ++i) {
        // Example: if the fifth colour fails, colours six to ten are still written and the pass
        // result is unaffected.
        s.setOk(true);
        s.write(TrendSection, indexed(ColorValue, i), m_nTrendColor[i]);
    }
    s.setOk(beforeColours);
    // The symbols are back under the sticky rule, so a failed symbol write stops all the writes
    // after it.
    for (std::size_t i = 0; i < m_nTrendSymbol.size(); ++i)
        s.write(TrendSection, indexed(SymbolValue, i), m_nTrendSymbol[i]);
    // Fits in int, since ReadPass keeps the value within 100000..15000000.
    s.write(TrendSection, MaxTrendPointsValue, static_cast<int>(m_nMaxTrendPoints));
    // Written in seconds, the unit ReadPass reads.
    s.write(TrendSection, MaxTrendRecordPeriodValue, m_nMaxTrendRecordPeriod / 1000);
    return s.ok();
}

QString CConfiguration::GetAutomatIdList() const
{
    // Opens a fresh registry on each call and uses nothing of the object.
    CLocalRegistry registry;
    registry.SetCompanyAndApp(text(ids::CompanyName));
    return registry.GetSubKeyValueList(text(ids::AutomatSection), text(ids::AutomatIdValue));
}

int CConfiguration::GetTimerPresetPeriod(std::uint8_t preset, std::uint8_t which) const
{
    using namespace ids;
    CLocalRegistry registry;
    registry.SetCompanyAndApp(text(CompanyName));
    Settings s(registry);

    // The presets count as present only when both the trend trigger value and the status page
    // value of the default section are non-zero.
    bool present = s.number(TimSelDefault, PresetTrendTriggerValue, 0) != 0;
    if (present)
        present = s.number(TimSelDefault, PresetStatusPageReadValue, 0) != 0;
    // Otherwise all three sections are seeded with fixed periods; the results of these writes are
    // not checked.
    if (!present) {
        struct Preset {
            unsigned section;
            int trendTrigger;
            int statusPage;
        };
        static constexpr Preset presets[] = {
            {TimSelDefault, 2000, 5000},
            {TimSelFast, 1000, 1000},
            {TimSelSlow, 3000, 10000},
        };
        for (const Preset &p : presets) {
            registry.WriteProfileInt(text(p.section), text(PresetTrendTriggerValue), p.trendTrigger);
            registry.WriteProfileInt(text(p.section), text(PresetStatusPageWriteValue), p.statusPage);
        }
    }

    // Slow and Fast pick their own sections; every other preset, Default included, reads the
    // default section.
    unsigned section = TimSelDefault;
    if (preset == PresetSlow)
        section = TimSelSlow;
    else if (preset == PresetFast)
        section = TimSelFast;
    // Any other choice names the section's unnamed value, which is never written.
    const QString name = which == PeriodTrendTrigger ? text(PresetTrendTriggerValue)
        : which == PeriodStatusPage                  ? text(PresetStatusPageReadValue)
                                                     : QString();
    // A value not found gives 0; for example, preset Fast with which 0 gives 1000 after seeding.
    return s.number(section, name, 0);
}
