// The program-module page in the whole program against the simulated Qen78 unit: its three
// actions ending well and failing, the history list and file after each, the OEM ASN dialog,
// damaged history files, and the page run from the backup page's "&PM".
#include "tests/app/harness/app_harness.h"
#include "tests/app/harness/qen78_online.h"

#include "app/command_ids.h"
#include "app/dialog_sheet.h"
#include "device/qen/automat_qen78.h"
#include "device/sequence.h"
#include "foundation/configuration.h"
#include "foundation/message_box_style.h"
#include "foundation/window_messages.h"
#include "pages/params/page_backup_restore.h"
#include "pages/params/pm_dlg.h"
#include "pages/params/pm_history_file.h"
#include "pages/params/pm_modal_dlg.h"
#include "pages/params/pm_module.h"
#include "pages/params/pm_oem_dlg.h"
#include "reports/print_preview.h"
#include "reports/print_service.h"
#include "reports/print_view.h"
#include "tests/reports/pdf_pages.h"
#include "tests/sim/memory_layout.h"
#include "ui/butt.h"
#include "ui/child_property_sheet.h"
#include "ui/edi.h"
#include "ui/list_ctrl_cb.h"

#include <QDir>
#include <QFile>
#include <QPlainTextEdit>
#include <QPrinter>
#include <QPushButton>

#include <gtest/gtest.h>

#include <deque>

namespace {

using namespace std::chrono_literals;

// A relative name, stored as the page's last history file in SetUp. The page writes it under the
// sandbox's work directory, which is where file() and the reopen step look for it.
constexpr char kHistoryFile[] = "hist/pm.pmh";

// Only the identity is returned, so tests can compare the unit's page 86 with the module's page 88
// before and after an action.
QString ident(const sim::Bytes &page)
{
    // The reply puts two bytes before the page, so the program reads the page two bytes on.
    return pm_module::ParsePage(QByteArray(2, '\0') + QByteArray(reinterpret_cast<const char *>(page.data()),
                                                                 static_cast<qsizetype>(page.size())))
        .ident;
}

// Runs the whole program against the simulated unit, logged in and connected before each test.
// Every message box is answered Yes, and modal dialogs are answered by answerOem or m_onModal. The
// print service is the fixture's own, so print hooks set here reach the frame's print path.
class PmApp : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The module's pauses (seconds) pass in milliseconds here.
        SetSequenceTimeDivisor(50);
        app_testing::AppHarness::Options options = app_testing::Qen78OnlineOptions(
            QString::fromLatin1(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        // Dialogs are told apart by their type. The OEM ASN dialog is answered from m_oemNumbers,
        // and the page run as a dialog by m_onModal when a test sets it. Any other dialog is
        // cancelled, and so is the page dialog when no handler is set.
        options.modal = [this](CChildDialog &dialog) {
            if (auto *oem = dynamic_cast<CPmOemDlg *>(&dialog))
                return answerOem(*oem);
            if (auto *modal = dynamic_cast<CPMModalDlg *>(&dialog))
                return m_onModal ? m_onModal(*modal) : IDCANCEL;
            return IDCANCEL;
        };
        // The frame prints through m_printing, whose lambda hands over the harness's frame.
        options.configure = [this](tAppEnvironment &environment) { environment.frame.printService = &m_printing; };
        m_h = std::make_unique<app_testing::AppHarness>(options);
        // Both settings are written before start(), so the page finds a 5000 refresh period and
        // the history file below when the program builds it.
        m_h->sandbox().setSetting(QStringLiteral("PM"), QStringLiteral("RefreshPeriod"), 5000);
        m_h->sandbox().setSetting(QStringLiteral("PM"), QStringLiteral("LastHistFile"), QString::fromLatin1(kHistoryFile));
        ASSERT_TRUE(m_h->start());
        // The login dialog must exist before boxes are answered and the unit is connected; a
        // failed connection prints the program's log.
        ASSERT_TRUE(m_h->waitFor([&] { return m_h->loginDialog() != nullptr; }));
        m_h->answerBoxesWith(IDYES);
        ASSERT_NE(app_testing::ConnectQen78(*m_h, m_parent), nullptr) << m_h->logText().toStdString();
    }
    void TearDown() override
    {
        // The print and preview hooks are set on the class, not on this fixture, so they are
        // cleared first or the next test would print into this test's PDF paths.
        CPrintView::SetPrintDialogHook({});
        CPrintView::SetPreviewHook({});
        // The harness goes before the file hook is cleared and the sequence divisor is set back,
        // so the hook and the shortened pauses stay in place until the program is gone.
        m_h.reset();
        CPMDlg::SetFileHook({});
        SetSequenceTimeDivisor(1);
    }

    int answerOem(CPmOemDlg &oem)
    {
        // The harness presets every dialog's result to OK.
        oem.setResult(QDialog::Rejected);
        // The head and tail boxes are recorded once per dialog, as "head|tail", before any number
        // is tried; for the ASN "ABCDEFGHIJKLM" that is "ABCDEFG|JKLM".
        m_oemSeen << oem.Box(CPmOemDlg::IDC_ASN_HEAD)->text() + QLatin1Char('|') + oem.Box(CPmOemDlg::IDC_ASN_TAIL)->text();
        // Each queued number is typed and submitted through OnOK. A refused number leaves the
        // result Rejected and shows a box, so the loop tries the next one. Numbers after the
        // accepted one stay queued, and a queue that empties without acceptance cancels the
        // dialog.
        while (!m_oemNumbers.empty() && oem.result() != QDialog::Accepted) {
            oem.Box(CPmOemDlg::IDC_OEM_NUMBER)->setText(m_oemNumbers.front());
            m_oemNumbers.pop_front();
            oem.OnOK();
        }
        return oem.result() == QDialog::Accepted ? IDOK : IDCANCEL;
    }

    CPMDlg &page()
    {
        // Selecting the tab is what makes the page active; the check catches a sheet that did not
        // switch.
        CDialogSheet *sheet = m_h->frame().DialogSheet();
        sheet->Sheet()->SetCurFocus(CPMDlg::PageIndex);
        EXPECT_EQ(sheet->Sheet()->GetActiveIndex(), CPMDlg::PageIndex);
        return *sheet->PageAs<CPMDlg>(CPMDlg::PageIndex);
    }

    // The page shows the module's state once the first cycle has read it.
    bool ready(CPMDlg &p)
    {
        // State 3 is one in which the default level may restore and back up. The three texts come
        // from parameter 101 and from pages 86 and 88, so all of them present means a whole cycle
        // and both pages have arrived.
        return m_h->waitFor([&] { return p.PMStatus() == 3 && !p.Box(CPMDlg::IDC_ASN)->text().isEmpty()
                                         && !p.GgIdent().isEmpty() && !p.PmIdent().isEmpty(); });
    }

    // Clicks the action's button and waits until its history entry is made.
    bool run(CPMDlg &p, int button)
    {
        // The count is taken before the click, since a successful action adds its entry only after
        // the module is read again. A failed action also adds one, so run is true for failures
        // too. The 60 s wait covers a whole action with the shortened pauses.
        const qsizetype entries = p.HistoryEntries().size();
        if (!m_h->click(&p, button))
            return false;
        return m_h->waitFor([&] { return !p.IsActionRunning() && p.HistoryEntries().size() == entries + 1; }, 60s);
    }

    // A new access level reaches the page with the frame's state update.
    void setUser(CPMDlg &p, int level)
    {
        // Setting the level alone does not reach the page; the state update message makes it read
        // the level and redo its buttons.
        m_h->frame().Configuration()->SetUser(level);
        platform::sendMessage(p.handle(), WM_UPDATESTATE, 0, 0);
    }

    // The unit's module state is read again after an action; the buttons follow it.
    bool moduleReady(CPMDlg &p)
    {
        // After an action, parameter 60 still holds the result code, which keeps the buttons off.
        // Writing 3 into the unit gives the next read a usable state again.
        m_h->simulator()->withUnit([](sim::UnitModel &u) { u.parameters[60].elements[0] = {3}; });
        // The refresh tick, without its 10 s wait.
        p.OnTimer();
        return m_h->waitFor([&] { return p.PMStatus() == 3; });
    }

    // Prints whatever the print dialog is asked for into a PDF of this name.
    QString printTo(const QString &name)
    {
        // The PDF lands in the sandbox root. The hook answers the print dialog by switching the
        // printer to PDF output into that file and returning true, so printing goes on.
        const QString pdf = m_h->sandbox().root() + QLatin1Char('/') + name;
        CPrintView::SetPrintDialogHook([pdf](QPrinter &printer) {
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(pdf);
            return true;
        });
        return pdf;
    }

    // A failed backup described "Boiler room 2": the history has one entry to print.
    bool oneEntry(CPMDlg &p)
    {
        // Index 1 of the module results is the backup, as the failure cases show, and 0x3F makes
        // it fail. A failed action writes its entry at once, without reading the module again.
        m_h->simulator()->withUnit([](sim::UnitModel &u) { u.moduleResults[1] = 0x3F; });
        p.DescriptionBox()->setPlainText(QStringLiteral("Boiler room 2"));
        return run(p, CPMDlg::IDC_BACKUP);
    }

    pm_history::ReadResult file() const
    {
        // Reads the page's history file where the page writes it, with the same limit of 100 that
        // the page tests use.
        return pm_history::Read(m_h->sandbox().workDir() + QLatin1Char('/') + QString::fromLatin1(kHistoryFile), 100);
    }

    // Declared before m_h, so it is destroyed after the harness; the lambda then finds m_h empty
    // and returns null instead of a dead frame.
    CPrintService m_printing{[this] { return m_h ? &m_h->frame() : nullptr; }};
    std::unique_ptr<app_testing::AppHarness> m_h;
    app_testing::ReplyCounter m_parent;
    // Consumed front first by answerOem, across every OEM dialog a test opens.
    std::deque<QString> m_oemNumbers;
    // One "head|tail" text per OEM dialog shown.
    QStringList m_oemSeen;
    // Answers the page run as a dialog from the backup page; while it is empty, that dialog is
    // cancelled.
    std::function<int(CPMModalDlg &)> m_onModal;
};

TEST_F(PmApp, BackupAndOemBackupAreListedWrittenReopenedAndAppended)
{
    CPMDlg &p = page();
    ASSERT_TRUE(ready(p)) << m_h->logText().toStdString();
    // At the level the login gives, named SO in the list, backup is offered and OEM Backup is not.
    EXPECT_TRUE(p.Button(CPMDlg::IDC_BACKUP)->isEnabled());
    EXPECT_FALSE(p.Button(CPMDlg::IDC_OEM_BACKUP)->isEnabled()) << "level SO";
    // The unit's page 86 and the module's page 88 must differ at the start, or the copy made by
    // the backup could not be seen.
    const QString unitIdent = ident(m_h->simulator()->unit().pages.at(86));
    ASSERT_NE(unitIdent, ident(m_h->simulator()->unit().pages.at(88)));

    // Backup: the module takes the unit's identity.
    ASSERT_TRUE(run(p, CPMDlg::IDC_BACKUP)) << m_h->boxes().join(u'\n').toStdString();
    // The confirmation box was answered Yes by the harness.
    EXPECT_TRUE(m_h->boxes().contains(QStringLiteral("Would you like to proceed with PM Backup ?")));
    EXPECT_EQ(ident(m_h->simulator()->unit().pages.at(88)), unitIdent);
    ASSERT_EQ(p.List()->rowCount(), 1);
    EXPECT_EQ(p.List()->GetItemText(0, CPMDlg::ColResult), QStringLiteral("PM Backup was finished successfully."));
    EXPECT_EQ(p.List()->GetItemText(0, CPMDlg::ColGgIdentPm), unitIdent);
    const QString asn = p.Box(CPMDlg::IDC_ASN)->text();
    ASSERT_FALSE(asn.isEmpty());
    EXPECT_EQ(p.List()->GetItemText(0, CPMDlg::ColGgAsnGg), asn);
    // The row's item data holds its colour: 0xFFFFFF for a sound entry and 0x0000FF for a failed
    // one, which the list paints red.
    EXPECT_EQ(p.List()->GetItemData(0), 0xFFFFFFu);
    pm_history::ReadResult read = file();
    ASSERT_TRUE(read.ok()) << read.error.toStdString();
    ASSERT_EQ(read.entries.size(), 1);
    // The file keeps the module's result code as a decimal number, not the text shown in the list.
    EXPECT_EQ(read.entries[0].result, QStringLiteral("59"));
    // The frame's navigation, locked while the action runs, is free again.
    EXPECT_FALSE(m_h->frame().m_bNavLocked);

    // OEM Backup at level OEM: 69 is refused in the dialog, 85 reaches the module, which then
    // holds the unit's ASN.
    setUser(p, 3);
    // Level 3 is OEM. Parameter 60 still reads the backup's result code, so the module must be
    // made ready before OEM Backup can be offered.
    ASSERT_TRUE(moduleReady(p));
    ASSERT_TRUE(m_h->waitFor([&] { return p.Button(CPMDlg::IDC_OEM_BACKUP)->isEnabled(); }));
    m_oemNumbers = {QStringLiteral("69"), QStringLiteral("85")};
    ASSERT_TRUE(run(p, CPMDlg::IDC_OEM_BACKUP)) << m_h->boxes().join(u'\n').toStdString();
    // Only one dialog was shown, since a refused number keeps it open. Its head is the ASN's first
    // seven characters and its tail the last four.
    EXPECT_EQ(m_oemSeen, QStringList{asn.left(7) + QLatin1Char('|') + asn.right(4)});
    EXPECT_EQ(m_h->boxes().count(QStringLiteral("Enter integer value 70-99")), 1);
    const auto &actions = m_h->simulator()->unit().state.actions;
    // The simulator keeps every action sent: the backup first, then the OEM Backup at index 2 with
    // the accepted number as its one byte.
    ASSERT_EQ(actions.size(), 2u);
    EXPECT_EQ(actions[1].index, 2);
    EXPECT_EQ(actions[1].value, sim::Bytes{85});
    // Parameter 119 is the module's ASN, read by the page beside the unit's 101; after the OEM
    // Backup they hold the same value.
    EXPECT_EQ(m_h->simulator()->unit().parameters.at(119).elements.at(0),
              m_h->simulator()->unit().parameters.at(101).elements.at(0));
    ASSERT_EQ(p.List()->rowCount(), 2);
    // The action name keeps the blank that follows it.
    EXPECT_EQ(p.List()->GetItemText(0, CPMDlg::ColAction), QStringLiteral("OEM Backup "));
    EXPECT_EQ(p.List()->GetItemText(0, CPMDlg::ColPmAsnGg), asn) << "the module holds the unit's ASN";
    EXPECT_EQ(p.List()->GetItemText(0, CPMDlg::ColPmIdentPm), unitIdent);
    // The list shows the level's name, while the entry itself keeps the level as a number.
    EXPECT_EQ(p.List()->GetItemText(0, CPMDlg::ColUser), QStringLiteral("OEM"));
    read = file();
    ASSERT_EQ(read.entries.size(), 2);
    // The newest entry comes first in the file as in the list: "2" is the OEM Backup and "1" the
    // backup before it.
    EXPECT_EQ(read.entries[0].action, QStringLiteral("2"));
    EXPECT_EQ(read.entries[1].action, QStringLiteral("1"));

    // Reopened through the chooser, the file gives the list back; the next action appends.
    const QString path = m_h->sandbox().workDir() + QLatin1Char('/') + QString::fromLatin1(kHistoryFile);
    // The list is emptied by hand, so only the reread can fill it again.
    p.List()->setRowCount(0);
    // The chooser is replaced by a hook that returns the same path.
    CPMDlg::SetFileHook([&](const QString &) { return path; });
    ASSERT_TRUE(m_h->click(&p, CPMDlg::IDC_BROWSE));
    ASSERT_EQ(p.List()->rowCount(), 2);
    EXPECT_EQ(p.HistoryEntries(), read.entries);
    ASSERT_TRUE(moduleReady(p));
    // The next backup is made to fail, so its entry is written at once and must land on top of the
    // two read back.
    m_h->simulator()->withUnit([](sim::UnitModel &u) { u.moduleResults[1] = 0x3F; });
    ASSERT_TRUE(run(p, CPMDlg::IDC_BACKUP));
    read = file();
    ASSERT_EQ(read.entries.size(), 3);
    // 0x3F is written as 63, and the OEM entry moves down to the second place.
    EXPECT_EQ(read.entries[0].result, QStringLiteral("63"));
    EXPECT_EQ(read.entries[1].action, QStringLiteral("2"));
}

// Each action with the module's failure code: a red entry, the failure said, the page usable.
TEST_F(PmApp, FailedActionsAreRedSaidAndWritten)
{
    struct Case {
        int button;
        int index;
        std::uint8_t code;
        const char *text;
    };
    // Each action's index into the module results matches its request index: 0 for restore, 1 for
    // backup, 2 for OEM Backup.
    const Case cases[] = {
        {CPMDlg::IDC_RESTORE, 0, 0x2F, "PM Restore has failed!"},
        {CPMDlg::IDC_BACKUP, 1, 0x3F, "PM Backup has failed!"},
        {CPMDlg::IDC_OEM_BACKUP, 2, 0x5F, "PM OEM Backup has failed!"},
    };
    // The level is raised before the page is made, so OEM Backup is offered from the first cycle
    // on.
    m_h->frame().Configuration()->SetUser(3);
    CPMDlg &p = page();
    ASSERT_TRUE(ready(p));
    // A copy of the module's page, compared after all three failures.
    const sim::Bytes module = m_h->simulator()->unit().pages.at(88);
    for (const Case &c : cases) {
        // One failure code per action. The earlier case's code is still in parameter 60, which is
        // why moduleReady comes next.
        m_h->simulator()->withUnit([&](sim::UnitModel &u) { u.moduleResults[c.index] = c.code; });
        ASSERT_TRUE(moduleReady(p)) << c.text;
        // Only OEM Backup asks for the number. It is queued again each round because answerOem
        // consumes it.
        m_oemNumbers = {QStringLiteral("90")};
        ASSERT_TRUE(run(p, c.button)) << c.text << m_h->boxes().join(u'\n').toStdString();
        EXPECT_EQ(m_h->boxes().back(), QString::fromLatin1(c.text));
        EXPECT_EQ(p.List()->GetItemText(0, CPMDlg::ColResult), QString::fromLatin1(c.text));
        EXPECT_EQ(p.List()->GetItemData(0), 0x0000FFu) << c.text;
        // The code is kept in decimal: 0x2F gives "47", 0x3F "63" and 0x5F "95".
        EXPECT_EQ(file().entries.front().result, QString::number(c.code));
        EXPECT_FALSE(m_h->frame().m_bNavLocked) << c.text;
    }
    EXPECT_EQ(m_h->simulator()->unit().pages.at(88), module) << "failed actions change nothing";
    // The failed restore asks the frame for no new start.
    EXPECT_EQ(m_h->loginDialog()->startups, 0);
    EXPECT_EQ(file().entries.size(), 3);
}

TEST_F(PmApp, ASuccessfulRestoreStartsTheUnitAnew)
{
    CPMDlg &p = page();
    ASSERT_TRUE(ready(p));
    const QString moduleIdent = ident(m_h->simulator()->unit().pages.at(88));
    // Taken before the restore, since the login dialog counts each start.
    const int startups = m_h->loginDialog()->startups;
    ASSERT_TRUE(run(p, CPMDlg::IDC_RESTORE)) << m_h->boxes().join(u'\n').toStdString() << m_h->logText().right(6000).toStdString();
    EXPECT_TRUE(m_h->boxes().contains(QStringLiteral("Would you like to proceed with PM Restore ?")));
    // A restore copies the module's identity onto the unit's page 86, the reverse of a backup.
    EXPECT_EQ(ident(m_h->simulator()->unit().pages.at(86)), moduleIdent);
    ASSERT_TRUE(m_h->waitFor([&] { return m_h->loginDialog()->startups == startups + 1; }));
    // The frame logs the login request the page sends; pm_dlg_test checks the same request's type
    // 4 in its message.
    EXPECT_TRUE(m_h->logContains(QStringLiteral("Caller=14, Typ=4")));
    EXPECT_EQ(file().entries.front().result, QStringLiteral("41"));
    EXPECT_FALSE(m_h->frame().m_bNavLocked);
}

// The OEM ASN dialog takes two digits from 70 to 99; Cancel sends nothing.
TEST_F(PmApp, TheOemDialogAcceptsOnlyItsNumbers)
{
    m_h->frame().Configuration()->SetUser(3);
    CPMDlg &p = page();
    ASSERT_TRUE(ready(p));
    ASSERT_TRUE(m_h->waitFor([&] { return p.Button(CPMDlg::IDC_OEM_BACKUP)->isEnabled(); }));
    // Four refusals in one dialog: letters, one digit, three digits, and 69 just below the range.
    // Once the queue is empty the dialog is cancelled.
    m_oemNumbers = {QStringLiteral("XX"), QStringLiteral("7"), QStringLiteral("100"), QStringLiteral("69")};
    ASSERT_TRUE(m_h->click(&p, CPMDlg::IDC_OEM_BACKUP));
    EXPECT_EQ(m_h->boxes().count(QStringLiteral("Enter integer value 70-99")), 4)
        << m_h->boxes().join(u'\n').toStdString() << m_h->logText().right(3000).toStdString();
    // Nothing reached the unit, no action runs, and the page logs that the OEM Backup was skipped.
    EXPECT_TRUE(m_h->simulator()->unit().state.actions.empty());
    EXPECT_FALSE(p.IsActionRunning());
    EXPECT_TRUE(m_h->logContains(QStringLiteral("NO, skip doing OEM Backup")));

    // Both ends of the range are accepted and sent as one byte of the same value. moduleReady
    // comes first because a finished action leaves its code in parameter 60.
    for (const std::uint8_t number : {70, 99}) {
        ASSERT_TRUE(moduleReady(p));
        m_oemNumbers = {QString::number(number)};
        ASSERT_TRUE(run(p, CPMDlg::IDC_OEM_BACKUP));
        EXPECT_EQ(m_h->simulator()->unit().state.actions.back().value, sim::Bytes{number});
        EXPECT_EQ(p.List()->GetItemText(0, CPMDlg::ColResult), QStringLiteral("PM OEM Backup was finished successfully."));
    }
}

// Damaged history files are refused with a text, never read past their end and never
// overwritten.
TEST_F(PmApp, DamagedHistoryFilesAreRefused)
{
    // Two entries, the newer first, in the file's own format as the page writes it.
    const QList<PmActionItem> entries = {
        {"1", "2026-12-14 10:00:00", "Qen78 SIM", "ASN", "1234567801", "---", "---", "2", "59", "first"},
        {"0", "2026-12-13 09:00:00", "Qen78 SIM", "ASN", "1234567801", "---", "---", "2", "47", "second"}};
    const QByteArray good = pm_history::Header({"Action"}) + pm_history::Body(entries, 100);
    // The second entry's line begins after the CR LF that ends the first. lastIndexOf finds that
    // CR LF followed by the entry's leading cells, and the +2 lands on the tab that starts the
    // second line.
    const qsizetype secondLine = good.lastIndexOf("\r\n\t0\t") + 2;
    struct Case {
        const char *name;
        QByteArray bytes;
        int kept;
    };
    // kept is how many entries before the damage the list still shows. Damage in the header or the
    // first entry keeps none, and damage in the second keeps the first. The oversized file is
    // refused as a whole and keeps nothing, though its good bytes come first.
    const Case cases[] = {
        {"cut in the header", good.left(12), 0},
        {"cut before the marker", good.left(good.indexOf('\x0b')), 0},
        {"cut in the first entry", good.left(good.indexOf("\t59\t")), 0},
        {"cut in the second entry", good.left(secondLine + 9), 1},
        {"last line feed missing", good.chopped(1), 1},
        {"a line with cells missing", good.left(secondLine) + "\t0\t2026\t47\r\n", 1},
        {"a result longer than a number", good.left(secondLine) + QByteArray("\t0\tx\t") + QByteArray(40, '9')
                                              + "\ta\tb\tc\td\te\t2\tf\t\r\n", 1},
        {"larger than any history", good + QByteArray(pm_history::MaxFileSize, 'x'), 0},
    };
    CPMDlg &p = page();
    ASSERT_TRUE(ready(p));
    const QString path = m_h->sandbox().workDir() + QStringLiteral("/damaged.pmh");
    CPMDlg::SetFileHook([&](const QString &) { return path; });
    // Every case is written over the same path and reopened through the chooser; each must give
    // exactly one box that names the history file.
    for (const Case &c : cases) {
        QFile out(path);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(c.bytes);
        out.close();
        const qsizetype boxes = m_h->boxes().size();
        ASSERT_TRUE(m_h->click(&p, CPMDlg::IDC_BROWSE)) << c.name;
        ASSERT_EQ(m_h->boxes().size(), boxes + 1) << c.name;
        EXPECT_TRUE(m_h->boxes().back().contains(QStringLiteral("history file"))) << c.name;
        EXPECT_EQ(p.List()->rowCount(), c.kept) << c.name;
    }
    // The last one stays chosen: an action does not overwrite it.
    ASSERT_TRUE(run(p, CPMDlg::IDC_BACKUP));
    // The oversized file is still the chosen one. The backup runs and is listed, but the page does
    // not write over the refused file, so its size stays that of the last case.
    EXPECT_TRUE(m_h->boxes().back().contains(QStringLiteral("was not written")));
    QFile in(path);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    EXPECT_EQ(in.size(), cases[std::size(cases) - 1].bytes.size());
}

// The backup page runs the program-module page as a dialog of its own.
TEST_F(PmApp, TheBackupPageOpensThePageAsADialog)
{
    // The backup page's "&PM" button opens the program-module page as a modal dialog; the button
    // must be shown and usable at the login's level.
    CDialogSheet *sheet = m_h->frame().DialogSheet();
    sheet->Sheet()->SetCurFocus(CPageBackupRestore::PageIndex);
    auto *backup = sheet->PageAs<CPageBackupRestore>(CPageBackupRestore::PageIndex);
    ASSERT_NE(backup, nullptr);
    CButt *pm = backup->Button(CPageBackupRestore::IDC_PM);
    ASSERT_FALSE(pm->isHidden());
    ASSERT_TRUE(pm->isEnabled());
    QString status;
    // Runs inside the modal call. The dialog is shown so its page starts its cycle, the status is
    // read once the page is ready, and rejecting ends the modal call that the click waits on.
    m_onModal = [&](CPMModalDlg &dialog) {
        dialog.show();
        CPMDlg &p = *dialog.Page();
        if (ready(p))
            status = p.Box(CPMDlg::IDC_STATUS)->text();
        dialog.reject();
        return IDCANCEL;
    };
    ASSERT_TRUE(m_h->click(backup, CPageBackupRestore::IDC_PM));
    // With the frame describing the state, the unit's text stands in its place; the page fixture
    // in pm_dlg_test turns descriptions off and sees "3".
    EXPECT_EQ(status, QStringLiteral("0x03")) << "the unit's text of the state";
}

// The frame's print command prints the page's sheet: the module's state on the first page, then
// the history under its caption, its last two columns widened for the paper.
TEST_F(PmApp, ThePagePrintsItsHistory)
{
    CPMDlg &p = page();
    ASSERT_TRUE(ready(p));
    ASSERT_TRUE(oneEntry(p));
    const QString status = p.Box(CPMDlg::IDC_STATUS)->text();
    ASSERT_FALSE(status.isEmpty());
    const QString pdf = printTo(QStringLiteral("pm.pdf"));
    // The frame's print command, not the page's button; the hook set by printTo catches its print
    // dialog.
    ASSERT_TRUE(m_h->click(&m_h->frame(), cmd::PrintPage));
    const reports_testing::PdfPages pages = reports_testing::PdfPages::Read(pdf);
    ASSERT_GE(pages.count, 1) << pages.error.toStdString();
    // The sheet is printed in landscape, and the texts must come in this order on the first page.
    EXPECT_TRUE(pages.landscape(0));
    EXPECT_TRUE(pages.inOrder(0, {QStringLiteral("Status Dev.:"), status,
                                  QStringLiteral("History of actions:"), QStringLiteral("Action"),
                                  QStringLiteral("Backup"), QStringLiteral("Boiler room 2")}))
        << pages.texts[0].toStdString();
    // The widths are read after printing: 45 and 230 are the values the last two columns get for
    // the paper.
    EXPECT_EQ(p.List()->columnWidth(CPMDlg::ColUser), 45);
    EXPECT_EQ(p.List()->columnWidth(CPMDlg::ColDescription), 230);
}

// The page's own buttons: "Print" prints the sheet under "PM Action History" with the unit's
// ASN in its head; "Print Preview" takes the main window's place until it is closed, and
// printing from it gives the sheet under the page's caption.
TEST_F(PmApp, ThePagesOwnButtonsPrintAndPreviewItsHistory)
{
    CPMDlg &p = page();
    ASSERT_TRUE(ready(p));
    ASSERT_TRUE(oneEntry(p));
    const QString asn = p.Box(CPMDlg::IDC_ASN)->text();
    // Printing must leave the working folder as it found it; the check follows the print.
    const QString folder = QDir::currentPath();

    const QString printed = printTo(QStringLiteral("print.pdf"));
    // The page's own Print button. The PDF is read right after the click, so printing has ended by
    // the time the click returns.
    p.Button(CPMDlg::IDC_PRINT)->click();
    EXPECT_TRUE(m_h->logContains(QStringLiteral("Printing PM sheet")));
    reports_testing::PdfPages pages = reports_testing::PdfPages::Read(printed);
    ASSERT_GE(pages.count, 1) << pages.error.toStdString();
    EXPECT_TRUE(pages.landscape(0));
    // The ASN is the unit's name, padded with blanks that a printed line does not keep.
    EXPECT_TRUE(pages.inOrder(0, {QStringLiteral("PM Action History"), asn.trimmed(), QStringLiteral("Status Dev.:"),
                                  QStringLiteral("History of actions:"), QStringLiteral("Boiler room 2")}))
        << pages.texts[0].toStdString();
    EXPECT_EQ(QDir::currentPath(), folder);

    ASSERT_TRUE(m_h->frame().isVisible());
    const QString previewed = m_h->sandbox().root() + QStringLiteral("/preview.pdf");
    bool frameHidden = false;
    bool flagged = false;
    QString title;
    bool landscape = false;
    // The hook runs while the preview is open. It records the state at that moment: whether the
    // frame is hidden, the page's preview flag, the title, and whether the first paper is wider
    // than tall. It then sends printing to preview.pdf and clicks the preview's own Print button,
    // found by its object name, which is the button id written as a number.
    CPrintView::SetPreviewHook([&](CPrintPreview &preview) {
        frameHidden = !m_h->frame().isVisible();
        flagged = p.IsPreviewOpen();
        title = preview.windowTitle();
        landscape = !preview.Pages().empty() && preview.Pages()[0].paper.width() > preview.Pages()[0].paper.height();
        printTo(QStringLiteral("preview.pdf"));
        if (auto *print = preview.findChild<QPushButton *>(QString::number(CPrintPreview::IDC_PRINT)))
            print->click();
    });
    // The click returns after the preview has closed; only then are the recorded values checked.
    p.Button(CPMDlg::IDC_PREVIEW)->click();
    EXPECT_TRUE(frameHidden);
    EXPECT_TRUE(flagged);
    EXPECT_EQ(title, QStringLiteral("Torva Print Preview"));
    EXPECT_TRUE(landscape);
    EXPECT_FALSE(p.IsPreviewOpen()) << "the preview has gone";
    EXPECT_TRUE(m_h->frame().isVisible());
    pages = reports_testing::PdfPages::Read(previewed);
    ASSERT_GE(pages.count, 1) << pages.error.toStdString();
    // Printed from the preview, the sheet is headed by the page's caption instead of "PM Action
    // History".
    EXPECT_TRUE(pages.inOrder(0, {QStringLiteral("PM Backup / Restore"), asn, QStringLiteral("Boiler room 2")}))
        << pages.texts[0].toStdString();
}

// Run from the backup page, the page prints its own history, not the page host's.
TEST_F(PmApp, ThePageRunAsADialogPrintsItsOwnHistory)
{
    // A history that only the dialog's page will read, with a description found nowhere else.
    const QString other = m_h->sandbox().workDir() + QStringLiteral("/other.pmh");
    {
        QFile out(other);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(pm_history::Header({"Action"})
                  + pm_history::Body({{"1", "2026-12-14 10:00:00", "ASN", "ASN", "1234567801", "---", "---", "2", "59",
                                       "Only in the dialog"}},
                                     100));
    }
    CDialogSheet *sheet = m_h->frame().DialogSheet();
    sheet->Sheet()->SetCurFocus(CPageBackupRestore::PageIndex);
    auto *backup = sheet->PageAs<CPageBackupRestore>(CPageBackupRestore::PageIndex);
    ASSERT_NE(backup, nullptr);
    const QString pdf = printTo(QStringLiteral("dialog.pdf"));
    // The dialog's page is pointed at the other file and printed; the PDF must show that entry,
    // not one from the page in the sheet.
    m_onModal = [&](CPMModalDlg &dialog) {
        dialog.show();
        CPMDlg &p = *dialog.Page();
        if (ready(p)) {
            CPMDlg::SetFileHook([&](const QString &) { return other; });
            p.Button(CPMDlg::IDC_BROWSE)->click();
            p.Button(CPMDlg::IDC_PRINT)->click();
        }
        dialog.reject();
        return IDCANCEL;
    };
    ASSERT_TRUE(m_h->click(backup, CPageBackupRestore::IDC_PM));
    const reports_testing::PdfPages pages = reports_testing::PdfPages::Read(pdf);
    ASSERT_GE(pages.count, 1) << pages.error.toStdString();
    EXPECT_TRUE(pages.inOrder(0, {QStringLiteral("PM Action History"), QStringLiteral("Only in the dialog")}))
        << pages.texts[0].toStdString();
}

} // namespace
