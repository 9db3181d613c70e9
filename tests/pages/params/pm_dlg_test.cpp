// The program-module page on its own: the module's state read and shown, the action buttons'
// rules, the actions with what follows their end, the history list and file, and the OEM ASN
// dialog. The device object, the frame and message boxes are doubles.
#include "tests/pages/params/backup_page_fixture.h"

#include "pages/params/pm_dlg.h"
#include "ui/list_ctrl_cb.h"
#include "pages/params/pm_history_file.h"
#include "pages/params/pm_module.h"
#include "pages/params/pm_oem_dlg.h"
#include "tests/common/wait.h"

#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>

namespace {

using namespace backup_testing;

// Builds a 58-byte module page at the offsets ParsePage reads, without the two-byte reply prefix:
// identity in bytes 4 to 8, version in bytes 10 and 11, ASN from byte 17. replace overwrites as
// many zero bytes as the ASN has, so the page stays 58 bytes for any ASN up to 41 bytes.
QByteArray modulePage(std::array<std::uint8_t, 5> ident, std::array<std::uint8_t, 2> version, const QByteArray &asn)
{
    QByteArray page(58, '\0');
    for (int i = 0; i < 5; ++i)
        page[4 + i] = static_cast<char>(ident[static_cast<std::size_t>(i)]);
    page[10] = static_cast<char>(version[0]);
    page[11] = static_cast<char>(version[1]);
    page.replace(17, asn.size(), asn);
    return page;
}

TEST(PmModule, PagesGiveIdentityVersionAndAsn)
{
    // Each identity byte gives two decimal digits and 255 gives "--", so {12, 34, 5, 78, 255}
    // reads "12340578--". The version bytes {1, 5} read "01.05", and the ASN keeps its trailing
    // blanks here.
    const pm_module::Page page = pm_module::ParsePage(modulePage({12, 34, 5, 78, 255}, {1, 5}, "ASN-GG-PM-0815  "));
    EXPECT_EQ(page.ident, QStringLiteral("12340578--"));
    EXPECT_EQ(page.version, QStringLiteral("01.05"));
    EXPECT_EQ(page.asn, QStringLiteral("ASN-GG-PM-0815  "));
    // A 9 in the last place gives "09"; only the 255 above turned into dashes.
    EXPECT_EQ(pm_module::ParsePage(modulePage({1, 2, 3, 4, 9}, {2, 0}, {})).ident, QStringLiteral("0102030409"));
    // The shortest page the unit sends holds identity and version, and only part of an ASN.
    const pm_module::Page shortPage = pm_module::ParsePage(modulePage({1, 2, 3, 4, 5}, {2, 1}, "ASN").left(19));
    EXPECT_EQ(shortPage.version, QStringLiteral("02.01"));
    EXPECT_EQ(shortPage.asn, QStringLiteral("AS"));
    // Six bytes end inside the identity, which then reads as empty.
    EXPECT_EQ(pm_module::ParsePage(QByteArray(6, '\1')).ident, QString());
}

TEST(PmModule, ActionsFollowUserLevelAndModuleState)
{
    struct Case {
        int level;
        int status;
        bool restore, backup, oem;
    };
    // Each row is level and module state, then restore, backup and OEM Backup. Level 3 with state
    // 7 offers only OEM Backup, and with state 6 restore and OEM Backup but not backup. Level 4
    // with state 3 offers all three, while level 0, or no state yet (-1), offers none.
    const Case cases[] = {
        {2, 3, true, true, false},   {3, 7, false, false, true}, {5, 8, false, false, false},
        {3, 2, true, true, false},   {3, 6, true, false, true},  {0, 3, false, false, false},
        {4, 3, true, true, true},    {2, -1, false, false, false},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(pm_module::IsActionEnabled(pm_module::Restore, c.level, c.status), c.restore) << c.level << "/" << c.status;
        EXPECT_EQ(pm_module::IsActionEnabled(pm_module::Backup, c.level, c.status), c.backup) << c.level << "/" << c.status;
        EXPECT_EQ(pm_module::IsActionEnabled(pm_module::OemBackup, c.level, c.status), c.oem) << c.level << "/" << c.status;
    }
}

TEST(PmModule, OemNumbersAreTwoDigitsFromSeventyToNinetyNine)
{
    // An accepted number comes back as its integer value.
    for (const char *good : {"70", "85", "99"})
        EXPECT_EQ(pm_module::ParseOemNumber(QString::fromLatin1(good)), QString::fromLatin1(good).toInt()) << good;
    // Refused are numbers below or above the range, too few or too many digits, a leading zero, a
    // blank, a sign, a letter and the empty text.
    for (const char *bad : {"69", "7", "XX", "", "085", "8x", " 85", "100", "+9", "\xd9\xa8\xd9\xa5"})
        EXPECT_FALSE(pm_module::ParseOemNumber(QString::fromUtf8(bad)).has_value()) << bad;
}

TEST(PmModule, ErrorTextsLoseTheirNumber)
{
    // The text up to the colon, and the blank after it, is dropped.
    EXPECT_EQ(pm_module::WithoutErrorNumber(QStringLiteral("Error2225: PM Backup has failed!")),
              QStringLiteral("PM Backup has failed!"));
    // Without a colon the first character is still dropped: "XNo colon" gives "No colon".
    EXPECT_EQ(pm_module::WithoutErrorNumber(QStringLiteral("XNo colon")), QStringLiteral("No colon"));
}

// The OEM ASN dialog splits the unit's ASN around the number box.
TEST(PmOemDialog, ShowsTheAsnAroundTheNumber)
{
    struct Case {
        const char *asn;
        const char *head, *number, *tail;
    };
    // The head is the ASN's first seven characters and the tail its last four, and the number box
    // starts at "XX" for any ASN that is not empty. "ABCDEFGHIJKLM" gives "ABCDEFG" and "JKLM".
    // The five-character "ABCDE" gives the head "ABCDE" and the overlapping tail "BCDE". An empty
    // ASN leaves all three boxes empty, the number box included.
    const Case cases[] = {{"ABCDEFGHIJKLM", "ABCDEFG", "XX", "JKLM"}, {"ABCDE", "ABCDE", "XX", "BCDE"}, {"", "", "", ""}};
    for (const Case &c : cases) {
        CPmOemDlg dialog(QString::fromLatin1(c.asn), QStringLiteral("1234567001"));
        EXPECT_EQ(dialog.Box(CPmOemDlg::IDC_ASN_HEAD)->text(), QString::fromLatin1(c.head)) << c.asn;
        EXPECT_EQ(dialog.Box(CPmOemDlg::IDC_OEM_NUMBER)->text(), QString::fromLatin1(c.number)) << c.asn;
        EXPECT_EQ(dialog.Box(CPmOemDlg::IDC_ASN_TAIL)->text(), QString::fromLatin1(c.tail)) << c.asn;
        EXPECT_EQ(dialog.Box(CPmOemDlg::IDC_IDENT)->text(), QStringLiteral("1234567001"));
    }
}

// A device object with a program module: it records the actions and the page poll.
class PmDevice : public BackupDevice {
public:
    // Each request as the page passed it, in order.
    std::vector<CParamData> actions;
    // What StartPMAction answers; false makes the device refuse the start.
    bool actionAnswer = true;
    int pollStarts = 0;
    int pollStops = 0;
    // Period of the last StartPmUpdate, in milliseconds.
    std::int32_t pollPeriod = 0;
    // The device number the page checks before an action; "0x0100" is refused as too old in the
    // refusal cases.
    CStringB number = "0x0101";

    int GetAutomatNumber(CStringB *out) override
    {
        *out = number;
        // 0 reports success; the number comes back through the out pointer.
        return 0;
    }
    bool StartPMAction(Window, MessageId, CParamData &action) override
    {
        // A copy is kept, so later checks see the request as it was sent.
        actions.push_back(action);
        return actionAnswer;
    }
    bool StartPmUpdate(Window, std::int32_t periodMs) override
    {
        ++pollStarts;
        pollPeriod = periodMs;
        return true;
    }
    void StopPmUpdate() override { ++pollStops; }
};

class PmDlgTest : public BackupPageTest {
protected:
    // The page is told that a Qen78-family device sits on the frame and sends its messages to the
    // fixture's main window. Descriptions are off, so the state shows as its number. Only
    // parameters 60, 101 and 119 are described, 60 as type 0 and the two ASNs as type 11, each
    // with the range 0 to 255. The page reads only parameters the frame describes.
    PmDlgTest()
    {
        m_pm.m_Ident.cAutomatType = device_state::FamilyQen78;
        m_pm.m_pMainFrame = m_main.handle();
        SetFrameAutomat(&m_pm);
        m_frame.describes = false;
        for (const auto &[number, type] : {std::pair{60, 0}, std::pair{101, 11}, std::pair{119, 11}}) {
            CParamInfo info;
            info.nParNr = number;
            info.cType = static_cast<std::uint8_t>(type);
            info.SetMin(0);
            info.SetMax(255);
            m_frame.infos[number] = info;
        }
        // The history file sits in the test's temporary folder.
        m_config.SetLastHistFile(m_dir.filePath(QStringLiteral("hist/pm.pmh")));
    }
    ~PmDlgTest() override
    {
        // The page goes before the static file hook is cleared, so the hook outlives it.
        m_dlg.reset();
        CPMDlg::SetFileHook({});
    }

    CPMDlg &dlg()
    {
        // Made on first use, so each test can set up the frame double, the device and the
        // configuration before the page reads them.
        if (!m_dlg) {
            m_dlg = std::make_unique<CPMDlg>(nullptr, platform::WindowHandle::None, m_frame);
            m_dlg->resize(1000, 700);
        }
        return *m_dlg;
    }

    void value(int number, const QByteArray &bytes, platform::MessageId id = WM_PARAMVALUE)
    {
        // The value is sent as the device sends one: with its inverse filled in by MakeInverse and
        // owned by the message. The id lets a test send WM_ACTIONCOMPLETED with a module result
        // code instead of a plain read reply.
        auto data = std::make_unique<CParamData>();
        data->nParNr = number;
        data->sValue = bytes;
        data->MakeInverse();
        platform::sendMessage(dlg().handle(), id, 0, 0, platform::Payload::owned(std::move(data)));
    }
    void page(int number, const QByteArray &bytes)
    {
        // The page number travels in lParam. The bytes are borrowed, so they must stay alive while
        // the message is handled.
        platform::sendMessage(dlg().handle(), WM_PMPAGE, 0, number, platform::Payload::borrowed(&bytes));
    }
    // Runs one refresh cycle: the page asks for each value, the test answers.
    void answerCycle(std::uint8_t status)
    {
        // Answers in the order the page asks: the state, the unit's ASN, then the module's ASN.
        value(60, QByteArray(1, static_cast<char>(status)));
        value(101, "Unit ASN 1234567");
        value(119, "ASN-OLD");
    }
    bool enabled(int id) { return dlg().Button(id)->isEnabled(); }
    std::size_t received(platform::MessageId id) const
    {
        // Counts the messages of one kind that the fixture's main window has received.
        return static_cast<std::size_t>(std::count_if(m_main.received.begin(), m_main.received.end(),
                                                       [&](const auto &m) { return m.id == id; }));
    }
    // Lets posted steps run.
    void settle()
    {
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    }
    // An action started by its button, confirmed, running.
    void startBackup()
    {
        // State 3 offers backup at the default level, and Yes answers the confirmation box, so the
        // click sends the request.
        answerCycle(3);
        m_host.answer = IDYES;
        dlg().Button(CPMDlg::IDC_BACKUP)->click();
    }

    // Declared before m_dlg, so the page is destroyed first even without the explicit reset.
    PmDevice m_pm;
    std::unique_ptr<CPMDlg> m_dlg;
};

TEST_F(PmDlgTest, TheCycleReadsTheModuleParametersOneAfterTheOtherAndShowsThem)
{
    // Showing the page starts a cycle with a read of parameter 60 at index 0; each reply starts
    // the next read.
    dlg().OnShowWindow(true);
    // 120 is unknown to this unit: only the three it describes are read.
    ASSERT_EQ(m_frame.reads.size(), 1u);
    EXPECT_EQ(m_frame.reads[0], std::make_pair(60, 0));
    value(60, QByteArray(1, '\3'));
    value(101, "Unit ASN 1234567");
    // The reply to 60 starts the read of 101, and the reply to 101 starts the read of 119.
    EXPECT_EQ(m_frame.reads, (std::vector<std::pair<int, int>>{{60, 0}, {101, 0}, {119, 0}}));
    value(119, "ASN-OLD");
    EXPECT_EQ(m_frame.reads.size(), 3u) << "the next cycle waits for its tick";
    // With descriptions off, the state shows as the bare number.
    EXPECT_EQ(dlg().Box(CPMDlg::IDC_STATUS)->text(), QStringLiteral("3"));
    EXPECT_EQ(dlg().Box(CPMDlg::IDC_ASN)->text(), QStringLiteral("Unit ASN 1234567"));
    EXPECT_EQ(dlg().PmDeviceAsn(), QStringLiteral("ASN-OLD"));
    EXPECT_TRUE(dlg().IsRefreshTimerRunning());
    EXPECT_GE(m_pm.pollStarts, 1);
    // The page poll runs at the configured refresh period.
    EXPECT_EQ(m_pm.pollPeriod, m_config.GetPMStatusRefreshPeriod());

    // Page 86 is the unit's view. It fills the identity and version boxes, and the module ASN it
    // carries loses its trailing blanks.
    page(86, modulePage({12, 34, 56, 78, 255}, {2, 1}, "ASN-GG-PM-0815  "));
    EXPECT_EQ(dlg().Box(CPMDlg::IDC_IDENT)->text(), QStringLiteral("12345678--"));
    EXPECT_EQ(dlg().Box(CPMDlg::IDC_VERSION)->text(), QStringLiteral("02.01"));
    EXPECT_EQ(dlg().GgModuleAsn(), QStringLiteral("ASN-GG-PM-0815"));
    // Page 88 is the module's own: {12, 34, 56, 70, 1} becomes PmIdent "1234567001" and leaves the
    // boxes alone.
    page(88, modulePage({12, 34, 56, 70, 1}, {2, 0}, "ASN-PM-4711"));
    EXPECT_EQ(dlg().PmIdent(), QStringLiteral("1234567001"));
    EXPECT_EQ(dlg().Box(CPMDlg::IDC_IDENT)->text(), QStringLiteral("12345678--")) << "page 88 is not the unit's view";
}

// At the page's size in the smallest main window the history columns share the list's width,
// and none is narrower than its title: a list wider than that scrolls instead.
TEST_F(PmDlgTest, EveryHistoryColumnShowsItsWholeTitleAtTheSmallestSize)
{
    for (const QSize size : {QSize(880, 590), QSize(1000, 700)}) {
        dlg().resize(size);
        dlg().show();
        QCoreApplication::processEvents();
        const CListCtrlCB &history = *dlg().List();
        ASSERT_EQ(history.columnCount(), CPMDlg::ColumnCount);
        for (int c = 0; c < history.columnCount(); ++c) {
            const QString title = history.horizontalHeaderItem(c)->text().trimmed();
            EXPECT_FALSE(title.isEmpty()) << "column " << c;
            // sectionSizeHint is the width the header needs for its title, so no column may be
            // narrower than that.
            EXPECT_GE(history.columnWidth(c), history.horizontalHeader()->sectionSizeHint(c))
                << title.toStdString() << " at " << size.width();
        }
    }
}

TEST_F(PmDlgTest, AValueOfAnotherParameterOnlyMovesTheCycleOn)
{
    dlg().OnShowWindow(true);
    // 61 is not among the parameters asked for. The page logs it, asks for 101 next and sets no
    // state.
    value(61, QByteArray(1, '\7'));
    EXPECT_TRUE(logged(QStringLiteral("Parameter not found in array.")));
    EXPECT_EQ(m_frame.reads.back(), std::make_pair(101, 0));
    EXPECT_EQ(dlg().PMStatus(), -1);
}

TEST_F(PmDlgTest, AReadThatCannotStartIsPassedOver)
{
    // Every read fails to start, so the page tries all three in turn and leaves nothing queued.
    m_frame.readsStart = false;
    dlg().OnShowWindow(true);
    EXPECT_EQ(m_frame.reads.size(), 3u);
    EXPECT_TRUE(dlg().ReadQueue().empty());
    // Nothing outstanding: hiding ends at once.
    EXPECT_TRUE(dlg().OnStartStopRefresh(false));
}

TEST_F(PmDlgTest, ButtonsFollowLevelAndStatus)
{
    dlg().OnShowWindow(true);
    // Before any state arrives PMStatus is -1, which offers nothing.
    for (int id : {CPMDlg::IDC_RESTORE, CPMDlg::IDC_BACKUP, CPMDlg::IDC_OEM_BACKUP})
        EXPECT_FALSE(enabled(id)) << "before the first status";
    value(60, QByteArray(1, '\3'));
    EXPECT_TRUE(enabled(CPMDlg::IDC_RESTORE));
    EXPECT_TRUE(enabled(CPMDlg::IDC_BACKUP));
    EXPECT_FALSE(enabled(CPMDlg::IDC_OEM_BACKUP));
    // At level 3 with state 7 only OEM Backup is offered, as in the rules table.
    m_config.SetUser(3);
    value(60, QByteArray(1, '\7'));
    EXPECT_FALSE(enabled(CPMDlg::IDC_RESTORE));
    EXPECT_FALSE(enabled(CPMDlg::IDC_BACKUP));
    EXPECT_TRUE(enabled(CPMDlg::IDC_OEM_BACKUP));
}

TEST_F(PmDlgTest, HidingWaitsForTheOutstandingReplyThenStopsThePagePoll)
{
    dlg().OnShowWindow(true);
    // The page is hidden while the read of 60 is out. The timer stops, "Closing..." is shown, and
    // the page poll stays on until the reply comes.
    dlg().OnShowWindow(false);
    EXPECT_FALSE(dlg().IsRefreshTimerRunning());
    EXPECT_EQ(m_frame.waitText, QStringLiteral("Closing..."));
    EXPECT_EQ(m_pm.pollStops, 0);
    // The late reply ends the wait and starts no further read. The poll is stopped in a later
    // step, hence the wait for it.
    value(60, QByteArray(1, '\3'));
    EXPECT_EQ(m_frame.reads.size(), 1u) << "a hidden page asks for nothing more";
    ASSERT_TRUE(testing_support::processEventsUntil([&] { return m_pm.pollStops == 1; }));
    EXPECT_FALSE(m_frame.waitShown);

    // Between cycles hiding only stops the timer; the unit's page poll goes on.
    dlg().OnShowWindow(true);
    // answerCycle leaves no read outstanding, so hiding here needs no wait text.
    answerCycle(3);
    m_pm.pollStops = 0;
    dlg().OnShowWindow(false);
    EXPECT_FALSE(m_frame.waitShown);
    // A quarter second of events shows that no delayed stop follows either.
    testing_support::processEventsUntil([] { return false; }, std::chrono::milliseconds(250));
    EXPECT_EQ(m_pm.pollStops, 0);
}

TEST_F(PmDlgTest, AReplyThatNeverComesDoesNotKeepTheClosingTextUp)
{
    // No reply is ever sent. Within ten seconds the page stops the poll on its own and takes the
    // wait text down.
    dlg().OnShowWindow(true);
    dlg().OnShowWindow(false);
    ASSERT_TRUE(testing_support::processEventsUntil([&] { return m_pm.pollStops == 1; }, std::chrono::seconds(10)));
    EXPECT_FALSE(m_frame.waitShown);
}

TEST_F(PmDlgTest, ABackupRequestsParameterSixtyIndexOneAndHoldsThePage)
{
    dlg().OnShowWindow(true);
    startBackup();
    ASSERT_EQ(m_host.boxes.size(), 1u);
    EXPECT_EQ(m_host.boxes[0].text, QStringLiteral("Would you like to proceed with PM Backup ?"));
    ASSERT_EQ(m_pm.actions.size(), 1u);
    const CParamData &request = m_pm.actions[0];
    EXPECT_EQ(request.nParNr, 60);
    // Index 1 is the backup; restore uses 0 and OEM Backup 2.
    EXPECT_EQ(request.nParIdx, 1);
    EXPECT_EQ(request.sValue, QByteArray(1, '\1'));
    // The value goes with its inverse, and the index with its bitwise complement, ~1 being -2.
    EXPECT_TRUE(IsInverse(request.sValue, request.sValueInv));
    EXPECT_EQ(request.nParIdxInv, ~1);
    EXPECT_TRUE(dlg().IsActionRunning());
    EXPECT_EQ(m_frame.waitText, QStringLiteral("Backup action was initiated."));
    // The frame locks navigation on this page while the action runs, and every button is off,
    // Close included.
    EXPECT_EQ(m_frame.locks.back(), std::make_pair(true, CPMDlg::PageIndex));
    for (int id : {CPMDlg::IDC_RESTORE, CPMDlg::IDC_BACKUP, CPMDlg::IDC_OEM_BACKUP, CPMDlg::IDC_BROWSE,
                   CPMDlg::IDC_PRINT, CPMDlg::IDC_PREVIEW, CPMDlg::IDC_CLOSE})
        EXPECT_FALSE(enabled(id)) << id;
    // The refresh rests while the action runs.
    const std::size_t reads = m_frame.reads.size();
    // A timer tick during the action reads nothing.
    dlg().OnTimer();
    EXPECT_EQ(m_frame.reads.size(), reads);
}

TEST_F(PmDlgTest, ASuccessfulBackupReadsTheModuleAgainThenWritesAWhiteEntry)
{
    dlg().OnShowWindow(true);
    page(86, modulePage({12, 34, 56, 78, 255}, {2, 1}, "ASN-GG-PM-0815"));
    // A description with angle brackets and a line break, to see how the file stores them.
    dlg().DescriptionBox()->setPlainText(QStringLiteral("before <swap>\nsecond line"));
    startBackup();
    const std::size_t reads = m_frame.reads.size();
    // BackupDone is the action's result. The page shows the update text and reads the module
    // again, starting at 101 and not at 60.
    value(60, QByteArray(1, char(pm_module::BackupDone)), WM_ACTIONCOMPLETED);
    EXPECT_EQ(m_frame.waitText, QStringLiteral("Updating status information."));
    settle();
    ASSERT_EQ(m_frame.reads.size(), reads + 1);
    EXPECT_EQ(m_frame.reads.back(), std::make_pair(101, 0));
    value(101, "Unit ASN 1234567");
    settle();
    EXPECT_EQ(m_frame.reads.back(), std::make_pair(119, 0));
    value(119, "ASN-OLD");
    // Page 86 does not end the wait; the module's page 88 does.
    page(86, modulePage({12, 34, 56, 78, 255}, {2, 1}, "ASN-GG-PM-0815"));
    settle();
    EXPECT_TRUE(dlg().IsActionRunning());
    page(88, modulePage({12, 34, 56, 78, 255}, {2, 1}, "ASN-GG-PM-0815"));
    settle();
    // Page 88 arriving after 119 ends the action and writes the entry.
    EXPECT_FALSE(dlg().IsActionRunning());
    ASSERT_EQ(dlg().List()->rowCount(), 1);
    EXPECT_EQ(dlg().List()->GetItemText(0, CPMDlg::ColAction), QStringLiteral("Backup"));
    EXPECT_EQ(dlg().List()->GetItemText(0, CPMDlg::ColResult), QStringLiteral("PM Backup was finished successfully."));
    // "SO" is the default level's name, and a plain backup writes "---" in the module's ASN
    // column.
    EXPECT_EQ(dlg().List()->GetItemText(0, CPMDlg::ColUser), QStringLiteral("SO"));
    EXPECT_EQ(dlg().List()->GetItemText(0, CPMDlg::ColPmAsnGg), QStringLiteral("---"));
    // White, for a sound entry.
    EXPECT_EQ(dlg().List()->GetItemData(0), 0xFFFFFFu);
    EXPECT_FALSE(m_frame.waitShown);
    EXPECT_EQ(m_frame.locks.back(), std::make_pair(false, 0));
    // The refresh goes on at once; the module's state decides the buttons again.
    EXPECT_EQ(m_frame.reads.back(), std::make_pair(60, 0));
    EXPECT_FALSE(enabled(CPMDlg::IDC_BACKUP)) << "parameter 60 still reads the result code";
    value(60, QByteArray(1, '\3'));
    EXPECT_TRUE(enabled(CPMDlg::IDC_BACKUP));
    // The file holds the entry; reading it gives the same texts.
    const pm_history::ReadResult read = pm_history::Read(dlg().HistoryFileName(), 100);
    ASSERT_TRUE(read.ok()) << read.error.toStdString();
    ASSERT_EQ(read.entries.size(), 1);
    EXPECT_EQ(read.entries[0], dlg().HistoryEntries()[0]);
    EXPECT_EQ(read.entries[0].description, QStringLiteral("before <swap>\nsecond line"));
    QFile file(dlg().HistoryFileName());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // In the file "<" becomes "&lt", ">" "&gt" and the line break "&#x0a", with no semicolons;
    // reading turns them back, as the description check shows.
    EXPECT_TRUE(file.readAll().contains("\tbefore &ltswap&gt&#x0asecond line\t\r\n"));
    // The unit's ASN is parameter 101 as read after the action, and the identity is the one page
    // 86 gave.
    EXPECT_EQ(read.entries[0].ggAsnGg, QStringLiteral("Unit ASN 1234567"));
    EXPECT_EQ(read.entries[0].ggIdentPm, QStringLiteral("12345678--"));
    EXPECT_EQ(read.entries[0].result, QStringLiteral("59"));
    // The written file becomes the configured last history file.
    EXPECT_EQ(m_config.GetLastHistFile(), dlg().HistoryFileName());
}

TEST_F(PmDlgTest, AFailedBackupWritesARedEntryAtOnceAndSaysSo)
{
    dlg().OnShowWindow(true);
    startBackup();
    m_host.boxes.clear();
    // A failure needs no second reading: the red entry and the box come at once.
    value(60, QByteArray(1, char(pm_module::BackupFailed)), WM_ACTIONCOMPLETED);
    settle();
    EXPECT_FALSE(dlg().IsActionRunning());
    ASSERT_EQ(m_host.boxes.size(), 1u);
    EXPECT_EQ(m_host.boxes[0].text, QStringLiteral("PM Backup has failed!"));
    ASSERT_EQ(dlg().List()->rowCount(), 1);
    EXPECT_EQ(dlg().List()->GetItemData(0), 0x0000FFu);
    EXPECT_EQ(m_frame.locks.back(), std::make_pair(false, 0));
    // The failure code stays as the module's state.
    EXPECT_EQ(dlg().PMStatus(), pm_module::BackupFailed);
}

TEST_F(PmDlgTest, ACodeOutsideTheTableIsAGeneralError)
{
    dlg().OnShowWindow(true);
    startBackup();
    m_host.boxes.clear();
    // 42 has no text of its own. The general error text carries the number, and the list shows the
    // same text.
    value(60, QByteArray(1, char(42)), WM_ACTIONCOMPLETED);
    settle();
    ASSERT_EQ(m_host.boxes.size(), 1u);
    EXPECT_EQ(m_host.boxes[0].text, QStringLiteral("General error <Err=42> during PM action!"));
    EXPECT_EQ(dlg().List()->GetItemText(0, CPMDlg::ColResult), m_host.boxes[0].text);
}

TEST_F(PmDlgTest, RedRowsStayWithTheirEntriesWhenOneIsPutOnTop)
{
    dlg().OnShowWindow(true);
    // A failed backup first, then a successful one; each new entry goes on top.
    for (const int code : {pm_module::BackupFailed, pm_module::BackupDone}) {
        startBackup();
        value(60, QByteArray(1, char(code)), WM_ACTIONCOMPLETED);
        settle();
        if (code == pm_module::BackupDone) {
            value(101, "Unit ASN 1234567");
            settle();
            value(119, "ASN-OLD");
            page(88, modulePage({1, 2, 3, 4, 5}, {2, 1}, "X"));
            settle();
        }
        ASSERT_FALSE(dlg().IsActionRunning());
    }
    ASSERT_EQ(dlg().List()->rowCount(), 2);
    // The colours travel with their entries. The older, failed entry is now row 1 and still red,
    // and the new sound one is not.
    EXPECT_EQ(dlg().List()->GetItemData(0), 0xFFFFFFu);
    EXPECT_EQ(dlg().List()->GetItemData(1), 0x0000FFu);
    EXPECT_EQ(dlg().List()->CellColors(1, 0).background, QColor(255, 0, 0));
    EXPECT_NE(dlg().List()->CellColors(0, 0).background, QColor(255, 0, 0));
}

// The page refuses what the buttons would not offer, however it is asked.
TEST_F(PmDlgTest, ActionsOutsideTheRulesAreRefused)
{
    struct Case {
        const char *name;
        std::function<void()> setUp;
        int action;
        const char *box;
    };
    // Each case breaks one rule after a normal cycle with state 3: a running trend, a busy device
    // link, the default level for OEM Backup, a device number below 0x0101, or state 8 ('\10' is
    // octal) for a restore.
    const Case cases[] = {
        {"trend running", [this] { m_frame.trendRunning = true; }, pm_module::Backup, "Trending is running."},
        {"device held", [this] { m_frame.linkActivity = true; }, pm_module::Backup,
         "Can not execute this command."},
        {"level too low for OEM", [] {}, pm_module::OemBackup, "Can not execute this command."},
        {"device number too old", [this] { m_pm.number = "0x0100"; }, pm_module::Restore,
         "Can not execute this command."},
        {"module state", [this] { value(60, QByteArray(1, '\10')); }, pm_module::Restore,
         "Can not execute this command."},
    };
    for (const Case &c : cases) {
        // The page and the frame double are rebuilt for each case, so one case's set-up does not
        // carry into the next.
        m_dlg.reset();
        m_frame = PageFrameDouble();
        m_frame.describes = false;
        m_pm.number = "0x0101";
        m_pm.actions.clear();
        for (const auto &[number, type] : {std::pair{60, 0}, std::pair{101, 11}, std::pair{119, 11}}) {
            CParamInfo info;
            info.nParNr = number;
            info.cType = static_cast<std::uint8_t>(type);
            info.SetMin(0);
            info.SetMax(255);
            m_frame.infos[number] = info;
        }
        dlg().OnShowWindow(true);
        answerCycle(3);
        c.setUp();
        m_host.boxes.clear();
        m_host.answer = IDYES;
        // The handlers are called directly, past the disabled buttons, so the page's own checks
        // must do the refusing.
        if (c.action == pm_module::Restore)
            dlg().OnBnClickedBtnRestore();
        else if (c.action == pm_module::Backup)
            dlg().OnBnClickedBtnBackup();
        else
            dlg().OnBnClickedBtnOemb();
        // One box per refusal, and nothing sent.
        ASSERT_EQ(m_host.boxes.size(), 1u) << c.name;
        EXPECT_EQ(m_host.boxes[0].text, QString::fromLatin1(c.box)) << c.name;
        EXPECT_TRUE(m_pm.actions.empty()) << c.name;
        EXPECT_FALSE(dlg().IsActionRunning()) << c.name;
    }
}

TEST_F(PmDlgTest, ASecondActionWhileOneRunsIsRefused)
{
    dlg().OnShowWindow(true);
    startBackup();
    ASSERT_TRUE(dlg().IsActionRunning());
    m_host.boxes.clear();
    // While one action runs, a restore request is refused, and the device still holds only the
    // backup.
    dlg().OnBnClickedBtnRestore();
    EXPECT_EQ(m_pm.actions.size(), 1u);
    ASSERT_EQ(m_host.boxes.size(), 1u);
    EXPECT_EQ(m_host.boxes[0].text, QStringLiteral("Can not execute this command."));
}

TEST_F(PmDlgTest, NoAnswersNoAndCancelSendNothing)
{
    dlg().OnShowWindow(true);
    answerCycle(3);
    // The new level takes effect with the next state, sent below, which then offers OEM Backup.
    m_config.SetUser(3);
    value(60, QByteArray(1, '\3'));
    // No answers the restore confirmation, and m_dialogAnswer cancels the OEM dialog.
    m_host.answer = IDNO;
    dlg().OnBnClickedBtnRestore();
    m_dialogAnswer = [](CChildDialog &) { return IDCANCEL; };
    dlg().OnBnClickedBtnOemb();
    EXPECT_TRUE(m_pm.actions.empty());
    EXPECT_TRUE(logged(QStringLiteral("NO, skip doing Restore")));
    EXPECT_TRUE(logged(QStringLiteral("NO, skip doing OEM Backup")));
}

TEST_F(PmDlgTest, AnOemBackupSendsTheAcceptedNumberAndRecordsTheModuleSide)
{
    dlg().OnShowWindow(true);
    m_config.SetUser(3);
    answerCycle(3);
    // The module's identity from page 88 fills the dialog's identity box.
    page(88, modulePage({12, 34, 56, 70, 1}, {2, 0}, "ASN-PM-4711"));
    QStringList seen;
    m_dialogAnswer = [&](CChildDialog &dialog) {
        auto &oem = dynamic_cast<CPmOemDlg &>(dialog);
        seen << oem.Box(CPmOemDlg::IDC_ASN_HEAD)->text() << oem.Box(CPmOemDlg::IDC_ASN_TAIL)->text()
             << oem.Box(CPmOemDlg::IDC_IDENT)->text();
        // All three numbers are typed into one dialog: OnOK keeps it open for XX and 69 and
        // accepts 85.
        for (const char *number : {"XX", "69", "85"}) {
            oem.Box(CPmOemDlg::IDC_OEM_NUMBER)->setText(QString::fromLatin1(number));
            oem.OnOK();
        }
        return oem.result() == QDialog::Accepted ? IDOK : IDCANCEL;
    };
    m_host.boxes.clear();
    dlg().OnBnClickedBtnOemb();
    // Head and tail come from the unit's ASN, parameter 101: "Unit AS" is its first seven
    // characters and "4567" its last four.
    EXPECT_EQ(seen, (QStringList{"Unit AS", "4567", "1234567001"}));
    ASSERT_EQ(m_host.boxes.size(), 2u) << "XX and 69 are refused, the dialog stays";
    EXPECT_EQ(m_host.boxes[0].text, QStringLiteral("Enter integer value 70-99"));
    ASSERT_EQ(m_pm.actions.size(), 1u);
    EXPECT_EQ(m_pm.actions[0].nParIdx, 2);
    // 0x55 is 85, sent as one byte at index 2.
    EXPECT_EQ(m_pm.actions[0].sValue, QByteArray(1, '\x55'));
    // The action's name ends with a blank, hence the two blanks before "action".
    EXPECT_EQ(m_frame.waitText, QStringLiteral("OEM Backup  action was initiated."));

    value(60, QByteArray(1, char(pm_module::OemBackupDone)), WM_ACTIONCOMPLETED);
    settle();
    value(101, "Unit ASN 1234567");
    settle();
    // After the OEM Backup the module's ASN, parameter 119, reads like the unit's, and that value
    // is what the entry records.
    value(119, "Unit ASN 1234567");
    page(88, modulePage({12, 34, 56, 78, 255}, {2, 1}, "ASN-GG-PM-0815"));
    settle();
    ASSERT_EQ(dlg().HistoryEntries().size(), 1);
    EXPECT_EQ(dlg().HistoryEntries()[0].pmAsnGg, QStringLiteral("Unit ASN 1234567"));
    EXPECT_EQ(dlg().HistoryEntries()[0].pmIdentPm, QStringLiteral("12345678--"));
    // The entry keeps the level as its number.
    EXPECT_EQ(dlg().HistoryEntries()[0].user, QStringLiteral("3"));
}

TEST_F(PmDlgTest, AStartTheDeviceRefusesLeavesThePageUsable)
{
    // The device refuses the start, so the page shows the error, unlocks the frame and keeps the
    // backup button on.
    m_pm.actionAnswer = false;
    dlg().OnShowWindow(true);
    startBackup();
    EXPECT_FALSE(dlg().IsActionRunning());
    EXPECT_EQ(m_host.boxes.back().text, QStringLiteral("Error2223: Failed to start PM action !"));
    EXPECT_EQ(m_frame.locks.back(), std::make_pair(false, 0));
    EXPECT_TRUE(enabled(CPMDlg::IDC_BACKUP));
    // The device's empty answer to the refused start writes nothing.
    platform::sendMessage(dlg().handle(), WM_ACTIONCOMPLETED, 0, 0);
    settle();
    EXPECT_TRUE(dlg().HistoryEntries().isEmpty());
}

// After a restore the frame starts the unit anew; a password write that failed also stops the
// page poll first.
TEST_F(PmDlgTest, ASuccessfulRestoreAsksForANewStartUp)
{
    // Run once with the password write failing and once with it passing, each time on a fresh
    // page.
    for (const bool loginFailed : {true, false}) {
        m_dlg.reset();
        m_main.received.clear();
        m_pm.pollStops = 0;
        dlg().OnShowWindow(true);
        answerCycle(3);
        m_host.answer = IDYES;
        dlg().OnBnClickedBtnRestore();
        ASSERT_EQ(m_pm.actions.back().nParIdx, 0);
        // WM_PWD with wParam 1 reports the password write as failed.
        platform::sendMessage(dlg().handle(), WM_PWD, loginFailed ? 1 : 0, 0);
        value(60, QByteArray(1, char(pm_module::RestoreDone)), WM_ACTIONCOMPLETED);
        settle();
        value(101, "Unit ASN 1234567");
        settle();
        value(119, "ASN-OLD");
        page(88, modulePage({1, 2, 3, 4, 5}, {2, 1}, "X"));
        settle();
        ASSERT_EQ(received(WM_LOGINDLG), 1u) << loginFailed;
        const auto request = std::find_if(m_main.received.begin(), m_main.received.end(),
                                          [](const auto &m) { return m.id == WM_LOGINDLG; });
        // The login request asks for type 4 and names the page's LoginCaller.
        EXPECT_EQ(request->wParam, 4u);
        EXPECT_EQ(request->lParam, CPMDlg::LoginCaller);
        // The page poll is stopped before the new start only after a failed password write.
        EXPECT_EQ(m_pm.pollStops, loginFailed ? 1 : 0) << loginFailed;
        EXPECT_EQ(m_frame.locks.back(), std::make_pair(false, 0)) << "the menus are not left locked";
    }
}

TEST_F(PmDlgTest, AFailedRestoreGivesThePageBack)
{
    dlg().OnShowWindow(true);
    answerCycle(3);
    m_host.answer = IDYES;
    dlg().OnBnClickedBtnRestore();
    value(60, QByteArray(1, char(pm_module::RestoreFailed)), WM_ACTIONCOMPLETED);
    settle();
    // A failed restore asks for no new start.
    EXPECT_EQ(received(WM_LOGINDLG), 0u);
    EXPECT_EQ(m_host.boxes.back().text, QStringLiteral("PM Restore has failed!"));
    EXPECT_FALSE(dlg().IsActionRunning());
    EXPECT_EQ(m_frame.locks.back(), std::make_pair(false, 0));
}

TEST_F(PmDlgTest, ADamagedHistoryFileIsRefusedAndNeverOverwritten)
{
    const QString path = m_dir.filePath(QStringLiteral("damaged.pmh"));
    // One sound entry, written as the page writes it.
    QByteArray bytes = pm_history::Header({"A"}) + pm_history::Body({PmActionItem{"1", "2026-12-14 10:00:00", "a", "b",
                                                                                   "c", "---", "---", "2", "59", "ok"}},
                                                                     100);
    // A second line with only two cells.
    bytes += "\t1\t2026\r\n";
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    file.close();
    m_config.SetLastHistFile(path);
    dlg().OnShowWindow(true);
    ASSERT_FALSE(m_host.boxes.empty());
    // The page reads the file when it is shown. It refuses the file with a text naming the entry,
    // and still lists the entry before the damage.
    EXPECT_EQ(m_host.boxes[0].text, QStringLiteral("The history file is damaged: entry 2 has too few cells."));
    ASSERT_EQ(dlg().List()->rowCount(), 1) << "the sound entry before the damage is shown";

    startBackup();
    value(60, QByteArray(1, char(pm_module::BackupFailed)), WM_ACTIONCOMPLETED);
    settle();
    // The failed backup is listed, but the page does not write over the damaged file, whose bytes
    // stay as they were.
    EXPECT_EQ(dlg().List()->rowCount(), 2);
    EXPECT_TRUE(m_host.boxes.back().text.startsWith(QStringLiteral("The history file ") + path + QStringLiteral(" was not written")))
        << m_host.boxes.back().text.toStdString();
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), bytes);
}

TEST_F(PmDlgTest, ChoosingAFileReadsItAndTheNextActionCreatesIt)
{
    dlg().OnShowWindow(true);
    const QString chosen = m_dir.filePath(QStringLiteral("new/chosen.pmh"));
    // The chooser is offered a name to propose, and the hook returns a path in a folder that does
    // not exist yet.
    CPMDlg::SetFileHook([&](const QString &proposed) {
        EXPECT_FALSE(proposed.isEmpty());
        return chosen;
    });
    dlg().Button(CPMDlg::IDC_BROWSE)->click();
    EXPECT_EQ(dlg().HistoryFileName(), chosen);
    EXPECT_EQ(m_config.GetLastHistFile(), chosen);
    EXPECT_EQ(dlg().FileCombo()->currentText(), chosen);
    // A file that does not exist yet gives an empty list.
    EXPECT_EQ(dlg().List()->rowCount(), 0);
    startBackup();
    value(60, QByteArray(1, char(pm_module::BackupFailed)), WM_ACTIONCOMPLETED);
    settle();
    // A failed backup writes at once, and the missing folder is made on the way.
    EXPECT_TRUE(QFile::exists(chosen)) << "the missing folder level is made";
}

// The name is read when the entry ends, not at every key: the folders a typed path passes
// through are no files to complain about.
TEST_F(PmDlgTest, ATypedFileNameIsReadWhenTheEntryEnds)
{
    dlg().OnShowWindow(true);
    const QString before = dlg().HistoryFileName();
    const std::size_t boxes = m_host.boxes.size();
    ASSERT_TRUE(QDir(m_dir.path()).mkpath(QStringLiteral("typed/sub")));
    const QString typed = m_dir.filePath(QStringLiteral("typed/sub/kept.pmh"));
    QFile file(typed);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(pm_history::Header({"A"})
               + pm_history::Body({PmActionItem{"1", "2026-12-14 10:00:00", "a", "b", "c", "---", "---", "2", "59", "ok"}},
                                  100));
    file.close();

    // Typing goes through the combo's line edit, key by key.
    QLineEdit *edit = dlg().FileCombo()->lineEdit();
    edit->clear();
    QTest::keyClicks(edit, typed);
    // No box while typing: the partial names, folders among them, are not read.
    EXPECT_EQ(m_host.boxes.size(), boxes);
    EXPECT_EQ(dlg().HistoryFileName(), before) << "nothing read while typing";
    // Return ends the entry.
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_EQ(dlg().HistoryFileName(), typed);
    EXPECT_EQ(dlg().List()->rowCount(), 1);

    // Leaving the box ends the entry too; a name that names no file empties the list.
    const QString other = m_dir.filePath(QStringLiteral("typed/other.pmh"));
    edit->clear();
    QTest::keyClicks(edit, other);
    EXPECT_EQ(dlg().HistoryFileName(), typed);
    // A focus-out event ends the entry as well.
    QFocusEvent leave(QEvent::FocusOut, Qt::TabFocusReason);
    QCoreApplication::sendEvent(edit, &leave);
    EXPECT_EQ(dlg().HistoryFileName(), other);
    EXPECT_EQ(dlg().List()->rowCount(), 0);

    // A choice from the list.
    dlg().FileCombo()->setCurrentIndex(dlg().FileCombo()->findText(typed));
    // setCurrentIndex does not emit textActivated, so the test emits it as a user's choice would.
    emit dlg().FileCombo()->textActivated(typed);
    EXPECT_EQ(dlg().HistoryFileName(), typed);
    EXPECT_EQ(dlg().List()->rowCount(), 1);
    EXPECT_EQ(m_host.boxes.size(), boxes) << "no folder was read as a file";
}

TEST_F(PmDlgTest, TheFileListIsSorted)
{
    dlg().OnShowWindow(true);
    const QStringList names = {m_dir.filePath(QStringLiteral("zz.pmh")), m_dir.filePath(QStringLiteral("aa.pmh")),
                               m_dir.filePath(QStringLiteral("Mm.pmh"))};
    for (const QString &name : names) {
        // Each click of Browse returns the next name.
        CPMDlg::SetFileHook([&](const QString &) { return name; });
        dlg().Button(CPMDlg::IDC_BROWSE)->click();
        EXPECT_EQ(dlg().FileCombo()->currentText(), name);
    }
    // Chosen again, a file is not listed twice.
    dlg().Button(CPMDlg::IDC_BROWSE)->click();
    QStringList listed;
    for (int i = 0; i < dlg().FileCombo()->count(); ++i)
        listed << dlg().FileCombo()->itemText(i);
    // The order ignores case, giving "aa", "hist", "Mm", "zz"; an order by case would put "Mm"
    // first.
    EXPECT_EQ(listed, (QStringList{names[1], m_dir.filePath(QStringLiteral("hist/pm.pmh")), names[2], names[0]}));
}

TEST_F(PmDlgTest, PrintingWithoutADeviceObjectSaysSoAndPrintsNothing)
{
    // The page is made while the device is set, and then the device is taken off the frame.
    dlg();
    SetFrameAutomat(nullptr);
    dlg().OnBnClickedPrint();
    dlg().OnBnClickedPrintPreview();
    // Print and preview both give the same text and print nothing; no preview opens and no wait
    // text is shown.
    EXPECT_EQ(boxTexts(), QStringList(2, QStringLiteral("Automat is not connected. You can print after connect to automat.")));
    EXPECT_TRUE(m_frame.prints.empty());
    EXPECT_FALSE(dlg().IsPreviewOpen());
    EXPECT_FALSE(m_frame.waitShown);
}

} // namespace
