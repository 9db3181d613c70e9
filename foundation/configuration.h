#pragma once

#include "foundation/device_keys.h"
#include "foundation/restore_status.h"

#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>

class CLocalRegistry;

// The program's settings: every setting with its default, read from the current user's
// settings store at start (with range checks) and written back at once. Setters change only
// the object; the caller writes the store with WriteRegistry. UI thread only.
class CConfiguration {
public:
    // Device type codes: the family of the device in use.
    static constexpr int TypeVut = 0;
    static constexpr int TypeQen = 1;
    static constexpr int TypeQen78 = 4;
    static constexpr int TypeQad = 99;

    // Presets of GetTimerPresetPeriod.
    static constexpr std::uint8_t PresetSlow = 0;
    static constexpr std::uint8_t PresetDefault = 1;
    static constexpr std::uint8_t PresetFast = 2;
    static constexpr std::uint8_t PeriodTrendTrigger = 0;
    static constexpr std::uint8_t PeriodStatusPage = 1;

    CConfiguration();
    virtual ~CConfiguration();

    // Reads every setting, then writes them all back normalised.
    void Load();
    // The settings whose lines in the file could not be read at the last read, each as
    // "section\name" (or the line's number); they hold their defaults, except the login
    // passwords below.
    const QStringList &DamagedSettings() const { return m_damagedSettings; }
    // The login passwords whose stored value could not be read. Such a password is not put back
    // to the delivered one, which anyone may know: it is empty and lets no one in until it is
    // set again.
    const QStringList &UnreadablePasswords() const { return m_unreadablePasswords; }
    // What the user is told of the two lists above; empty when the settings were read whole.
    QString DamagedSettingsText() const;
    void ReadRegistry();
    // False when a write failed; the failure has been reported to the user.
    bool WriteRegistry();

    short GetLanguage() const { return m_nLanguage; }
    QString GetLanguageFile() const { return m_sLanguageFile; }
    QString GetLanguageSheet() const { return m_sLanguageSheet; }
    short GetLanguageFirstRow() const { return m_nLanguageFirstRow; }
    short GetLanguageLastHeaderRow() const { return static_cast<short>(m_nLanguageFirstRow - 2); }
    short GetLanguageColumn() const { return static_cast<short>(m_nLanguage + 2); }
    int GetComPort() const { return m_nComPort; }
    int GetUser() const { return m_nUser; }
    int GetSelectedTimerType() const { return m_nSelectedTimerType; }
    int GetProcDatPeriod() const { return m_nProcDatPeriod; }
    int GetCouplingPeriod() const { return m_nCouplingPeriod; }
    int GetStatusPagePeriod() const { return m_nStatusPagePeriod; }
    int GetInfoPagePeriod() const { return m_nInfoPagePeriod; }
    int GetTrendTriggerPeriod() const { return m_nTrendTriggerPeriod; }
    int GetPingPeriod() const { return m_nPingPeriod; }
    int GetPingWaitFor() const { return m_nPingWaitFor; }
    QString GetMaskLogo() const { return m_sMaskLogo; }
    QString GetPrintLogo() const { return m_sPrintLogo; }
    QString GetSplashLogo() const { return m_sSplashLogo; }
    QString GetUrl() const { return m_sUrl; }
    QString GetBackupFileBase() const { return m_sBackupFileBase; }
    int GetBackupDeleteAfter() const { return m_nBackupDeleteAfter; }
    QString GetBackupDefaultDir() const { return m_sBackupDefaultDir; }
    QString GetLastHistFile() const { return m_sLastHistFile; }
    int GetPMStatusRefreshPeriod() const { return m_nPMRefreshPeriod; }
    int GetMaxHistoryEntries() const { return m_nMaxHistoryEntries; }
    int GetWarmMaxStep() const { return m_nWarmMaxStep; }
    int GetWarmStepPeriod() const { return m_nWarmStepPeriod; }
    QString GetLogFileBase() const { return m_sLogFileBase; }
    int GetLogDeleteAfter() const { return m_nLogDeleteAfter; }
    int GetLogLevel() const { return m_nLogLevel; }
    QString GetEMail() const { return m_sEMail; }
    QString GetEMailServer() const { return m_sEMailServer; }
    int GetEMailServerPort() const { return m_nEMailServerPort; }
    QString GetEMailSubject() const { return m_sEMailSubject; }
    QString GetEMailText() const { return m_sEMailText; }
    // The sender of the trigger mail, as display name and address.
    QString GetEMailSender() const { return m_sEMailSender; }
    QString GetTriggerProfilePath() const { return m_sTriggerProfilePath; }
    QString GetTriggerRecordPath() const { return m_sTriggerRecordPath; }
    QString GetTrendProfilePath() const { return m_sTrendProfilePath; }
    QString GetTrendRecordPath() const { return m_sTrendRecordPath; }
    unsigned GetMaxTrendPoints() const { return m_nMaxTrendPoints; }
    // Milliseconds.
    int GetMaxTrendRecordPeriod() const { return m_nMaxTrendRecordPeriod; }
    // Colour of curve 0..9 (red in the low byte, then green, then blue), else -1.
    int GetTrendColor(unsigned index) const;
    // Point symbol of curve 0..11, else -1.
    int GetTrendSymbol(unsigned index) const;

    // Of the current device type: Qen, Qen78 and Qad have their own, every other code is Vut.
    QString GetMinSWVersion() const;
    QString GetReportFile() const;
    QString GetStatusFile() const;
    // Of the forced type when set, else of the given type when not negative, else of the
    // current type; an unknown code gives the Qen workbook.
    QString GetParaInfoFile(short type) const;
    // "name,id,..." over the device sections in the store; for the log.
    QString GetAutomatIdList() const;
    // Period of a refresh preset (Slow, Default, Fast; any other: Default); which 0 is the
    // trend and trigger period, 1 the status page period, any other answers 0.
    int GetTimerPresetPeriod(std::uint8_t preset, std::uint8_t which) const;

    // Raises a width below 890 and a height below 690 (kept in the object) before handing
    // the rectangle out.
    void GetWindowRect(int &left, int &top, int &width, int &height);
    void SetWindowRect(int left, int top, int width, int height);

    // The login passwords of a Qad unit, levels 2 and 3 and level 4, as the user types them
    // (the device compares them padded with "_" to eight characters). Secrets: kept only in
    // the user's private settings file, never logged or shown.
    QString GetQadPassword23() const { return m_sQadPassword23; }
    QString GetQadPassword4() const { return m_sQadPassword4; }
    void SetQadPassword23(const QString &password) { m_sQadPassword23 = password; }
    void SetQadPassword4(const QString &password) { m_sQadPassword4 = password; }

    // The start value of the hash in which a new device password travels (16 bits), shared
    // with the devices. A secret like the passwords: never logged or shown.
    int GetPasswordHashStart() const { return m_nPasswordHashStart; }
    void SetPasswordHashStart(int value) { m_nPasswordHashStart = value & 0xFFFF; }

    // The write-access keys and lock codes of the Qen units and the release codes and
    // confirmation offset of the Vut units, handed to the device objects. Secrets like the
    // passwords: never logged or shown. A stored text that is not three bytes in hexadecimal
    // reads as the default.
    const tDeviceKeys &GetDeviceKeys() const { return m_DeviceKeys; }
    void SetDeviceKeys(const tDeviceKeys &keys) { m_DeviceKeys = keys; }

    // The restore-status bytes of a Qen78 unit; a stored value outside the status's range
    // reads as the default.
    const tRestoreStatus &GetRestoreStatus() const { return m_RestoreStatus; }
    void SetRestoreStatus(const tRestoreStatus &status) { m_RestoreStatus = status; }

    int GetDeviceType() const { return m_nDeviceType; }
    int GetForcedType() const { return m_nForcedType; }

    void SetComPort(int port) { m_nComPort = port; }
    void SetUser(int user) { m_nUser = user; }
    void SetSelectedTimerType(int type) { m_nSelectedTimerType = type; }
    void SetStatusPagePeriod(int period) { m_nStatusPagePeriod = period; }
    void SetCouplingPeriod(int period) { m_nCouplingPeriod = period; }
    void SetTrendTriggerPeriod(int period) { m_nTrendTriggerPeriod = period; }
    void SetMaskLogo(const QString &path) { m_sMaskLogo = path; }
    void SetPrintLogo(const QString &path) { m_sPrintLogo = path; }
    void SetSplashLogo(const QString &path) { m_sSplashLogo = path; }
    void SetUrl(const QString &url) { m_sUrl = url; }
    void SetBackupDeleteAfter(int months) { m_nBackupDeleteAfter = months; }
    void SetWarmMaxStep(int percent) { m_nWarmMaxStep = percent; }
    void SetWarmStepPeriod(int milliseconds) { m_nWarmStepPeriod = milliseconds; }
    void SetBackupDefaultDir(const QString &dir) { m_sBackupDefaultDir = dir; }
    void SetLastHistFile(const QString &path) { m_sLastHistFile = path; }
    void SetLogDeleteAfter(int months) { m_nLogDeleteAfter = months; }
    void SetEMail(const QString &address) { m_sEMail = address; }
    void SetEMailServer(const QString &server) { m_sEMailServer = server; }
    void SetEMailServerPort(int port) { m_nEMailServerPort = port; }
    void SetEMailSubject(const QString &subject) { m_sEMailSubject = subject; }
    void SetEMailText(const QString &text) { m_sEMailText = text; }
    void SetEMailSender(const QString &sender) { m_sEMailSender = sender; }
    void SetDeviceType(int type) { m_nDeviceType = type; }
    void SetForcedType(int type) { m_nForcedType = type; }
    // Stores the language and writes the store at once.
    void SetLanguage(short index);

private:
    struct tFamily {
        unsigned section; // string-table id of Automat\<family>
        int typeCode;
        QString minSWVersion;
        QString paraInfo;
        QString reportFile;
        QString statusFile;
    };
    enum Family { Qen12KL, Qen7_8, Vut2X3X, Qen12KLQad, FamilyCount };

    // Red in the low byte, then green, then blue: (255, 0, 0), (0, 0, 255), (128, 255, 128),
    // (255, 255, 128), (255, 128, 64), (0, 128, 0), (64, 0, 128), (128, 128, 192), (0, 0, 128),
    // (128, 0, 0).
    static constexpr std::array<int, 10> kDefaultTrendColors = {
        0x0000FF, 0xFF0000, 0x80FF80, 0x80FFFF, 0x4080FF, 0x008000, 0x800040, 0xC08080, 0x800000, 0x000080,
    };

    const tFamily &FamilyOfType(int type) const;
    void ReadPass(CLocalRegistry &registry);
    bool WritePass(CLocalRegistry &registry);
    static void ReportFailure(unsigned textId, const char *source, int line);

    int m_nDeviceType = 0;
    int m_nForcedType = 0;
    QStringList m_damagedSettings;
    QStringList m_unreadablePasswords;
    const QString m_sLanguageSheet;
    const short m_nLanguageFirstRow = 10;

    short m_nLanguage = 0;
    QString m_sLanguageFile;
    int m_nComPort = 0;
    int m_nUser = 0;
    int m_nSelectedTimerType = 1;
    int m_nProcDatPeriod = 2000;
    int m_nCouplingPeriod = 3000;
    int m_nStatusPagePeriod = 1000;
    int m_nInfoPagePeriod = 10000;
    int m_nTrendTriggerPeriod = 1000;
    int m_nPosX = 0;
    int m_nPosY = 0;
    int m_nPosW = 0;
    int m_nPosH = 0;
    int m_nPingPeriod = 50000;
    int m_nPingWaitFor = 36;
    QString m_sMaskLogo;
    QString m_sPrintLogo;
    QString m_sSplashLogo;
    QString m_sUrl;
    QString m_sBackupFileBase;
    int m_nBackupDeleteAfter = 0;
    QString m_sBackupDefaultDir;
    QString m_sLastHistFile;
    int m_nPMRefreshPeriod = 5000;
    int m_nMaxHistoryEntries = 100;
    int m_nWarmMaxStep = 10;
    int m_nWarmStepPeriod = 500;
    QString m_sLogFileBase;
    int m_nLogDeleteAfter = 1;
    int m_nLogLevel = 4;
    std::array<tFamily, FamilyCount> m_families;
    QString m_sEMail;
    QString m_sEMailServer;
    int m_nEMailServerPort = 25;
    QString m_sEMailSubject;
    QString m_sEMailText;
    QString m_sEMailSender = QStringLiteral("torva@localhost");
    QString m_sTriggerProfilePath;
    QString m_sTriggerRecordPath;
    QString m_sTrendProfilePath;
    QString m_sTrendRecordPath;
    unsigned m_nMaxTrendPoints = 1000000;
    std::array<int, 10> m_nTrendColor{};
    std::array<int, 12> m_nTrendSymbol{};
    int m_nMaxTrendRecordPeriod = 86400 * 1000;
    // Typed into the login field, they hold only the keypad's characters.
    QString m_sQadPassword23 = QStringLiteral("Hrun4___");
    QString m_sQadPassword4 = QStringLiteral("SorbA7__");
    int m_nPasswordHashStart = DefaultPasswordHashStart;
    tDeviceKeys m_DeviceKeys;
    tRestoreStatus m_RestoreStatus;
};
