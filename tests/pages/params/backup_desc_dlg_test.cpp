// The backup description dialog: the proposed name, the chosen file, the report mode's line
// limit and the folder it keeps.
#include "tests/pages/params/backup_page_fixture.h"

#include "pages/params/backup_desc_dlg.h"
#include "ui/edi.h"

#include <QPlainTextEdit>

namespace backup_testing {
namespace {

using BackupDescDlg = BackupPageTest;

// The name is the bkp folder plus the fixture clock's stamp as 14 digits and ".bkp". The device
// name comes from BackupDevice.
TEST_F(BackupDescDlg, ProposesATimeStampedNameAndShowsTheDeviceName)
{
    CBackupDescDlg dialog;
    EXPECT_EQ(dialog.FileNameBox()->text(), QStringLiteral("bkp/20261214183005.bkp"));
    EXPECT_EQ(dialog.findChild<CEdi *>(QString::number(CBackupDescDlg::IDC_ASN))->text(), QStringLiteral("Unit SIM"));
    // Within one second the same name again.
    CBackupDescDlg again;
    // The fixture's clock does not move, so a second dialog proposes exactly the same name.
    EXPECT_EQ(again.FileNameBox()->text(), dialog.FileNameBox()->text());
}

TEST_F(BackupDescDlg, ConfirmingKeepsTheChosenFilesFolderAsTheBackupFolder)
{
    // Replaces the file chooser with a fixed answer. It is cleared right after the click so later
    // dialogs use the real chooser.
    CBackupDescDlg::SetSaveFileHook([](const QString &) { return QStringLiteral("/srv/backups/boiler.bkp"); });
    CBackupDescDlg dialog;
    dialog.findChild<CButt *>(QString::number(CBackupDescDlg::IDC_BROWSE))->click();
    CBackupDescDlg::SetSaveFileHook({});
    EXPECT_EQ(dialog.FileNameBox()->text(), QStringLiteral("/srv/backups/boiler.bkp"));
    dialog.accept();
    EXPECT_EQ(dialog.result(), IDOK);
    // Accepting makes the chosen file's folder the backup default, without the file name.
    EXPECT_EQ(m_config.GetBackupDefaultDir(), QStringLiteral("/srv/backups"));

    // A bare file name has no folder, so accepting it leaves the default folder empty.
    CBackupDescDlg bare;
    bare.FileNameBox()->setText(QStringLiteral("plain.bkp"));
    bare.accept();
    EXPECT_EQ(m_config.GetBackupDefaultDir(), QString());

    CBackupDescDlg cancelled;
    cancelled.FileNameBox()->setText(QStringLiteral("/elsewhere/x.bkp"));
    // Rejecting stores nothing, even though the box holds a path with a folder.
    cancelled.reject();
    EXPECT_EQ(cancelled.result(), IDCANCEL);
    EXPECT_EQ(m_config.GetBackupDefaultDir(), QString());
}

TEST_F(BackupDescDlg, PrintedLinesCountLongLinesAndTheirBreaks)
{
    // Each pair is a description and the lines it takes in print: empty text takes none, blank
    // lines between others count, and the long runs of x show how line length adds lines.
    const std::vector<std::pair<QString, int>> cases = {
        {QString(), 0},
        {QStringLiteral("a\nb\nc\nd\ne"), 5},
        {QString(59, u'x') + QStringLiteral("\nz"), 3},
        {QString(59, u'x'), 1},
        {QString(120, u'x'), 3},
        {QStringLiteral("a\n\n\nb"), 4},
    };
    for (const auto &[text, lines] : cases)
        EXPECT_EQ(CBackupDescDlg::PrintedLines(text), lines) << text.toStdString();
}

TEST_F(BackupDescDlg, AReportDescriptionTakesFiveLinesAndRefusesTheSixth)
{
    // The second argument turns on report mode, which hides the file name and caps the
    // description.
    CBackupDescDlg dialog(nullptr, true);
    EXPECT_TRUE(dialog.FileNameBox()->isHidden());
    QPlainTextEdit &box = *dialog.DescriptionBox();
    box.setPlainText(QStringLiteral("1\n2\n3\n4\n5"));
    EXPECT_EQ(dialog.m_strDescription, QStringLiteral("1\n2\n3\n4\n5"));
    // A sixth line is refused: the box goes back to its five lines, the stored description stays
    // the same, and a message box explains why.
    box.setPlainText(QStringLiteral("1\n2\n3\n4\n5\n6"));
    EXPECT_EQ(box.toPlainText(), QStringLiteral("1\n2\n3\n4\n5"));
    EXPECT_EQ(dialog.m_strDescription, QStringLiteral("1\n2\n3\n4\n5"));
    ASSERT_FALSE(m_host.boxes.empty());
    EXPECT_EQ(m_host.boxes.back().text, QStringLiteral("You can print only 5 lines"));

    // Outside report mode there is no cap, so seven lines are kept as typed.
    CBackupDescDlg backup;
    backup.DescriptionBox()->setPlainText(QStringLiteral("1\n2\n3\n4\n5\n6\n7"));
    EXPECT_EQ(backup.m_strDescription, QStringLiteral("1\n2\n3\n4\n5\n6\n7"));
}

TEST_F(BackupDescDlg, TheReportAsksForItsDescriptionInReportMode)
{
    // Answers through the fixture's modal hook, checking the title report mode sets before typing
    // and accepting.
    m_dialogAnswer = [](CChildDialog &dialog) {
        auto &desc = dynamic_cast<CBackupDescDlg &>(dialog);
        EXPECT_EQ(desc.windowTitle(), QStringLiteral("Report description"));
        desc.DescriptionBox()->setPlainText(QStringLiteral("Service visit"));
        desc.accept();
        return desc.result();
    };
    QString description;
    // The dialog's result is returned, and on OK the typed description is handed back through the
    // argument.
    EXPECT_EQ(RunReportDescription(description), IDOK);
    EXPECT_EQ(description, QStringLiteral("Service visit"));
    m_dialogAnswer = [](CChildDialog &) { return IDCANCEL; };
    description.clear();
    // After a cancel the description is not filled in.
    EXPECT_EQ(RunReportDescription(description), IDCANCEL);
    EXPECT_TRUE(description.isEmpty());
}

} // namespace
} // namespace backup_testing
