/*
 * Checks CConfiguration against a settings file that TemporarySettings gives each test, writing
 * and reading single values through SettingsStore to see what the object made of them. Two tables
 * drive most checks: each number setting with its default and pairs of stored and read values, and
 * each text setting with its default. A new CConfiguration is made for each read and filled by
 * ReadRegistry or Load; Load on an empty file also writes every default. Further tests cover the
 * device keys, values that fall back to the object, writing back normalised values, timer presets,
 * a failed write and a file with damaged lines.
 */
#include "foundation/configuration.h"

#include "foundation/log.h"
#include "foundation/message_box_style.h"
#include "platform/settings_store.h"
#include "tests/common/file_replacements.h"
#include "tests/common/recording_log_host.h"
#include "tests/common/temporary_settings.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include "tests/common/qt_printers.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

using platform::SettingsStore;

namespace {

// Fixture whose settings file is fresh for each test.
class ConfigurationTest : public ::testing::Test {
protected:
    // A new store on the file each call, so what it reads is what the file holds at that moment.
    SettingsStore store() const { return SettingsStore(m_settings.programFile()); }

    void storeValue(const char *section, const char *name, const SettingsStore::Value &value) const
    {
        SettingsStore s = store();
        // ASSERT here only ends this helper; the test goes on after a failed store.
        ASSERT_TRUE(s.setValue(QString::fromLatin1(section), QString::fromLatin1(name), value));
    }

    std::optional<SettingsStore::Value> stored(const char *section, const char *name) const
    {
        // Empty when the value is missing, which the Load tests use to tell unwritten values
        // apart.
        return store().value(QString::fromLatin1(section), QString::fromLatin1(name));
    }

    testing_support::TemporarySettings m_settings;
};

// One number setting: where it is stored, a getter reading it from the object, and the value read
// when nothing usable is stored.
struct NumberSetting {
    const char *section;
    const char *name;
    std::function<long long(CConfiguration &)> get;
    long long defaultValue;
    // Stored value and the value read from it.
    std::vector<std::pair<int, long long>> reads;
};

std::vector<NumberSetting> numberSettings()
{
    using C = CConfiguration;
    // GetWindowRect fills all four values; only the left or the top is kept.
    auto x = [](C &c) { int l, t, w, h; c.GetWindowRect(l, t, w, h); return l; };
    auto y = [](C &c) { int l, t, w, h; c.GetWindowRect(l, t, w, h); return t; };
    // Each pair shows a read rule: values outside a range read as the default, e.g. ProcDatPeriod
    // 499 or 60001 give 2000 while 500 and 60000 stay; PingWaitFor has only an upper bound, so -5
    // stays while 37 gives 36; PasswordHashStart keeps 16 bits, 0x12345 giving 0x2345;
    // MaxTrendRecordPeriod is stored in seconds and read in milliseconds, 599 seconds reading as
    // 600000 and 2147484 seconds, whose 2147484000 ms lies above INT_MAX, reading as 2147483000.
    return {
        {"Language", "Language", [](C &c) { return c.GetLanguage(); }, 0, {{-1, 0}, {0, 0}, {1000, 1000}, {1001, 0}}},
        {"Common", "COMPortNumber", [](C &c) { return c.GetComPort(); }, 0, {{7, 7}, {-3, -3}}},
        {"Common", "User", [](C &c) { return c.GetUser(); }, 0, {{4, 4}}},
        {"Common", "SelectedTimerType", [](C &c) { return c.GetSelectedTimerType(); }, 1, {{100, 1}, {7, 7}, {0, 0}}},
        {"Common", "ProcDatPeriod", [](C &c) { return c.GetProcDatPeriod(); }, 2000,
         {{499, 2000}, {500, 500}, {60000, 60000}, {60001, 2000}}},
        {"Common", "CouplingPeriod", [](C &c) { return c.GetCouplingPeriod(); }, 3000,
         {{499, 3000}, {500, 500}, {60000, 60000}, {60001, 3000}}},
        {"Common", "StatusPagePeriod", [](C &c) { return c.GetStatusPagePeriod(); }, 1000,
         {{999, 1000}, {1500, 1500}, {60000, 60000}, {60001, 1000}}},
        {"Common", "InfoPagePeriod", [](C &c) { return c.GetInfoPagePeriod(); }, 10000,
         {{2999, 10000}, {3000, 3000}, {60000, 60000}, {60001, 10000}}},
        {"Common", "TrendTriggerPeriod", [](C &c) { return c.GetTrendTriggerPeriod(); }, 1000,
         {{999, 1000}, {1500, 1500}, {600000, 600000}, {600001, 1000}}},
        {"Common", "PosX", x, 0, {{-20, -20}}},
        {"Common", "PosY", y, 0, {{300, 300}}},
        {"Ping", "Period", [](C &c) { return c.GetPingPeriod(); }, 50000,
         {{999, 50000}, {1000, 1000}, {65000, 65000}, {65001, 50000}}},
        {"Ping", "WaitFor", [](C &c) { return c.GetPingWaitFor(); }, 36, {{100, 36}, {37, 36}, {36, 36}, {-5, -5}}},
        {"Backup", "DeleteAfter", [](C &c) { return c.GetBackupDeleteAfter(); }, 0, {{3, 3}}},
        {"PM", "RefreshPeriod", [](C &c) { return c.GetPMStatusRefreshPeriod(); }, 5000, {{250, 250}}},
        {"PM", "MaxHistoryEntries", [](C &c) { return c.GetMaxHistoryEntries(); }, 100, {{5, 5}}},
        {"Common", "WarmMaxStep", [](C &c) { return c.GetWarmMaxStep(); }, 10, {{20, 20}}},
        {"Common", "WarmStepPeriod", [](C &c) { return c.GetWarmStepPeriod(); }, 500, {{800, 800}}},
        {"Common", "PasswordHashStart", [](C &c) { return c.GetPasswordHashStart(); }, 0x5A3C,
         {{0x1234, 0x1234}, {0x12345, 0x2345}}},
        {"Common", "RestoreReadyStatus", [](C &c) { return c.GetRestoreStatus().ready; }, 105,
         {{104, 105}, {150, 150}, {195, 195}, {196, 105}, {1, 105}}},
        {"Common", "RestoreDoneStatus", [](C &c) { return c.GetRestoreStatus().done; }, 106,
         {{104, 106}, {105, 105}, {195, 195}, {196, 106}, {2, 106}}},
        {"Log", "DeleteAfter", [](C &c) { return c.GetLogDeleteAfter(); }, 1, {{0, 0}, {6, 6}}},
        {"Log", "LogLevel", [](C &c) { return c.GetLogLevel(); }, 4, {{0, 0}}},
        // A port the e-mail page would refuse reads as the default: the page never starts refused.
        {"Trigger", "eMailServerPort", [](C &c) { return c.GetEMailServerPort(); }, 25,
         {{587, 587}, {1, 1}, {65535, 65535}, {0, 25}, {-1, 25}, {65536, 25}}},
        {"Trend", "MaxTrendPoints", [](C &c) { return c.GetMaxTrendPoints(); }, 1000000,
         {{99999, 1000000}, {100000, 100000}, {15000000, 15000000}, {15000001, 1000000}, {-1, 1000000}}},
        {"Trend", "MaxTrendRecordPeriod", [](C &c) { return c.GetMaxTrendRecordPeriod(); }, 86400000,
         {{599, 600000}, {600, 600000}, {3600, 3600000}, {2147484, 2147483000}}},
        {"Trend", "nColor0", [](C &c) { return c.GetTrendColor(0); }, 0x0000FF, {{0x123456, 0x123456}}},
        {"Trend", "nColor9", [](C &c) { return c.GetTrendColor(9); }, 0x000080, {{0x10, 0x10}}},
        {"Trend", "nSymbol0", [](C &c) { return c.GetTrendSymbol(0); }, 0, {{5, 5}}},
        {"Trend", "nSymbol11", [](C &c) { return c.GetTrendSymbol(11); }, 11, {{3, 3}}},
    };
}

// One text setting with the text it reads as when missing or not a text.
struct TextSetting {
    const char *section;
    const char *name;
    std::function<QString(CConfiguration &)> get;
    const char *defaultValue;
};

std::vector<TextSetting> textSettings()
{
    using C = CConfiguration;
    // Texts are read as stored; each default here is what a missing value reads as.
    return {
        {"Language", "File", [](C &c) { return c.GetLanguageFile(); }, "DATA\\Torva_LNG.xls"},
        {"OEM", "MaskLogo", [](C &c) { return c.GetMaskLogo(); }, ".\\OEM\\Mask.bmp"},
        {"OEM", "PrintLogo", [](C &c) { return c.GetPrintLogo(); }, ".\\OEM\\Print.bmp"},
        {"OEM", "SplashLogo", [](C &c) { return c.GetSplashLogo(); }, ".\\OEM\\Splash.bmp"},
        {"OEM", "URL", [](C &c) { return c.GetUrl(); }, "https://www.veltron.example/torva"},
        {"Backup", "FileBase", [](C &c) { return c.GetBackupFileBase(); }, ".\\bkp\\.bkp"},
        {"Backup", "DefaultDir", [](C &c) { return c.GetBackupDefaultDir(); }, ""},
        {"PM", "LastHistFile", [](C &c) { return c.GetLastHistFile(); }, ""},
        {"Log", "FileBase", [](C &c) { return c.GetLogFileBase(); }, ".\\LOG\\Log.txt"},
        {"Trigger", "eMail", [](C &c) { return c.GetEMail(); }, ""},
        {"Trigger", "eMailServer", [](C &c) { return c.GetEMailServer(); }, ""},
        {"Trigger", "eMailSubject", [](C &c) { return c.GetEMailSubject(); }, "Triggering e-mail subject"},
        {"Trigger", "eMailText", [](C &c) { return c.GetEMailText(); }, "Triggering e-mail body text ..."},
        {"Trigger", "eMailSender", [](C &c) { return c.GetEMailSender(); }, "torva@localhost"},
        {"Trigger", "FilePathProf", [](C &c) { return c.GetTriggerProfilePath(); }, ".\\tn\\*.ptg"},
        {"Trigger", "FilePathRec", [](C &c) { return c.GetTriggerRecordPath(); }, ".\\tn\\*.dtg"},
        {"Trend", "FilePathProf", [](C &c) { return c.GetTrendProfilePath(); }, ".\\tn\\*.ptd"},
        {"Trend", "FilePathRec", [](C &c) { return c.GetTrendRecordPath(); }, ".\\tn\\*.dtd"},
        {"Automat\\Qen12KL-Qad", "LoginPassword23", [](C &c) { return c.GetQadPassword23(); }, "Hrun4___"},
        {"Automat\\Qen12KL-Qad", "LoginPassword4", [](C &c) { return c.GetQadPassword4(); }, "SorbA7__"},
    };
}

} // namespace

TEST_F(ConfigurationTest, EveryNumberHasItsDefaultAndReadRule)
{
    for (const NumberSetting &s : numberSettings()) {
        // Names the setting in any failure inside the loop.
        SCOPED_TRACE(std::string(s.section) + "\\" + s.name);
        {
            // A new object for each read, since ReadRegistry can keep what an object held before,
            // as the fallback test below shows.
            CConfiguration missing;
            missing.ReadRegistry();
            EXPECT_EQ(s.get(missing), s.defaultValue) << "missing";
        }
        // A text where a number is expected reads as the default.
        storeValue(s.section, s.name, QStringLiteral("not a number"));
        {
            CConfiguration text;
            text.ReadRegistry();
            EXPECT_EQ(s.get(text), s.defaultValue) << "not a number";
        }
        for (const auto &[value, expected] : s.reads) {
            storeValue(s.section, s.name, value);
            CConfiguration c;
            c.ReadRegistry();
            EXPECT_EQ(s.get(c), expected) << "stored " << value;
        }
        // Deleted so the next setting starts from an empty file.
        SettingsStore cleanup = store();
        cleanup.deleteValue(QString::fromLatin1(s.section), QString::fromLatin1(s.name));
    }
}

TEST_F(ConfigurationTest, EveryTextHasItsDefaultAndReadsWhatIsStored)
{
    for (const TextSetting &s : textSettings()) {
        SCOPED_TRACE(std::string(s.section) + "\\" + s.name);
        CConfiguration missing;
        missing.ReadRegistry();
        EXPECT_EQ(s.get(missing), QString::fromLatin1(s.defaultValue));

        // A character outside Latin-1 shows the text is not narrowed on the way.
        storeValue(s.section, s.name, QStringLiteral("stored \u20AC"));
        CConfiguration c;
        c.ReadRegistry();
        EXPECT_EQ(s.get(c), QStringLiteral("stored \u20AC"));

        // A number stored where a text is expected reads as the default.
        storeValue(s.section, s.name, 12);
        CConfiguration number;
        number.ReadRegistry();
        EXPECT_EQ(s.get(number), QString::fromLatin1(s.defaultValue)) << "a number is not a text";
    }
}

TEST_F(ConfigurationTest, LoadOnAnEmptyStoreWritesEveryValueWithItsDefault)
{
    CConfiguration c;
    // Load on an empty file writes each setting with its default.
    c.Load();

    for (const NumberSetting &s : numberSettings()) {
        // InfoPagePeriod is the one number Load leaves unwritten.
        if (QLatin1String(s.name) == QLatin1String("InfoPagePeriod")) {
            EXPECT_FALSE(stored(s.section, s.name));
            continue;
        }
        long long expected = s.defaultValue;
        // 86400000 ms is written as 86400.
        if (QLatin1String(s.name) == QLatin1String("MaxTrendRecordPeriod"))
            expected /= 1000; // stored in seconds
        EXPECT_EQ(stored(s.section, s.name), SettingsStore::Value(static_cast<std::int32_t>(expected)))
            << s.section << "\\" << s.name;
    }
    for (const TextSetting &s : textSettings()) {
        EXPECT_EQ(stored(s.section, s.name), SettingsStore::Value(QString::fromLatin1(s.defaultValue)))
            << s.section << "\\" << s.name;
    }
    // Each device section gets its id, and none gets a STATUSFile entry.
    const std::pair<const char *, int> ids[] = {
        {"Automat\\Qen12KL", 1}, {"Automat\\Qen7_8", 4}, {"Automat\\Vut2X3X", 0}, {"Automat\\Qen12KL-Qad", 99}};
    for (const auto &[section, id] : ids) {
        EXPECT_EQ(stored(section, "AutomatID"), SettingsStore::Value(id)) << section;
        EXPECT_FALSE(stored(section, "STATUSFile")) << section;
    }
    EXPECT_EQ(stored("Automat\\Qen7_8", "MinSWVersion"), SettingsStore::Value(QStringLiteral("0x0101")));
    EXPECT_EQ(stored("Automat\\Qen12KL-Qad", "MinSWVersion"), SettingsStore::Value(QString()));
    EXPECT_EQ(stored("Automat\\Vut2X3X", "ParaInfo"),
              SettingsStore::Value(QStringLiteral("DATA\\ParaInfo doku_VLT_Vut.xls")));
    // The list runs in the order of the section names, Qen12KL, Qen12KL-Qad, Qen7_8, Vut2X3X, not
    // in the order of the ids above.
    EXPECT_EQ(c.GetAutomatIdList(), QStringLiteral("Qen12KL,1,Qen12KL-Qad,99,Qen7_8,4,Vut2X3X,0"));
}

TEST_F(ConfigurationTest, DeviceKeysAreThreeHexBytesWithTheDeliveredDefaults)
{
    {
        CConfiguration c;
        c.Load();
        // After Load the keys equal a default-constructed tDeviceKeys, and each is written as six
        // hex digits.
        EXPECT_EQ(c.GetDeviceKeys(), tDeviceKeys());
        EXPECT_EQ(c.GetDeviceKeys().openKey, QByteArray("\x5A\xA5\x3C", 3));
        EXPECT_EQ(stored("Common", "WriteOpenKey"), SettingsStore::Value(QStringLiteral("5AA53C")));
        EXPECT_EQ(stored("Common", "WriteCloseKey"), SettingsStore::Value(QStringLiteral("C36996")));
        EXPECT_EQ(stored("Common", "UnlockCode"), SettingsStore::Value(QStringLiteral("174B82")));
        EXPECT_EQ(stored("Common", "LockCode"), SettingsStore::Value(QStringLiteral("2871D4")));
        EXPECT_EQ(stored("Common", "ReleaseCodeConfirmed"), SettingsStore::Value(QStringLiteral("3A5C9E")));
        EXPECT_EQ(stored("Common", "ReleaseCodeDirect"), SettingsStore::Value(QStringLiteral("4D62B1")));
        EXPECT_EQ(stored("Common", "ConfirmOffset"), SettingsStore::Value(0x27));
    }
    // Stored texts exercise the parser: lowercase digits and spaces between bytes are read, too
    // few digits, non-hex letters or a number keep the default, and a ConfirmOffset above one byte
    // keeps its low byte, 0x1F3 giving 0xF3.
    storeValue("Common", "ReleaseCodeDirect", QStringLiteral("0a0b0c"));
    storeValue("Common", "ConfirmOffset", 0x1F3);
    storeValue("Common", "WriteOpenKey", QStringLiteral("01 02 0a"));
    storeValue("Common", "WriteCloseKey", QStringLiteral("0102"));
    storeValue("Common", "UnlockCode", QStringLiteral("0102XY"));
    storeValue("Common", "LockCode", 7);
    CConfiguration c;
    c.ReadRegistry();
    EXPECT_EQ(c.GetDeviceKeys().openKey, QByteArray("\x01\x02\x0A", 3));
    tDeviceKeys defaults;
    EXPECT_EQ(c.GetDeviceKeys().closeKey, defaults.closeKey);
    EXPECT_EQ(c.GetDeviceKeys().unlockCode, defaults.unlockCode);
    EXPECT_EQ(c.GetDeviceKeys().lockCode, defaults.lockCode);
    EXPECT_EQ(c.GetDeviceKeys().releaseDirect, QByteArray("\x0A\x0B\x0C", 3));
    EXPECT_EQ(c.GetDeviceKeys().releaseConfirmed, defaults.releaseConfirmed);
    EXPECT_EQ(c.GetDeviceKeys().confirmOffset, 0xF3) << "one byte";
}

TEST_F(ConfigurationTest, SomeValuesFallBackToWhatTheObjectHolds)
{
    CConfiguration c;
    c.ReadRegistry();
    c.SetMaskLogo(QStringLiteral("mine.bmp"));
    c.SetComPort(9);
    c.SetEMailSubject(QStringLiteral("changed"));
    // On the still empty file, this second read keeps the mask logo the object holds but puts the
    // COM port and the e-mail subject back to their defaults.
    c.ReadRegistry();
    EXPECT_EQ(c.GetMaskLogo(), QStringLiteral("mine.bmp"));
    EXPECT_EQ(c.GetComPort(), 0);
    EXPECT_EQ(c.GetEMailSubject(), QStringLiteral("Triggering e-mail subject"));
}

TEST_F(ConfigurationTest, WritingBackNormalises)
{
    // Values that Load reads differently from how they are stored: 599 seconds, an empty log file
    // base, a wrong id for Qen7_8 and a window width of 500.
    storeValue("Trend", "MaxTrendRecordPeriod", 599);
    storeValue("Log", "FileBase", QString());
    storeValue("Automat\\Qen7_8", "AutomatID", 7);
    storeValue("Common", "PosW", 500);
    storeValue("Common", "PosH", 700);
    {
        CConfiguration c;
        c.Load();
        EXPECT_EQ(c.GetMaxTrendRecordPeriod(), 600000);
        EXPECT_EQ(c.GetLogFileBase(), QStringLiteral(".\\LOG\\Log.txt"));
        int left, top, width, height;
        c.GetWindowRect(left, top, width, height);
        // A width of 500 reads as 890 while the height of 700 stays.
        EXPECT_EQ(width, 890);
        EXPECT_EQ(height, 700);
        // The values are written as read, so the file ends up holding 600 seconds, the default
        // file base, id 4 and width 890.
        c.WriteRegistry();
    }
    EXPECT_EQ(stored("Trend", "MaxTrendRecordPeriod"), SettingsStore::Value(600));
    EXPECT_EQ(stored("Log", "FileBase"), SettingsStore::Value(QStringLiteral(".\\LOG\\Log.txt")));
    EXPECT_EQ(stored("Automat\\Qen7_8", "AutomatID"), SettingsStore::Value(4));
    EXPECT_EQ(stored("Common", "PosW"), SettingsStore::Value(890));
    EXPECT_EQ(stored("Common", "PosH"), SettingsStore::Value(700));
}

TEST_F(ConfigurationTest, SettersChangeOnlyTheObjectUntilWritten)
{
    CConfiguration c;
    c.Load();
    c.SetComPort(5);
    c.SetEMailServer(QStringLiteral("mail.example"));
    // After Load the file holds the default port 0 until WriteRegistry runs.
    EXPECT_EQ(stored("Common", "COMPortNumber"), SettingsStore::Value(0));
    ASSERT_TRUE(c.WriteRegistry());
    EXPECT_EQ(stored("Common", "COMPortNumber"), SettingsStore::Value(5));
    EXPECT_EQ(stored("Trigger", "eMailServer"), SettingsStore::Value(QStringLiteral("mail.example")));

    // The language is written at once.
    c.SetLanguage(3);
    // A second object reading the file shows SetLanguage alone wrote the language, together with
    // the column, rows and sheet read for language 3.
    CConfiguration other;
    other.ReadRegistry();
    EXPECT_EQ(other.GetLanguage(), 3);
    EXPECT_EQ(other.GetLanguageColumn(), 5);
    EXPECT_EQ(other.GetLanguageFirstRow(), 10);
    EXPECT_EQ(other.GetLanguageLastHeaderRow(), 8);
    EXPECT_EQ(other.GetLanguageSheet(), QStringLiteral("Torva_LNG"));
}

TEST_F(ConfigurationTest, FamilyFilesFollowTheDeviceType)
{
    CConfiguration c;
    c.ReadRegistry();
    // Qen78 selects its own minimum version, report file and status file.
    c.SetDeviceType(CConfiguration::TypeQen78);
    EXPECT_EQ(c.GetMinSWVersion(), QStringLiteral("0x0101"));
    EXPECT_EQ(c.GetReportFile(), QStringLiteral("DATA\\report_Qen78.xml"));
    EXPECT_EQ(c.GetStatusFile(), QStringLiteral(".\\data\\StatusQen7_8.txt"));
    c.SetDeviceType(CConfiguration::TypeQad);
    EXPECT_EQ(c.GetReportFile(), QStringLiteral("DATA\\report_Qen.xml"));
    EXPECT_EQ(c.GetMinSWVersion(), QString());
    // An unknown code is Vut for these getters ...
    c.SetDeviceType(2);
    EXPECT_EQ(c.GetReportFile(), QStringLiteral("DATA\\report_Vut.xml"));
    EXPECT_EQ(c.GetStatusFile(), QStringLiteral(".\\data\\StatusVut2X3X.txt"));
    // ... but Qen for the parameter workbook.
    EXPECT_EQ(c.GetParaInfoFile(2), QStringLiteral("DATA\\ParaInfo doku_VLT_Qen.xls"));
    // The argument chooses the workbook: 0 gives the Vut one, while -1 under type Qen78 gives the
    // Qen78 one.
    EXPECT_EQ(c.GetParaInfoFile(0), QStringLiteral("DATA\\ParaInfo doku_VLT_Vut.xls"));
    c.SetDeviceType(CConfiguration::TypeQen78);
    EXPECT_EQ(c.GetParaInfoFile(-1), QStringLiteral("DATA\\ParaInfo doku_VLT_Qen78.xls"));
    // A forced type takes precedence over the argument 0.
    c.SetForcedType(CConfiguration::TypeQad);
    EXPECT_EQ(c.GetParaInfoFile(0), QStringLiteral("DATA\\ParaInfo doku_VLT_Qen.xls"));
    c.SetForcedType(CConfiguration::TypeQen78);
    EXPECT_EQ(c.GetParaInfoFile(0), QStringLiteral("DATA\\ParaInfo doku_VLT_Qen78.xls"));
    // Index 10 for colours and 12 for symbols lie past the last ones in the table, 9 and 11, and
    // read as -1.
    EXPECT_EQ(c.GetTrendColor(10), -1);
    EXPECT_EQ(c.GetTrendSymbol(12), -1);
}

TEST_F(ConfigurationTest, TimerPresetsAreWrittenWhenMissingAndReadByPreset)
{
    CConfiguration c;
    struct Case {
        std::uint8_t preset;
        std::uint8_t which;
        int period;
    };
    // Each case is a preset, which period of it, and the period read; preset 7 reads 2000 for its
    // first period, as preset 1 does, and period 5 of preset 1 reads 0.
    const Case cases[] = {
        {0, 0, 3000}, {0, 1, 10000}, {1, 0, 2000}, {1, 1, 5000}, {2, 0, 1000}, {2, 1, 1000}, {7, 0, 2000}, {1, 5, 0},
    };
    for (const Case &k : cases)
        EXPECT_EQ(c.GetTimerPresetPeriod(k.preset, k.which), k.period) << int(k.preset) << "," << int(k.which);
    // Reading the presets wrote the missing ones, with no Load or WriteRegistry called.
    EXPECT_EQ(stored("Common\\TimSel_Slow", "StatusPagePeriod"), SettingsStore::Value(10000));

    // Presets the user changed are kept.
    storeValue("Common\\TimSel_Fast", "TrendTriggerPeriod", 1500);
    // Preset 2, first period, now reads the value stored as the fast preset's trend trigger
    // period.
    EXPECT_EQ(c.GetTimerPresetPeriod(2, 0), 1500);
}

TEST_F(ConfigurationTest, AWritePassReplacesTheFileOnce)
{
    // Opening the store leaves an empty file, so Load's first pass has every value to write.
    ASSERT_TRUE(store().isOpen()); // an empty file, so the first pass writes every value
    testing_support::FileReplacements writes(m_settings.programFile());
    ASSERT_TRUE(writes.watching());
    CConfiguration c;
    c.Load();
    // All of Load's writes land in one replacement of the file.
    EXPECT_EQ(writes.count(), 1);
    EXPECT_EQ(stored("Common", "COMPortNumber"), SettingsStore::Value(0));

    c.SetComPort(4);
    c.SetEMailServer(QStringLiteral("mail.example"));
    ASSERT_TRUE(c.WriteRegistry());
    // The count is still one after WriteRegistry, with both changed values in the file.
    EXPECT_EQ(writes.count(), 1);
    EXPECT_EQ(stored("Common", "COMPortNumber"), SettingsStore::Value(4));
    EXPECT_EQ(stored("Trigger", "eMailServer"), SettingsStore::Value(QStringLiteral("mail.example")));
}

TEST_F(ConfigurationTest, AFailedWriteIsReportedOnce)
{
    testing_support::RecordingLogHost host;
    CConfiguration c;
    c.Load();
    ASSERT_TRUE(host.boxes.empty());

    // A folder where the file should be: nothing can be read or written.
    ASSERT_TRUE(QFile::remove(m_settings.programFile()));
    // A folder at the file's path makes the file neither readable nor writable.
    ASSERT_TRUE(QDir().mkpath(m_settings.programFile()));
    c.SetComPort(3);
    // The failure is reported once, as one message box with the error icon.
    EXPECT_FALSE(c.WriteRegistry());
    ASSERT_EQ(host.boxes.size(), 1u);
    EXPECT_EQ(host.boxes[0].text, QStringLiteral("Error2133: Failed to write the registry!"));
    EXPECT_EQ(host.boxes[0].style & MB_ICONMASK, MB_ICONERROR);
}

TEST_F(ConfigurationTest, WithTheFramesLogAFailedWriteBecomesAShownLogEntry)
{
    testing_support::RecordingLogHost host;
    QTemporaryDir logDir;
    CLog log;
    ASSERT_EQ(log.Init(logDir.path() + QStringLiteral("/Log.txt"), 4, 0), 0);
    // With the frame's log set, the failure shows as a system-modal warning box and a warning line
    // naming WriteRegistry in the log file.
    SetAppLog(&log);
    CConfiguration c;
    c.Load();
    ASSERT_TRUE(QFile::remove(m_settings.programFile()));
    ASSERT_TRUE(QDir().mkpath(m_settings.programFile()));
    c.SetComPort(3);
    c.WriteRegistry();
    // Cleared before any ASSERT below can return, so the global never refers to log after it goes
    // out of scope.
    SetAppLog(nullptr);

    ASSERT_EQ(host.boxes.size(), 1u);
    EXPECT_EQ(host.boxes[0].text, QStringLiteral("Error2133: Failed to write the registry!"));
    EXPECT_EQ(host.boxes[0].style, MB_ICONWARNING | MB_SYSTEMMODAL);
    QFile file(log.GetFilePath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.readAll().contains(" W  CConfiguration::WriteRegistry("));
}

TEST_F(ConfigurationTest, DamagedLinesAreNamedOnceAndAPasswordIsNeverPutBackToTheDeliveredOne)
{
    // One damaged file: its bytes, the names DamagedSettings must give, the names
    // UnreadablePasswords must give, and what each password reads as.
    struct Case {
        const char *name;
        QByteArray file;
        QStringList damaged;
        QStringList passwords;
        QString password23;
        QString password4;
    };
    const QByteArray both = "LoginPassword23=\"mine23__\"\nLoginPassword4=\"mine4___\"\n";
    // A password without its closing quote or not in UTF-8 is named alone and reads empty; a
    // section header without its closing bracket damages the first three lines and makes both
    // passwords unreadable; any other damaged value is named by section and name and reads as its
    // default.
    const Case cases[] = {
        {"a password without its closing quote",
         "[Automat\\Qen12KL-Qad]\nLoginPassword23=\"mine23__\nLoginPassword4=\"mine4___\"\n",
         {"Automat\\Qen12KL-Qad\\LoginPassword23"}, {"LoginPassword23"}, "", "mine4___"},
        {"a password that is not UTF-8",
         "[Automat\\Qen12KL-Qad]\nLoginPassword23=\"mine23__\"\nLoginPassword4=\"m\xe4ne4___\"\n",
         {"Automat\\Qen12KL-Qad\\LoginPassword4"}, {"LoginPassword4"}, "mine23__", ""},
        {"the passwords' section damaged", "[Automat\\Qen12KL-Qad\n" + both, {"line 1", "line 2", "line 3"},
         {"LoginPassword23", "LoginPassword4"}, "", ""},
        {"another value damaged", "[Common]\nProcDatPeriod=\"3000\n[Automat\\Qen12KL-Qad]\n" + both,
         {"Common\\ProcDatPeriod"}, {}, "mine23__", "mine4___"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A .bad file left by the previous case is removed, so each case checks its own copy.
        QFile::remove(m_settings.programFile() + QStringLiteral(".bad"));
        ASSERT_TRUE(QDir().mkpath(QFileInfo(m_settings.programFile()).path()));
        QFile file(m_settings.programFile());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // Written raw, past SettingsStore, so the damage reaches the file exactly as given.
        file.write(c.file);
        file.close();

        CConfiguration first;
        first.Load();
        EXPECT_EQ(first.DamagedSettings(), c.damaged);
        EXPECT_EQ(first.UnreadablePasswords(), c.passwords);
        EXPECT_EQ(first.GetQadPassword23(), c.password23);
        EXPECT_EQ(first.GetQadPassword4(), c.password4);
        // ProcDatPeriod reads its default 2000 in every case, including the one that damages it.
        EXPECT_EQ(first.GetProcDatPeriod(), 2000);
        const QString told = first.DamagedSettingsText();
        for (const QString &name : c.damaged + c.passwords)
            EXPECT_TRUE(told.contains(name)) << told.toStdString();
        // The text names each damaged item and where the copy of the damaged file went, but holds
        // no password.
        EXPECT_TRUE(told.contains(m_settings.programFile() + QStringLiteral(".bad"))) << told.toStdString();
        EXPECT_FALSE(told.contains(QStringLiteral("mine"))) << "no password in the text";
        QFile bad(m_settings.programFile() + QStringLiteral(".bad"));
        ASSERT_TRUE(bad.open(QIODevice::ReadOnly));
        // The .bad copy holds the file exactly as it was before Load.
        EXPECT_EQ(bad.readAll(), c.file);

        // Told once: the file written back is whole, and a password that could not be read stays empty.
        CConfiguration next;
        next.Load();
        EXPECT_TRUE(next.DamagedSettings().isEmpty());
        EXPECT_TRUE(next.DamagedSettingsText().isEmpty());
        EXPECT_EQ(next.GetQadPassword23(), c.password23);
        EXPECT_EQ(next.GetQadPassword4(), c.password4);
    }
}
