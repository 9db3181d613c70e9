// The backup and restore page in the whole program against the simulated unit: a backup with
// a description into the backup folder, listed, printed, and restored into a second unit.
#include "tests/app/harness/app_harness.h"
#include "tests/app/harness/qen78_online.h"
#include "tests/common/file_size_limit.h"

#include "app/command_ids.h"
#include "app/dialog_sheet.h"
#include "device/qen/automat_qen78.h"
#include "device/qen_backup_file.h"
#include "foundation/configuration.h"
#include "foundation/message_box_style.h"
#include "foundation/window_messages.h"
#include "pages/params/backup_desc_dlg.h"
#include "pages/params/page_backup_restore.h"
#include "reports/print_service.h"
#include "reports/print_view.h"
#include "tests/pages/params/row_clicks.h"
#include "tests/reports/pdf_pages.h"
#include "tests/sim/device_secrets.h"
#include "tests/sim/unit_fixtures.h"
#include "ui/butt.h"
#include "ui/child_property_sheet.h"
#include "ui/list_ctrl_cb.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QPlainTextEdit>
#include <QPrinter>

#include <gtest/gtest.h>

#include <map>

namespace {

using namespace std::chrono_literals;



std::uint16_t pointerAt(const sim::UnitModel &unit, std::uint16_t directory)
{
    // The directory holds a little-endian 16-bit pointer: the low byte first, then the high byte.
    // For example, 0x34 followed by 0x12 gives 0x1234.
    return static_cast<std::uint16_t>(unit.eeprom[directory] | unit.eeprom[directory + 1u] << 8);
}

// The bytes of the memory blocks a Qen78 backup carries.
std::vector<std::uint8_t> blockBytes(const sim::UnitModel &unit)
{
    std::vector<std::uint8_t> bytes;
    // The blocks are joined in the order Qen78Blocks lists them, so two results are equal only
    // when every block matches byte for byte, in the same order.
    for (const auto &block : qen_backup::Qen78Blocks) {
        const std::uint16_t at = pointerAt(unit, block.directory);
        // A block's length is worked out from the byte after its start, so changing that byte
        // would change how many bytes are compared.
        const int length = block.Length(unit.eeprom[at + 1u]);
        bytes.insert(bytes.end(), unit.eeprom.begin() + at, unit.eeprom.begin() + at + length);
    }
    return bytes;
}

class BackupApp : public ::testing::Test {
protected:
    void SetUp() override
    {
        app_testing::AppHarness::Options options = app_testing::Qen78OnlineOptions(
            QString::fromLatin1(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        // Only the description dialog is answered: it gets a two-line description and is accepted.
        // Any other modal dialog is cancelled.
        options.modal = [](CChildDialog &dialog) {
            auto *description = dynamic_cast<CBackupDescDlg *>(&dialog);
            if (!description)
                return IDCANCEL;
            description->DescriptionBox()->setPlainText(QStringLiteral("Boiler room 2\nbefore the burner swap"));
            description->accept();
            return IDOK;
        };
        // The frame prints through the fixture's own print service, so the PDF hook set in a test
        // catches the page's print job.
        options.configure = [this](tAppEnvironment &environment) { environment.frame.printService = &m_printing; };
        m_h = std::make_unique<app_testing::AppHarness>(options);
        ASSERT_TRUE(m_h->start());
        ASSERT_TRUE(m_h->waitFor([&] { return m_h->loginDialog() != nullptr; }));
        // Every message box from here on is answered yes, which also confirms any question asked
        // before a restore.
        m_h->answerBoxesWith(IDYES);
    }

    // The print dialog hook is global, so it is cleared after every test and cannot send another
    // test's printing to a PDF.
    void TearDown() override { CPrintView::SetPrintDialogHook({}); }

    bool connect() { return app_testing::ConnectQen78(*m_h, m_parent) != nullptr; }

    CPageBackupRestore &page()
    {
        CDialogSheet *sheet = m_h->frame().DialogSheet();
        sheet->Sheet()->SetCurFocus(CPageBackupRestore::PageIndex);
        // Checks that the tab really changed, so a locked sheet shows up here rather than as a
        // page that never reacts.
        EXPECT_EQ(sheet->Sheet()->GetActiveIndex(), CPageBackupRestore::PageIndex);
        return *sheet->PageAs<CPageBackupRestore>(CPageBackupRestore::PageIndex);
    }

    // The page is done only when the link is quiet and it reports no operation. Checking the list
    // alone could pass while the transfer is still running.
    bool idle(CPageBackupRestore &p) { return !m_h->frame().m_bLinkActivity && p.Operation() == 0; }

    // Declared before m_h and so built first. Its callback answers null until the harness exists,
    // and m_h is destroyed before it.
    CPrintService m_printing{[this] { return m_h ? &m_h->frame() : nullptr; }};
    std::unique_ptr<app_testing::AppHarness> m_h;
    app_testing::ReplyCounter m_parent;
};

TEST_F(BackupApp, ABackupIsListedPrintedAndRestoredIntoASecondUnit)
{
    ASSERT_TRUE(connect()) << m_h->logText().toStdString();
    CPageBackupRestore &p = page();
    ASSERT_TRUE(m_h->click(&p, CPageBackupRestore::IDC_BACKUP));
    // Up to 90 seconds are allowed for the whole transfer, and on timeout the message boxes shown
    // so far are printed to explain why.
    ASSERT_TRUE(m_h->waitFor([&] { return idle(p) && p.List()->rowCount() == 1; }, 90s))
        << m_h->boxes().join(u'\n').toStdString();
    EXPECT_TRUE(m_h->boxes().contains(QStringLiteral("Backup ended succesfully.")));
    // Both files in the backup folder, named by the time stamp the description dialog proposed.
    const QString unloadFile = p.List()->GetItemText(0, CPageBackupRestore::ColUnloadFile);
    // The file name is a 14-digit time stamp in the relative bkp folder, resolved against the
    // sandbox's working folder just below.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^bkp/\\d{14}\\.unl$")).match(unloadFile).hasMatch())
        << unloadFile.toStdString();
    QFile unload(m_h->sandbox().workDir() + QLatin1Char('/') + unloadFile);
    ASSERT_TRUE(unload.open(QIODevice::ReadOnly)) << unload.fileName().toStdString();
    const QByteArray text = unload.readAll();
    // The description's line break is stored as character references, so the multi-line text stays
    // on one tag line of the unload file.
    EXPECT_TRUE(text.contains("<BackupDescription>Boiler room 2&#x0d&#x0abefore the burner swap</BackupDescription>"));
    EXPECT_TRUE(text.contains("<AutomatName>"));
    // The image file has the unload file's path with its 4-character extension swapped for ".bkp".
    EXPECT_EQ(p.List()->GetItemText(0, CPageBackupRestore::ColBackupFile), unloadFile.chopped(4) + QStringLiteral(".bkp"));
    EXPECT_TRUE(QFile::exists(m_h->sandbox().workDir() + QLatin1Char('/') + unloadFile.chopped(4) + QStringLiteral(".bkp")));
    EXPECT_EQ(p.DescriptionText(), QStringLiteral("Boiler room 2\nbefore the burner swap"));

    // The page prints its list under its caption.
    const QString pdf = m_h->sandbox().root() + QStringLiteral("/backup.pdf");
    // Replaces the print dialog: the printer is pointed at a PDF file and printing is confirmed
    // without user input.
    CPrintView::SetPrintDialogHook([&](QPrinter &printer) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
        return true;
    });
    ASSERT_TRUE(m_h->click(&m_h->frame(), cmd::PrintPage));
    const reports_testing::PdfPages pages = reports_testing::PdfPages::Read(pdf);
    ASSERT_GE(pages.count, 1) << pages.error.toStdString();
    // Checks that on the first page the caption, the date column and the description appear in
    // this order.
    EXPECT_TRUE(pages.inOrder(0, {QStringLiteral("Backup:"), QStringLiteral("Date"), QStringLiteral("Boiler room 2")}))
        << pages.texts[0].toStdString();

    // A second unit: the same kind with other data in its blocks.
    const std::vector<std::uint8_t> saved = blockBytes(m_h->simulator()->unit());
    // A fresh unit is simulated by changing the same unit: blocks 14 and 19 to 22 are left as they
    // are, and the other blocks' bytes are XOR-ed with a nonzero value, which changes every one.
    m_h->simulator()->withUnit([](sim::UnitModel &u) {
        for (const auto &block : qen_backup::Qen78Blocks) {
            if (block.number == 14 || (block.number >= 19 && block.number <= 22))
                continue;
            const std::uint16_t at = pointerAt(u, block.directory);
            const int length = block.Length(u.eeprom[at + 1u]);
            // Starting at 2 keeps the first two bytes, among them the one the block length is read
            // from, so blockBytes still reads the same spans.
            for (int i = 2; i < length; ++i)
                u.eeprom[at + static_cast<std::size_t>(i)] ^= 0x5A;
        }
    });
    // Makes sure the change really happened, so the final equality can only come from the restore.
    ASSERT_NE(blockBytes(m_h->simulator()->unit()), saved);
    // Right after the backup the new row's restore button must already be enabled, with no
    // selection click from the test.
    ASSERT_TRUE(p.Button(CPageBackupRestore::IDC_RESTORE)->isEnabled());
    ASSERT_TRUE(m_h->click(&p, CPageBackupRestore::IDC_RESTORE));
    ASSERT_TRUE(m_h->waitFor([&] { return idle(p) && m_h->boxes().contains(QStringLiteral("Restore ended succesfully.")); },
                             90s))
        << m_h->boxes().join(u'\n').toStdString();
    // The restore must bring back exactly the bytes saved before the unit was changed, across
    // every block.
    EXPECT_EQ(blockBytes(m_h->simulator()->unit()), saved);
}

TEST_F(BackupApp, ABackupTheDiskCannotTakeIsAFailedBackupAndIsNotListed)
{
    ASSERT_TRUE(connect()) << m_h->logText().toStdString();
    CPageBackupRestore &p = page();
    {
        // The backup's files fit any write buffer: the full disk shows only when they are flushed.
        testing_support::FileSizeLimit limit(300);
        // Starts the backup while the size limit is in force. The limit is lifted when the block
        // ends, before the checks.
        ASSERT_TRUE(m_h->click(&p, CPageBackupRestore::IDC_BACKUP));
        ASSERT_TRUE(m_h->waitFor(
            [&] { return idle(p) && m_h->boxes().contains(QStringLiteral("Error2222: Backup/Restore failed!")); }, 90s))
            << m_h->boxes().join(u'\n').toStdString();
    }
    // Lets pending events run so any late success box or list refresh would show before the
    // checks.
    m_h->settle();
    EXPECT_FALSE(m_h->boxes().contains(QStringLiteral("Backup ended succesfully.")));
    EXPECT_EQ(p.List()->rowCount(), 0);
    // A failed backup must leave neither an image nor an unload file in the bkp folder.
    EXPECT_TRUE(QDir(m_h->sandbox().workDir() + QStringLiteral("/bkp")).entryList({"*.bkp", "*.unl"}, QDir::Files).isEmpty());
}

TEST_F(BackupApp, AChangedBackupRestoresNothingAndSaysWhy)
{
    ASSERT_TRUE(connect()) << m_h->logText().toStdString();
    CPageBackupRestore &p = page();
    ASSERT_TRUE(m_h->click(&p, CPageBackupRestore::IDC_BACKUP));
    ASSERT_TRUE(m_h->waitFor([&] { return idle(p) && p.List()->rowCount() == 1; }, 90s));
    const QString image = m_h->sandbox().workDir() + QLatin1Char('/')
        + p.List()->GetItemText(0, CPageBackupRestore::ColBackupFile);
    QFile file(image);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    QByteArray bytes = file.readAll();
    // The tag is 13 characters, so this points at the byte three past its end. Flipping that
    // byte's lowest bit changes the block's content but keeps the file's size.
    const qsizetype at = bytes.indexOf("<dataBlock07>") + 16;
    bytes[at] = static_cast<char>(bytes[at] ^ 0x01);
    file.seek(0);
    file.write(bytes);
    file.close();
    // The unit's bytes before the restore, to show afterwards that a refused image wrote nothing.
    const std::vector<std::uint8_t> before = blockBytes(m_h->simulator()->unit());

    ASSERT_TRUE(m_h->click(&p, CPageBackupRestore::IDC_RESTORE));
    ASSERT_TRUE(m_h->waitFor([&] {
        return idle(p) && m_h->boxes().contains(QStringLiteral("Error2168: Data are corrupted! (bad CRC)"));
    }, 90s)) << m_h->boxes().join(u'\n').toStdString();
    EXPECT_FALSE(m_h->boxes().contains(QStringLiteral("Restore ended succesfully.")));
    // Nothing of the changed image may reach the unit, so every block must still hold its earlier
    // bytes.
    EXPECT_EQ(blockBytes(m_h->simulator()->unit()), before);
    // The refused image is kept on disk, not deleted.
    EXPECT_TRUE(QFile::exists(image));
}

TEST_F(BackupApp, ABackupOfAnotherFamilyIsNeverSentWhateverTheClicks)
{
    // A backup of this Qen78 unit and one of a Vut unit, both with their images.
    const QString folder = m_h->sandbox().workDir() + QStringLiteral("/bkp/");
    // The files exist before connecting, so the page lists both as soon as the unit is online.
    ASSERT_TRUE(QDir().mkpath(folder));
    // The stem with the later stamp carries family "4" and so becomes row 0, since rows go newest
    // first. The other carries family "0".
    for (const auto &[stem, family] : {std::pair{"20261201120000", "4"}, std::pair{"20261101120000", "0"}}) {
        QFile unload(folder + QLatin1String(stem) + QStringLiteral(".unl"));
        ASSERT_TRUE(unload.open(QIODevice::WriteOnly));
        unload.write(QByteArray("<AutomatName>Boiler</AutomatName>\r\n<AutomatID>") + family
                     + "</AutomatID>\r\n<UserID>2</UserID>\r\n<LastSaveDate>" + stem + "</LastSaveDate>\r\n");
        QFile image(folder + QLatin1String(stem) + QStringLiteral(".bkp"));
        ASSERT_TRUE(image.open(QIODevice::WriteOnly));
        image.write("image");
    }
    ASSERT_TRUE(connect()) << m_h->logText().toStdString();
    CPageBackupRestore &p = page();
    ASSERT_TRUE(m_h->waitFor([&] { return p.List()->rowCount() == 2; }));
    const std::vector<std::uint8_t> before = blockBytes(m_h->simulator()->unit());

    // With only the matching backup selected, restoring is allowed.
    params_testing::clickRow(*p.List(), 0);
    ASSERT_TRUE(p.Button(CPageBackupRestore::IDC_RESTORE)->isEnabled());
    params_testing::clickRow(*p.List(), 1, Qt::ControlModifier);
    // Control-clicking row 0 again takes it out of the selection, which leaves only the other
    // family's backup selected.
    params_testing::clickRow(*p.List(), 0, Qt::ControlModifier);
    EXPECT_FALSE(p.Button(CPageBackupRestore::IDC_RESTORE)->isEnabled()) << "the Vut backup alone is selected";
    // The handler is called directly, past the disabled button, to show that the page itself also
    // refuses this restore.
    p.OnBnClickedButtonRestore();
    EXPECT_TRUE(m_h->boxes().contains(QStringLiteral("Can not execute this command.")))
        << m_h->boxes().join(u'\n').toStdString();
    // No link activity, no operation and unchanged blocks together show that nothing was sent to
    // the unit.
    EXPECT_FALSE(m_h->frame().m_bLinkActivity);
    EXPECT_EQ(p.Operation(), 0);
    EXPECT_EQ(blockBytes(m_h->simulator()->unit()), before);
}

} // namespace
