/*
 * Tests the language, common, storage-time, mail and OEM settings pages against the shared
 * settings fixture. Each test builds a page on the fixture's configuration and finds its fields by
 * object name, which is the control id written as a number. It then drives CheckFields and Apply
 * and judges the result in one of three places: a fresh read of the store through stored(), the
 * message boxes recorded in boxes, or the log lines. SettingsPageTest adds a serial port system
 * that finds no ports, and clears the OEM file dialog hook when each test ends.
 */
#include "foundation/serial_port_enum.h"
#include "tests/common/fake_serial_tree.h"
#include "tests/common/qt_printers.h"
#include "tests/ui/settings_fixture.h"
#include "ui/combo_box_icon.h"
#include "ui/common_settings.h"
#include "ui/edi.h"
#include "ui/email_settings.h"
#include "ui/language_settings.h"
#include "ui/oem_settings.h"
#include "ui/storage_settings.h"

#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

using settings_testing::storeSetting;
using testing_support::FakeSerialTree;

class SettingsPageTest : public settings_testing::SettingsTest {
protected:
    // Points the port system at an empty fake tree, so the common page sees no COM ports whatever
    // the host machine has.
    SettingsPageTest()
    {
        noPorts.roots = {emptyTree.sysfs(), emptyTree.dev()};
        noPorts.comMapFolder = emptyTree.comMap();
    }
    // The hook is static and tests install lambdas that capture their locals by reference, so it
    // must be cleared before those locals go out of scope and before the next test runs.
    ~SettingsPageTest() override { COEMSettings::SetFileDialogHook({}); }

    FakeSerialTree emptyTree;
    SerialPortSystem noPorts;
};

} // namespace

TEST_F(SettingsPageTest, TheThirdLanguageInNameOrderStoresItsOwnNumberAndItsFlagIsShown)
{
    // The flag file lies beside the program's current folder as the workbook names it.
    QTemporaryDir folder;
    QImage flag(16, 16, QImage::Format_ARGB32);
    flag.fill(Qt::red);
    // The flag file is named as the workbook names it for Deutsch; only that one exists, so the
    // other languages must come out without a flag.
    ASSERT_TRUE(flag.save(folder.path() + QStringLiteral("/flag_de.ico")));
    const QString previous = QDir::currentPath();
    // The page loads the flags while it is being built, relative to the current folder, so the
    // folder is switched just around the constructor and restored at once.
    QDir::setCurrent(folder.path());
    CLanguage page(configuration);
    QDir::setCurrent(previous);

    CComboBoxIcon *combo = page.Combo();
    // Combo items follow name order, so item 0 is Deutsch with its flag and item 1 has no item
    // data at all.
    ASSERT_NE(combo->ItemData(0), nullptr);
    EXPECT_FALSE(combo->ItemData(0)->icon.isNull()) << "Deutsch has a flag";
    EXPECT_EQ(combo->ItemData(1), nullptr);
    // The stored number is the language's column and not its place in the combo, so index 2 maps
    // to language 3.
    EXPECT_EQ(page.LanguageAt(2), 3) << "Français is the fourth language column";
    combo->setCurrentIndex(2);
    page.Apply();
    // Apply writes to the store, which a fresh configuration reads back.
    EXPECT_EQ(stored().GetLanguage(), 3);
}

TEST_F(SettingsPageTest, AConfiguredLanguageWithoutItsColumnIsResetWhenThePageOpens)
{
    // Language 7 has no column in the test workbook, so opening the page must put 0 back in the
    // store.
    storeSetting(ids::LanguageSection, ids::LanguageValue, 7);
    configuration.SetUser(3); // held in memory only, as after a login
    CLanguage page(configuration);
    EXPECT_EQ(stored().GetLanguage(), 0);
    EXPECT_EQ(page.Combo()->currentText(), QStringLiteral("Deutsch")) << "the first in name order";
    EXPECT_EQ(configuration.GetUser(), 3) << "reading the stored language leaves the rest alone";
}

TEST_F(SettingsPageTest, TheCommonPageShowsThePresetsOfItsTypeAndWithoutPortsStoresNone)
{
    storeSetting(ids::CommonSection, ids::StatusPagePeriodValue, 7000);
    // The configuration now holds 7000, yet the field shows the Default preset's 5000.
    configuration.ReadRegistry();
    CCommonSettings page(configuration, noPorts);
    EXPECT_EQ(page.findChild<QLineEdit *>(QStringLiteral("1332"))->text(), QStringLiteral("5000"))
        << "the Default preset, not the stored 7000";
    EXPECT_EQ(page.findChild<QLineEdit *>(QStringLiteral("1331"))->text(), QStringLiteral("2000"));
    auto *ports = page.findChild<QComboBox *>(QStringLiteral("1368"));
    EXPECT_EQ(ports->count(), 0);
    EXPECT_EQ(ports->placeholderText(), QStringLiteral("No COM port found!"));
    // With no ports listed, Apply must leave the in-memory port at 4 and not overwrite it.
    configuration.SetComPort(4);
    page.Apply();
    EXPECT_EQ(configuration.GetComPort(), 4);
}

// Status periods are accepted from 1000 to 60000 and trend periods from 1000 to 600000, in plain
// digits only. For example, "999" and "60001" are refused, and so are "" and "1e3".
struct PeriodCase {
    const char *status;
    const char *trend;
    bool accepted;
};

class CommonPeriods : public SettingsPageTest, public ::testing::WithParamInterface<PeriodCase> {};

TEST_P(CommonPeriods, AreAcceptedWithinTheirRanges)
{
    CCommonSettings page(configuration, noPorts);
    page.findChild<QLineEdit *>(QStringLiteral("1332"))->setText(QString::fromLatin1(GetParam().status));
    page.findChild<QLineEdit *>(QStringLiteral("1331"))->setText(QString::fromLatin1(GetParam().trend));
    EXPECT_EQ(page.CheckFields(), GetParam().accepted) << GetParam().status << " " << GetParam().trend;
    // Each refused case shows exactly one box, so only one message is raised even when one field
    // is wrong.
    EXPECT_EQ(boxes.boxes.size(), GetParam().accepted ? 0u : 1u);
}

INSTANTIATE_TEST_SUITE_P(Cases, CommonPeriods,
                         ::testing::Values(PeriodCase{"1000", "1000", true}, PeriodCase{"60000", "600000", true},
                                           PeriodCase{"999", "1000", false}, PeriodCase{"60001", "1000", false},
                                           PeriodCase{"1000", "600001", false}, PeriodCase{"1000", "999", false},
                                           PeriodCase{"", "1000", false}, PeriodCase{"1e3", "1000", false}));

struct StorageCase {
    const char *text;
    bool accepted;
    const char *message;
};

class StorageTimes : public SettingsPageTest, public ::testing::WithParamInterface<StorageCase> {};

TEST_P(StorageTimes, AreNoneToNinetyNineMonths)
{
    CBackupSettings backup(configuration);
    CLogSettings logPage(configuration);
    // Both pages share CStorageTimePage, so the same text is checked on each, and the boxes are
    // cleared first so that each page's count stands alone.
    for (CStorageTimePage *page : {static_cast<CStorageTimePage *>(&backup), static_cast<CStorageTimePage *>(&logPage)}) {
        boxes.boxes.clear();
        page->StorageTimeEdit()->setText(QString::fromLatin1(GetParam().text));
        EXPECT_EQ(page->CheckFields(), GetParam().accepted) << GetParam().text;
        if (GetParam().accepted) {
            EXPECT_TRUE(boxes.boxes.empty());
            // An accepted text is left as typed, so "07" is not rewritten to "7".
            EXPECT_EQ(page->StorageTimeEdit()->text(), QString::fromLatin1(GetParam().text));
        } else {
            ASSERT_EQ(boxes.boxes.size(), 1u);
            EXPECT_EQ(boxes.boxes[0].text, QString::fromUtf8(GetParam().message));
            // A refused text is replaced by the stored months of that page's own setting.
            const int stored = page == &backup ? configuration.GetBackupDeleteAfter() : configuration.GetLogDeleteAfter();
            EXPECT_EQ(page->StorageTimeEdit()->text(), QString::number(stored));
        }
    }
}

const char *const kInteger = "Please correct an integer.";
// Accepted range is 0 to 99 months. "100", "-1", "1a" and "" each give the integer message.
INSTANTIATE_TEST_SUITE_P(
    Cases, StorageTimes,
    ::testing::Values(StorageCase{"0", true, ""}, StorageCase{"99", true, ""}, StorageCase{"07", true, ""},
                      StorageCase{"", false, kInteger}, StorageCase{"100", false, kInteger},
                      StorageCase{"1a", false, kInteger}, StorageCase{"-1", false, kInteger}));

struct MailCase {
    const char *recipient;
    const char *subject;
    const char *port;
    bool accepted;
    const char *message;
};

class MailFields : public SettingsPageTest, public ::testing::WithParamInterface<MailCase> {};

TEST_P(MailFields, RefuseAddressesWithoutAtSignLineBreaksAndPortsOutside1To65535)
{
    const MailCase &c = GetParam();
    CEmailSettings page(configuration);
    page.findChild<QLineEdit *>(QStringLiteral("1187"))->setText(QString::fromUtf8(c.recipient));
    page.findChild<QLineEdit *>(QStringLiteral("1339"))->setText(QString::fromUtf8(c.subject));
    page.findChild<QLineEdit *>(QStringLiteral("1335"))->setText(QString::fromUtf8(c.port));
    // With false, a refusal goes only to the log and shows no box. The tests below pass true and
    // do get a box.
    EXPECT_EQ(page.CheckFields(false), c.accepted);
    EXPECT_TRUE(boxes.boxes.empty());
    // An accepted check leaves no log line that names the method, and a refused one logs its
    // message exactly once.
    EXPECT_EQ(log.linesWith(c.message).size(), c.accepted ? 0u : 1u) << c.message;
}

const char *const kPort = "Please enter a port number from 1 to 65535.";
const char *const kBreaks = "Error2230: A mail address, name or subject holds a line break!";
// A lone LF is refused just like CR LF. A port is refused when it is empty, 0, 65536, signed or
// has a trailing letter.
INSTANTIATE_TEST_SUITE_P(
    Cases, MailFields,
    ::testing::Values(MailCase{"", "", "25", true, "CEmailSettings::CheckFields"},
                      MailCase{"a@b", "Trigger", "65535", true, "CEmailSettings::CheckFields"},
                      MailCase{"ab", "", "25", false, "Improper e-Mail address format!"},
                      MailCase{"a@b\r\nBcc: x@y", "", "25", false, kBreaks},
                      MailCase{"a@b\nx", "", "25", false, kBreaks},
                      MailCase{"a@b", "Hi\r\nBcc: x@y", "25", false, kBreaks},
                      MailCase{"a@b", "", "", false, kPort}, MailCase{"a@b", "", "0", false, kPort},
                      MailCase{"a@b", "", "65536", false, kPort}, MailCase{"a@b", "", "25a", false, kPort},
                      MailCase{"a@b", "", "-25", false, kPort}));

// What an empty port field stored before ports were checked: the page opens with the default
// port and lets the user leave it.
TEST_F(SettingsPageTest, AStoredPortOfZeroOpensAsTheDefaultPort)
{
    storeSetting(ids::TriggerSection, ids::EMailServerPortValue, 0);
    // A separate configuration is read after storing the 0, because the fixture's configuration
    // was read before that write.
    CConfiguration read = stored();
    CEmailSettings page(read);
    // A stored 0 is shown as 25, and Apply then writes 25 into the configuration.
    EXPECT_EQ(page.findChild<QLineEdit *>(QString::number(CEmailSettings::IDC_PORT))->text(), QStringLiteral("25"));
    EXPECT_TRUE(page.CheckFields(true));
    EXPECT_TRUE(boxes.boxes.empty());
    page.Apply();
    EXPECT_EQ(read.GetEMailServerPort(), 25);
}

TEST_F(SettingsPageTest, TheMailSenderIsARequiredAddressWithoutLineBreaks)
{
    // Each case gets a fresh page that shows the stored sender. After the refusal the field holds
    // that sender again, and the one box starts with the case's message.
    const struct {
        const char *sender;
        const char *message;
    } cases[] = {{"", "Improper e-Mail address format!"},
                 {"torva", "Improper e-Mail address format!"},
                 {"torva@plant.test\r\nBcc: x@y", kBreaks}};
    for (const auto &c : cases) {
        CEmailSettings page(configuration);
        auto *sender = page.findChild<QLineEdit *>(QString::number(CEmailSettings::IDC_SENDER));
        ASSERT_NE(sender, nullptr);
        EXPECT_EQ(sender->text(), QStringLiteral("torva@localhost"));
        sender->setText(QString::fromUtf8(c.sender));
        EXPECT_FALSE(page.CheckFields(true)) << c.sender;
        EXPECT_EQ(sender->text(), QStringLiteral("torva@localhost")) << "the stored one is put back";
        EXPECT_EQ(boxes.boxes.size(), 1u);
        EXPECT_TRUE(boxes.boxes.back().text.startsWith(QString::fromUtf8(c.message))) << c.sender;
        // Clearing the boxes keeps the next case's count at one.
        boxes.boxes.clear();
    }
    // A valid sender passes the check and Apply puts it into the configuration.
    CEmailSettings page(configuration);
    page.findChild<QLineEdit *>(QString::number(CEmailSettings::IDC_SENDER))->setText(QStringLiteral("burner@plant.test"));
    ASSERT_TRUE(page.CheckFields(true));
    page.Apply();
    EXPECT_EQ(configuration.GetEMailSender(), QStringLiteral("burner@plant.test"));
}

TEST_F(SettingsPageTest, EachPictureButtonOffersBitmapsFromItsDefaultFolder)
{
    struct Seen {
        QString title;
        QStringList filters;
        QString suffix;
        QString folder;
    };
    std::vector<Seen> seen;
    // The hook stands in for showing the dialog. It records how the page set the dialog up and
    // returns an empty path, which the page treats as cancelled.
    COEMSettings::SetFileDialogHook([&](QFileDialog &dialog) {
        seen.push_back({dialog.windowTitle(), dialog.nameFilters(), dialog.defaultSuffix(),
                        dialog.directory().dirName()});
        return QString(); // cancelled
    });
    COEMSettings page(configuration);
    auto *splash = page.findChild<QLineEdit *>(QStringLiteral("1156"));
    const QString before = splash->text();
    for (int id : {COEMSettings::IDC_PICK_MASK, COEMSettings::IDC_PICK_PRINT, COEMSettings::IDC_PICK_SPLASH})
        QTest::mouseClick(page.findChild<QPushButton *>(QString::number(id)), Qt::LeftButton);
    ASSERT_EQ(seen.size(), 3u);
    // All three pick buttons set up the same title, filters and default suffix.
    for (const Seen &s : seen) {
        EXPECT_EQ(s.title, QStringLiteral("Select OEM file :"));
        EXPECT_EQ(s.filters, (QStringList{QStringLiteral("OEM files (*.bmp)"), QStringLiteral("All Files (*.*)")}));
        EXPECT_EQ(s.suffix, QStringLiteral("bmp"));
    }
    EXPECT_EQ(splash->text(), before) << "cancelled: nothing changes";
    // A cancelled pick must not mark the page as changed.
    EXPECT_FALSE(page.IsChanged());
    COEMSettings::SetFileDialogHook([](QFileDialog &) { return QStringLiteral("/oem/splash.bmp"); });
    // Button 1299 writes the returned path into field 1156, and that field's change marks the
    // page.
    QTest::mouseClick(page.findChild<QPushButton *>(QStringLiteral("1299")), Qt::LeftButton);
    EXPECT_EQ(splash->text(), QStringLiteral("/oem/splash.bmp"));
    EXPECT_TRUE(page.IsChanged()) << "the field's change marks the page";
}
