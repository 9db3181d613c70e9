/*
 * Checks the load file dialog, which lists the files in the folder of m_strPath that match a
 * pattern taken from its extension, newest first, and loads or deletes the chosen ones.
 * TimedLoadFileDlg supplies creation times by file name so the order is fixed, and InfoPage stands
 * in for the owner page that supplies a profile's information text. The fixture writes files into
 * a temporary folder and records log lines and message boxes. It replaces DoModal's wait with a
 * hook that runs a test action in place of the user and then returns the dialog's result. In
 * record mode each record is paired with the .unl file of the same base name, and that file's
 * header tags fill the identity columns.
 */
#include "pages/monitoring/load_file_dlg.h"

#include "foundation/message_box_style.h"
#include "foundation/window_messages.h"
#include "tests/common/qt_printers.h"
#include "tests/common/recording_log_host.h"
#include "tests/ui/ui_fixture.h"
#include "ui/prop_page.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QPlainTextEdit>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <cerrno>
#include <map>

#include <unistd.h>

namespace {

// The dialog with creation times the test gives by file name (the file system may keep none).
class TimedLoadFileDlg : public CLoadFileDlg {
public:
    // Creation times keyed by bare file name; any file without an entry gets defaultTime, so such
    // files all share one minute.
    std::map<QString, QDateTime> times;
    QDateTime defaultTime{QDate(2026, 1, 2), QTime(3, 4)};

protected:
    // Overridden so the listing's order and date column never depend on whether the file system
    // records creation times.
    QDateTime CreationTime(const QFileInfo &info) const override
    {
        const auto it = times.find(info.fileName());
        return it == times.end() ? defaultTime : it->second;
    }
};

// A page that answers the file's information text.
class InfoPage : public CPropPage {
public:
    InfoPage()
        : CPropPage(135)
    {
    }
    // Each request is kept so a test can check which path and mode were asked for, and the fixed
    // reply makes the information box predictable.
    QString ReadInfoText(const QString &path, bool mode) override
    {
        asked.emplace_back(path, mode);
        return QStringLiteral("[info]");
    }
    std::vector<std::pair<QString, bool>> asked;
};

class LoadFileDlgTest : public ::testing::Test {
protected:
    // The hook's lambda captures run's action argument by reference, so the hook is cleared here
    // to keep a later DoModal from calling it after that argument is gone.
    ~LoadFileDlgTest() override { CChildDialog::SetModalHook({}); }

    QString path(const QString &name) const { return m_dir.path() + u'/' + name; }

    void write(const QString &name, const QByteArray &bytes) const
    {
        QFile file(path(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    // A record with its head's end mark and an unload file whose header names the device.
    void writeRecord(const QString &name, const QByteArray &automat = "Qen 78", const QByteArray &userId = "2") const
    {
        // Head lines followed by the head's end mark; the "nomark" case overwrites this content to
        // drop the mark.
        write(name, "Torva: V.0x0101\r\nData\r\n\v1\t2\r\n");
        // completeBaseName keeps everything before the last dot, so "old.dtd" gives "old.unl".
        write(QFileInfo(name).completeBaseName() + QStringLiteral(".unl"),
              "<AutomatName>" + automat + "</AutomatName>\r\n<AutomatNumber>7</AutomatNumber>\r\n"
                  "<BurnerID>Boiler 3</BurnerID>\r\n<UserID>" + userId + "</UserID>\r\n"
                  "<BackupDescription>after service</BackupDescription>\r\n");
    }

    // Runs the dialog with the action in place of the user; answers DoModal's result.
    int run(CLoadFileDlg &dialog, const std::function<void(CLoadFileDlg &)> &action = {})
    {
        // Stands in for the modal loop: the action runs with the dialog already filled, and a
        // result of 0 (nobody closed the dialog) counts as IDCANCEL.
        CChildDialog::SetModalHook([&action](CChildDialog &d) {
            auto &self = static_cast<CLoadFileDlg &>(d);
            if (action)
                action(self);
            return self.result() == 0 ? IDCANCEL : self.result();
        });
        return dialog.DoModal();
    }

    static QStringList column(const CLoadFileDlg &dialog, int c)
    {
        QStringList cells;
        for (int r = 0; r < dialog.FileList()->rowCount(); ++r)
            cells << (dialog.FileList()->item(r, c) ? dialog.FileList()->item(r, c)->text() : QString());
        return cells;
    }

    // Selects whole rows through the selection model, replacing any earlier selection without
    // moving the current row.
    static void select(CLoadFileDlg &dialog, std::initializer_list<int> rows)
    {
        QTableWidget *list = dialog.FileList();
        list->clearSelection();
        for (const int row : rows)
            list->selectionModel()->select(list->model()->index(row, 0),
                                           QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }

    ui_testing::TestLog m_log;
    // Records every message box and gives the answer the tests set in answer.
    testing_support::RecordingLogHost m_boxes;
    QTemporaryDir m_dir;
};

// SearchOf splits off the folder before the last slash and builds the pattern from the last
// extension: ".dtd" widens to ".dt*" with its letter case kept, a name without a dot gives "*", a
// trailing slash gives an empty pattern, and a bare name gives an empty folder.
TEST(LoadFileSearch, TheEntryPathGivesTheFolderAndThePattern)
{
    struct Case {
        const char *path;
        const char *folder;
        const char *pattern;
    };
    const Case cases[] = {
        {"tn/run.dtd", "tn", "*.dt*"},   // trend and trigger records together
        {"tn/RUN.DTD", "tn", "*.DT*"},
        {"tn/run.dtg", "tn", "*.dtg"},
        {"pr/a.b.ptd", "pr", "*.ptd"},
        {"pr/profile", "pr", "*"},
        {"pr/", "pr", ""},               // no name: nothing is listed
        {"run.ptd", "", "*.ptd"},
    };
    for (const Case &c : cases) {
        const CLoadFileDlg::tSearch search = CLoadFileDlg::SearchOf(QString::fromLatin1(c.path));
        EXPECT_EQ(search.folder, QString::fromLatin1(c.folder)) << c.path;
        EXPECT_EQ(search.pattern, QString::fromLatin1(c.pattern)) << c.path;
    }
}

TEST_F(LoadFileDlgTest, RecordModeListsTrendAndTriggerRecordsWithAUsableUnloadFileNewestFirst)
{
    // Of these files only old.dtd and new.dtg qualify. nameless has an empty AutomatName, nouser
    // an empty UserID, lonely no unload file, nomark a head without its end mark, and profile.ptd
    // does not match "*.dt*".
    writeRecord(QStringLiteral("old.dtd"));
    writeRecord(QStringLiteral("new.dtg"));
    writeRecord(QStringLiteral("nameless.dtd"), "");
    writeRecord(QStringLiteral("nouser.dtd"), "Qen 78", "");
    write(QStringLiteral("lonely.dtd"), "Data\r\n\v");                  // no unload file
    writeRecord(QStringLiteral("nomark.dtd"));
    write(QStringLiteral("nomark.dtd"), "Torva: V.0x0101\r\nno end of head\r\n");
    write(QStringLiteral("profile.ptd"), "x");

    TimedLoadFileDlg dialog;
    // new.dtg gets the later time, so it is listed first.
    dialog.times[QStringLiteral("old.dtd")] = QDateTime(QDate(2026, 3, 4), QTime(5, 6));
    dialog.times[QStringLiteral("new.dtg")] = QDateTime(QDate(2026, 11, 12), QTime(13, 14));
    // The file need not exist; only its folder and its extension select what is listed.
    dialog.m_strPath = path(QStringLiteral("whatever.dtd"));
    run(dialog);

    EXPECT_EQ(column(dialog, CLoadFileDlg::ColDate),
              QStringList({QStringLiteral("2026-11-12 13:14"), QStringLiteral("2026-03-04 05:06")}));
    EXPECT_EQ(column(dialog, CLoadFileDlg::ColLoadFile),
              QStringList({path(QStringLiteral("new.dtg")), path(QStringLiteral("old.dtd"))}));
    EXPECT_EQ(column(dialog, CLoadFileDlg::ColUnloadFile),
              QStringList({path(QStringLiteral("new.unl")), path(QStringLiteral("old.unl"))}));
    // Columns 3 to 5 come from the AutomatName, BurnerID and BackupDescription tags.
    EXPECT_EQ(column(dialog, 3), QStringList({QStringLiteral("Qen 78"), QStringLiteral("Qen 78")}));
    EXPECT_EQ(column(dialog, 4), QStringList({QStringLiteral("Boiler 3"), QStringLiteral("Boiler 3")}));
    EXPECT_EQ(column(dialog, 5), QStringList({QStringLiteral("after service"), QStringLiteral("after service")}));

    // The first row is chosen: its paths and the identity in the information box.
    EXPECT_EQ(dialog.m_strPath, path(QStringLiteral("new.dtg")));
    EXPECT_EQ(dialog.m_strUnloadPath, path(QStringLiteral("new.unl")));
    EXPECT_EQ(dialog.InformationBox()->toPlainText(),
              QStringLiteral("Automat: Qen 78  Burner ID: Boiler 3  Description: after service  \n\n"));
    // The log shows that the listing reaches lonely.dtd before it leaves the file out for lacking
    // an unload file.
    EXPECT_TRUE(m_log.contains("Found load file: " + path(QStringLiteral("lonely.dtd")).toUtf8()));
}

// The pattern "*.ptd" leaves out c.ptg and d.dtd.
TEST_F(LoadFileDlgTest, ProfileModeListsOnlyTheExtensionAndAsksTheOwnerForItsText)
{
    write(QStringLiteral("a.ptd"), "a");
    write(QStringLiteral("b.ptd"), "b");
    write(QStringLiteral("c.ptg"), "c");
    writeRecord(QStringLiteral("d.dtd"));

    InfoPage owner;
    TimedLoadFileDlg dialog;
    dialog.times[QStringLiteral("b.ptd")] = QDateTime(QDate(2027, 1, 1), QTime(0, 0));
    dialog.m_pOwner = &owner;
    dialog.m_nMode = CLoadFileDlg::ProfileMode;
    dialog.m_strPath = path(QStringLiteral("last.ptd"));
    run(dialog);

    // Profile mode has 5 columns, and each row has no unload path.
    EXPECT_EQ(dialog.FileList()->columnCount(), 5);
    EXPECT_EQ(column(dialog, CLoadFileDlg::ColLoadFile),
              QStringList({path(QStringLiteral("b.ptd")), path(QStringLiteral("a.ptd"))}));
    EXPECT_EQ(dialog.m_strPath, path(QStringLiteral("b.ptd")));
    EXPECT_TRUE(dialog.m_strUnloadPath.isEmpty());
    ASSERT_FALSE(owner.asked.empty());
    // back() is the request for the row chosen last; the false is the mode the dialog passes for
    // that choice.
    EXPECT_EQ(owner.asked.back(), std::make_pair(path(QStringLiteral("b.ptd")), false));
    EXPECT_EQ(dialog.InformationBox()->toPlainText(), QStringLiteral("[info]\n\n"));
}

// All five files get defaultTime, so the date sort finds them equal and the order must stay
// exactly as QDir returned it unsorted.
TEST_F(LoadFileDlgTest, FilesOfOneMinuteKeepTheFolderOrder)
{
    for (const char *name : {"k.ptd", "c.ptd", "x.ptd", "a.ptd", "m.ptd"})
        write(QString::fromLatin1(name), "p");
    QStringList folderOrder;
    for (const QString &name : QDir(m_dir.path()).entryList({QStringLiteral("*.ptd")}, QDir::Files, QDir::Unsorted))
        folderOrder << path(name);

    TimedLoadFileDlg dialog;
    dialog.m_nMode = CLoadFileDlg::ProfileMode;
    dialog.m_strPath = path(QStringLiteral("p.ptd"));
    run(dialog);
    EXPECT_EQ(column(dialog, CLoadFileDlg::ColLoadFile), folderOrder);
}

TEST_F(LoadFileDlgTest, AnEmptyOrMissingFolderListsNothingAndLogsThePattern)
{
    TimedLoadFileDlg dialog;
    dialog.m_nMode = CLoadFileDlg::ProfileMode;
    dialog.m_strPath = path(QStringLiteral("gone/p.ptd"));
    // The hook makes OnBnClickedOk, with no rows, show a box and leave the dialog open, so run
    // returns IDCANCEL.
    EXPECT_EQ(run(dialog, [](CLoadFileDlg &d) { d.OnBnClickedOk(); }), IDCANCEL) << "Load needs a row";
    EXPECT_EQ(dialog.FileList()->rowCount(), 0);
    // The logged pattern is the folder joined with "*.ptd", even though the folder does not exist.
    EXPECT_TRUE(m_log.contains("None file for '" + path(QStringLiteral("gone/*.ptd")).toUtf8()
                               + "' or invalid file handle."));
    ASSERT_EQ(m_boxes.boxes.size(), 1u);
    EXPECT_EQ(m_boxes.boxes[0].text, QStringLiteral("File not selected."));
}

TEST_F(LoadFileDlgTest, AFolderThatCannotBeListedSaysSo)
{
    // A file where the folder should be; and, for a user the permissions hold, a folder he may
    // not read.
    QFile plain(path(QStringLiteral("plain")));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    std::vector<std::pair<QString, int>> cases{{path(QStringLiteral("plain/p.ptd")), ENOTDIR}};
    // Root ignores permission bits, so the unreadable-folder case is only added for other users.
    if (::geteuid() != 0) {
        ASSERT_TRUE(QDir(m_dir.path()).mkdir(QStringLiteral("closed")));
        // Only write permission is left, so the owner can neither list nor enter the folder.
        ASSERT_TRUE(QFile::setPermissions(path(QStringLiteral("closed")), QFileDevice::WriteOwner));
        cases.emplace_back(path(QStringLiteral("closed/p.ptd")), EACCES);
    }
    for (const auto &[entry, error] : cases) {
        m_boxes.boxes.clear();
        TimedLoadFileDlg dialog;
        dialog.m_nMode = CLoadFileDlg::ProfileMode;
        dialog.m_strPath = entry;
        run(dialog);
        EXPECT_EQ(dialog.FileList()->rowCount(), 0) << entry.toStdString();
        ASSERT_FALSE(m_boxes.boxes.empty()) << entry.toStdString();
        // The box carries the errno value of the failed listing, ENOTDIR for the plain file and
        // EACCES for the closed folder.
        EXPECT_EQ(m_boxes.boxes[0].text, QStringLiteral("Error2205: Loading file with error=%1").arg(error));
    }
    // Gives the folder back its owner rights before the temporary folder is cleaned up.
    QFile::setPermissions(path(QStringLiteral("closed")), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

TEST_F(LoadFileDlgTest, LoadNeedsASelectedRowButADoubleClickAnywhereLoadsAtOnce)
{
    write(QStringLiteral("a.ptd"), "a");
    {
        TimedLoadFileDlg dialog;
        dialog.m_nMode = CLoadFileDlg::ProfileMode;
        dialog.m_strPath = path(QStringLiteral("p.ptd"));
        // The only row is selected when the dialog fills, so OK succeeds without help and sets
        // m_strPath to that file.
        EXPECT_EQ(run(dialog, [](CLoadFileDlg &d) { d.OnBnClickedOk(); }), IDOK);
        EXPECT_EQ(dialog.m_strPath, path(QStringLiteral("a.ptd")));
    }
    {
        TimedLoadFileDlg dialog;
        dialog.m_nMode = CLoadFileDlg::ProfileMode;
        dialog.m_strPath = path(QStringLiteral("p.ptd"));
        const int result = run(dialog, [this](CLoadFileDlg &d) {
            d.FileList()->clearSelection();
            d.OnBnClickedOk();
            EXPECT_EQ(m_boxes.boxes.size(), 1u);
            // A marker to show that the double click below changes no path.
            d.m_strPath = QStringLiteral("kept");
            // Below the only row: no item there.
            d.resize(600, 400);
            QTest::mouseDClick(d.FileList()->viewport(), Qt::LeftButton, {},
                               QPoint(5, d.FileList()->viewport()->height() - 3));
        });
        // A double click on empty space still closes the dialog with IDOK, but m_strPath keeps the
        // marker because no row was hit.
        EXPECT_EQ(result, IDOK);
        EXPECT_EQ(dialog.m_strPath, QStringLiteral("kept"));
    }
}

TEST_F(LoadFileDlgTest, DeleteRemovesTheSelectedRecordsWithTheirUnloadFilesAfterAsking)
{
    TimedLoadFileDlg dialog;
    const char *names[] = {"r0.dtd", "r1.dtd", "r2.dtd", "r3.dtd"};
    for (int i = 0; i < 4; ++i) {
        writeRecord(QString::fromLatin1(names[i]));
        // Times one day apart make r0 the newest and the first row, with r3 last.
        dialog.times[QString::fromLatin1(names[i])] = QDateTime(QDate(2026, 5, 10 - i), QTime(8, 0));
    }
    dialog.m_strPath = path(QStringLiteral("r0.dtd"));

    run(dialog, [&](CLoadFileDlg &d) {
        ASSERT_EQ(d.FileList()->rowCount(), 4);
        select(d, {1, 2});
        // Answers the delete confirmation box.
        m_boxes.answer = IDNO;
        d.OnBnClickedButtonDelete();
        EXPECT_EQ(d.FileList()->rowCount(), 4) << "No keeps everything";
        EXPECT_TRUE(QFile::exists(path(QStringLiteral("r1.dtd"))));

        m_boxes.answer = IDYES;
        d.OnBnClickedButtonDelete();
    });
    // One confirmation for each delete click; the deletion itself shows no box.
    ASSERT_EQ(m_boxes.boxes.size(), 2u);
    EXPECT_EQ(m_boxes.boxes[1].text, QStringLiteral("All selected files will be deleted. Continue?"));
    // MB_TYPEMASK keeps only the button set from the style, which must be Yes and No.
    EXPECT_EQ(m_boxes.boxes[1].style & MB_TYPEMASK, static_cast<unsigned>(MB_YESNO));
    for (const char *gone : {"r1.dtd", "r1.unl", "r2.dtd", "r2.unl"})
        EXPECT_FALSE(QFile::exists(path(QString::fromLatin1(gone)))) << gone;
    for (const char *kept : {"r0.dtd", "r0.unl", "r3.dtd", "r3.unl"})
        EXPECT_TRUE(QFile::exists(path(QString::fromLatin1(kept)))) << kept;
    EXPECT_EQ(column(dialog, CLoadFileDlg::ColLoadFile),
              QStringList({path(QStringLiteral("r0.dtd")), path(QStringLiteral("r3.dtd"))}));
    // Row 1 was r1's position; after r1 and r2 are removed it holds r3, and m_strPath follows it.
    EXPECT_EQ(dialog.FileList()->currentRow(), 1) << "the row where the first deleted one was";
    EXPECT_EQ(dialog.m_strPath, path(QStringLiteral("r3.dtd")));
    EXPECT_TRUE(m_log.contains("Deleted file: " + path(QStringLiteral("r1.unl")).toUtf8()));
}

// a.ptd is newer and starts as row 0.
TEST_F(LoadFileDlgTest, DeletingTheLastRowsSelectsTheFirstAndAnEmptyListSelectsNothing)
{
    write(QStringLiteral("a.ptd"), "a");
    write(QStringLiteral("b.ptd"), "b");
    TimedLoadFileDlg dialog;
    dialog.times[QStringLiteral("a.ptd")] = QDateTime(QDate(2026, 5, 2), QTime(8, 0));
    dialog.times[QStringLiteral("b.ptd")] = QDateTime(QDate(2026, 5, 1), QTime(8, 0));
    dialog.m_nMode = CLoadFileDlg::ProfileMode;
    dialog.m_strPath = path(QStringLiteral("a.ptd"));
    m_boxes.answer = IDYES;
    run(dialog, [&](CLoadFileDlg &d) {
        select(d, {1});
        d.OnBnClickedButtonDelete();
        // Deleting the last row moves the current row to row 0 and selects it.
        EXPECT_EQ(d.FileList()->currentRow(), 0);
        EXPECT_EQ(d.FileList()->selectionModel()->selectedRows().size(), 1);
        select(d, {0});
        d.OnBnClickedButtonDelete();
        EXPECT_EQ(d.FileList()->rowCount(), 0);
        EXPECT_TRUE(d.FileList()->selectionModel()->selectedRows().isEmpty());
        // With nothing listed, delete shows "File not selected." at once with no confirmation,
        // which makes three boxes in all.
        d.OnBnClickedButtonDelete();
    });
    ASSERT_EQ(m_boxes.boxes.size(), 3u);
    EXPECT_EQ(m_boxes.boxes[2].text, QStringLiteral("File not selected."));
    EXPECT_FALSE(QFile::exists(path(QStringLiteral("a.ptd"))));
}

TEST_F(LoadFileDlgTest, AFailedDeletionStopsAndKeepsTheRestListed)
{
    TimedLoadFileDlg dialog;
    for (int i = 0; i < 3; ++i) {
        const QString name = QStringLiteral("r%1.dtd").arg(i);
        writeRecord(name);
        dialog.times[name] = QDateTime(QDate(2026, 5, 10 - i), QTime(8, 0));
    }
    dialog.m_strPath = path(QStringLiteral("r0.dtd"));
    m_boxes.answer = IDYES;
    // All three records are selected and deleted in list order.
    run(dialog, [&](CLoadFileDlg &d) {
        // The unload file of the middle record cannot go: a folder with content stands there now.
        ASSERT_TRUE(QFile::remove(path(QStringLiteral("r1.unl"))));
        // A folder with content cannot be removed as a file, so deleting r1's unload file fails.
        ASSERT_TRUE(QDir(m_dir.path()).mkpath(QStringLiteral("r1.unl/inside")));
        select(d, {0, 1, 2});
        d.OnBnClickedButtonDelete();
    });
    // The confirmation, then the error box naming the file that could not go.
    ASSERT_EQ(m_boxes.boxes.size(), 2u);
    EXPECT_EQ(m_boxes.boxes[1].text, QStringLiteral("Error2011: Unable delete!") + path(QStringLiteral("r1.unl")));
    EXPECT_FALSE(QFile::exists(path(QStringLiteral("r0.dtd"))));
    // Deletion stops at the failure, so r2's files stay and both r1 and r2 stay listed.
    EXPECT_TRUE(QFile::exists(path(QStringLiteral("r2.dtd"))));
    EXPECT_TRUE(QFile::exists(path(QStringLiteral("r2.unl"))));
    EXPECT_EQ(column(dialog, CLoadFileDlg::ColLoadFile),
              QStringList({path(QStringLiteral("r1.dtd")), path(QStringLiteral("r2.dtd"))}));
}

TEST_F(LoadFileDlgTest, ALanguageChangeKeepsTheListFilled)
{
    write(QStringLiteral("a.ptd"), "a");
    TimedLoadFileDlg dialog;
    dialog.m_nMode = CLoadFileDlg::ProfileMode;
    dialog.m_strPath = path(QStringLiteral("a.ptd"));
    // The language message re-titles the headers while the rows stay.
    run(dialog, [](CLoadFileDlg &d) { platform::sendMessage(d.handle(), WM_LANGUAGE, 0, 0); });
    EXPECT_EQ(dialog.FileList()->rowCount(), 1);
    EXPECT_EQ(dialog.FileList()->horizontalHeaderItem(1)->text(), QStringLiteral("Load file"));
}

} // namespace

// Needs a real window: each visible column must be at least as wide as its header's size hint, and
// together the visible columns must fill the viewport exactly.
TEST_F(LoadFileDlgTest, OnTheScreenTheShownColumnsFillTheListAndShowTheirWholeTitles)
{
    writeRecord(QStringLiteral("run.dtd"));
    // Runs once in record mode and once with mode value 0.
    for (const int mode : {CLoadFileDlg::RecordMode, 0}) {
        TimedLoadFileDlg dialog;
        dialog.m_nMode = mode;
        dialog.m_strPath = path(QStringLiteral("run.dtd"));
        run(dialog, [mode](CLoadFileDlg &d) {
            d.show();
            // Column widths are only final once the window is on screen.
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&d));
            const QTableWidget *list = d.FileList();
            const QHeaderView *header = list->horizontalHeader();
            int shown = 0;
            int sum = 0;
            for (int c = 0; c < list->columnCount(); ++c) {
                if (list->isColumnHidden(c))
                    continue;
                ++shown;
                sum += list->columnWidth(c);
                EXPECT_GE(list->columnWidth(c), header->sectionSizeHint(c))
                    << "mode " << mode << ": " << list->horizontalHeaderItem(c)->text().toStdString();
            }
            // Record mode shows the date, load and unload columns; mode 0 shows only the date and
            // load columns.
            EXPECT_EQ(shown, mode == CLoadFileDlg::RecordMode ? 3 : 2) << "the date and the paths";
            EXPECT_EQ(sum, list->viewport()->width()) << "mode " << mode;
            d.hide();
        });
    }
}
