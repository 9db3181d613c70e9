// The information page against a device double: the parameter list the unit names, its
// reading cycle online and offline, and the error history.
#include "tests/pages/params/backup_page_fixture.h"

#include "device/param_records.h"
#include "pages/params/page_info.h"

namespace backup_testing {
namespace {

// A unit that names its information page's parameters and keeps an error history.
class InfoDevice : public BackupDevice {
public:
    // Returned as the page's list; the expected rows show that 10000 and 11000 become group title
    // rows.
    std::vector<std::uint16_t> entries;
    // Counts GetErrorHistory calls, so a test can see that the page asked for the history.
    int historyRequests = 0;

    // Copies the test's entries on each call and returns 0.
    int GetParamPageInfoList(std::vector<std::uint16_t> &list) override
    {
        list = entries;
        return 0;
    }
    int GetErrorHistory(Window, MessageId) override
    {
        ++historyRequests;
        return 0;
    }
};

// Builds a descriptor with type code, element count and range; an element count above 1 gives one
// list row per index, as 200 with 3 becomes 200:[0], [1] and [2].
CParamInfo descriptor(int number, std::uint8_t type, std::uint8_t elements, int min, int max)
{
    CParamInfo info;
    info.nParNr = number;
    info.cType = type;
    info.cElements = elements;
    info.SetMin(min);
    info.SetMax(max);
    return info;
}

// Builds a reply as the page receives it: the value encoded by CAutomat::EncodeValue for the type,
// then MakeInverse applied.
CParamData value(int number, int index, std::int32_t v, std::uint8_t type)
{
    CParamData data;
    data.nParNr = number;
    data.nParIdx = index;
    data.sValue = CAutomat::EncodeValue(v, type);
    data.MakeInverse();
    return data;
}

class InfoPage : public BackupPageTest {
protected:
    // Only 100, 200 and 300 get descriptors; 400 has none. The device is installed as the frame
    // automat before any page is built.
    InfoPage()
    {
        m_info.m_Ident.cAutomatType = device_state::FamilyQen78;
        m_info.m_pMainFrame = m_main.handle();
        m_info.entries = {10000, 100, 11000, 200, 300, 400};
        m_frame.infos[100] = descriptor(100, 2, 1, 0, 1000);
        m_frame.infos[200] = descriptor(200, 2, 3, 0, 1000);
        m_frame.infos[300] = descriptor(300, 11, 8, 0, 0);
        m_frame.describes = false;
        SetFrameAutomat(&m_info);
    }
    ~InfoPage() override { m_infoPage.reset(); }

    // The page is created on first use, so a test can change fixture settings such as
    // m_services.online before it exists.
    CPageInfo &info()
    {
        if (!m_infoPage)
            m_infoPage = std::make_unique<CPageInfo>(nullptr, platform::WindowHandle::None, m_frame);
        return *m_infoPage;
    }

    // Delivers one reply synchronously as WM_PARAMVALUE, handing the page a heap copy of the data
    // as an owned payload.
    platform::LResult answer(const CParamData &data)
    {
        return platform::sendMessage(info().handle(), WM_PARAMVALUE, 0, 0,
                                     platform::Payload::owned(std::make_unique<CParamData>(data)));
    }

    // Column 1 holds the value; this reads m_infoPage directly, so it is valid only after info()
    // has built the page.
    QString cell(int row) const { return m_infoPage->ParamList()->GetItemText(row, 1); }

    InfoDevice m_info;
    std::unique_ptr<CPageInfo> m_infoPage;
};

TEST_F(InfoPage, TheListHoldsTheUnitsParametersGroupedBySeparators)
{
    CListCtrlCB &list = *info().ParamList();
    // Six entries give nine rows: two group titles, a blank spacer before the second group, and
    // 200 split into three index rows. Title and spacer rows hold two spaces in the value column,
    // while parameter rows start empty.
    const std::vector<std::pair<QString, QString>> rows = {
        {"-- Info --", "  "},  {"100:", ""}, {"", "  "},    {"-- Service --", "  "},
        {"200:[0]", ""},      {"200:[1]", ""}, {"200:[2]", ""}, {"300:", ""}, {"400:", ""}};
    ASSERT_EQ(list.rowCount(), static_cast<int>(rows.size()));
    for (int r = 0; r < list.rowCount(); ++r) {
        const auto &[name, valueCell] = rows[static_cast<std::size_t>(r)];
        const QString shown = list.GetItemText(r, 0);
        // An empty expected name requires an empty cell; otherwise only the prefix is checked,
        // since the parameter's name follows it.
        EXPECT_TRUE(name.isEmpty() ? shown.isEmpty() : shown.startsWith(name)) << r << " " << shown.toStdString();
        EXPECT_EQ(list.GetItemText(r, 1) == QLatin1String("  "), valueCell == QLatin1String("  ")) << r;
    }
    // Rows() keeps one record per parameter row, six in all: 100, 200[0..2], 300 and 400;
    // records[3] is 200[2] at list row 6, with nMax 1000 from its descriptor.
    const std::vector<CParamPageInfo> &records = info().Rows();
    ASSERT_EQ(records.size(), 6U);
    EXPECT_EQ(records[1].nParNr, 200);
    EXPECT_EQ(records[3].nIndex, 2);
    EXPECT_EQ(records[3].row, 6);
    EXPECT_EQ(records[1].nMax, 1000);
}

TEST_F(InfoPage, OnlineTheValuesAreReadOneAtATimeAndAgainWithEachTick)
{
    info().show();
    ASSERT_TRUE(info().IsReadTimerRunning());
    // Each read waits for its answer before the next is asked for.
    std::size_t answered = 0;
    // Each answer makes the page ask for the next value, so reads grows while this loop runs; the
    // loop ends when the page asks for nothing more.
    while (answered < m_frame.reads.size()) {
        const auto [number, index] = m_frame.reads[answered++];
        // 200[0] comes beyond its row's limits.
        answer(value(number, index, number == 200 && index == 0 ? 5000 : number + index, 2));
    }
    EXPECT_TRUE(info().ReadQueue().empty());
    // A row of -1 means no read is waiting for its answer.
    EXPECT_EQ(info().CurrentRecord().row, -1);
    EXPECT_EQ(cell(1).trimmed(), QStringLiteral("100"));
    EXPECT_EQ(cell(4).trimmed(), QString::fromLatin1(CPropPage::FormatValue(CPropPage::NoValue, 0, 0)));
    EXPECT_EQ(cell(5).trimmed(), QStringLiteral("201"));
    EXPECT_EQ(cell(6).trimmed(), QStringLiteral("202"));

    // The next tick starts the cycle again, with one read.
    const std::size_t before = m_frame.reads.size();
    // A TimerRead tick restarts at the first record (100, 0) and asks for exactly one value, since
    // the rest follow answer by answer.
    platform::sendMessage(info().handle(), platform::msg::Timer, CPageInfo::TimerRead, 0);
    ASSERT_EQ(m_frame.reads.size(), before + 1);
    EXPECT_EQ(m_frame.reads.back(), std::make_pair(100, 0));
}

TEST_F(InfoPage, AValueTheUnitDoesNotHaveShowsNoValueAndTheCycleGoesOn)
{
    info().show();
    const int row = info().CurrentRecord().row;
    ASSERT_GE(row, 0);
    const std::size_t before = m_frame.reads.size();
    // ErrorNoValue marks the row being read with the no-value text and moves on to the next read.
    platform::sendMessage(info().handle(), WM_ERROR, CPageInfo::ErrorNoValue, 0);
    EXPECT_EQ(cell(row), QString::fromLatin1(CPropPage::FormatValue(CPropPage::NoValue, 0, 0)));
    EXPECT_EQ(m_frame.reads.size(), before + 1);
    // An answer for a row that is no longer there is logged, and reading goes on.
    answer(value(999, 0, 1, 2));
    EXPECT_TRUE(logged(QStringLiteral("Parameter not found in array.")));
    EXPECT_EQ(m_frame.reads.size(), before + 2);
}

TEST_F(InfoPage, AHiddenPageAsksNothingAndShowsNoOldValues)
{
    info().show();
    answer(value(100, 0, 42, 2));
    // Hiding stops the read timer and empties the value cells, so the 42 just answered is gone;
    // the title row keeps its two spaces.
    info().hide();
    EXPECT_FALSE(info().IsReadTimerRunning());
    EXPECT_TRUE(cell(1).isEmpty());
    EXPECT_EQ(cell(0), QStringLiteral("  "));
    const std::size_t asked = m_frame.reads.size();
    // A rebuild on the hidden page asks for a single value, and the hide that follows adds no
    // further read.
    info().InsertItemsToListPar();
    info().hide();
    EXPECT_EQ(m_frame.reads.size(), asked + 1) << "the rebuild reads as shown, once";
}

TEST_F(InfoPage, ABackupPausesReadingUntilItHasEnded)
{
    info().show();
    // While link activity is reported, a reply is taken but no next read is asked for; the pause
    // timer runs instead.
    m_frame.linkActivity = true;
    const std::size_t asked = m_frame.reads.size();
    answer(value(100, 0, 42, 2));
    EXPECT_TRUE(info().ReadQueue().empty());
    EXPECT_TRUE(info().IsPauseTimerRunning());
    EXPECT_EQ(m_frame.reads.size(), asked);
    m_frame.linkActivity = false;
    // Once activity has ended, a TimerPause tick stops the pause timer and restarts reading at
    // (100, 0).
    platform::sendMessage(info().handle(), platform::msg::Timer, CPageInfo::TimerPause, 0);
    EXPECT_FALSE(info().IsPauseTimerRunning());
    EXPECT_EQ(m_frame.reads.back(), std::make_pair(100, 0));
}

TEST_F(InfoPage, OfflineTheUnloadFileIsReadOnceWithoutATimer)
{
    // Offline, reads are made without the read timer.
    m_services.online = false;
    info().show();
    EXPECT_FALSE(info().IsReadTimerRunning());
    // Each pass answers the newest read; the bound of six, the record count, keeps the loop
    // finite.
    for (int n = 0; n < 6 && !info().ReadQueue().empty(); ++n) {
        const auto [number, index] = m_frame.reads.back();
        answer(value(number, index, 7, 2));
    }
    answer(value(400, 0, 7, 2));
    EXPECT_TRUE(info().ReadQueue().empty());
    const std::size_t asked = m_frame.reads.size();
    // Offline, a read tick asks for nothing.
    platform::sendMessage(info().handle(), platform::msg::Timer, CPageInfo::TimerRead, 0);
    EXPECT_EQ(m_frame.reads.size(), asked) << "offline a tick reads nothing";
}

TEST_F(InfoPage, PicturesUntilTheStartUpHasEnded)
{
    // The page stays in picture mode until WM_SHOWINFOMODE arrives.
    EXPECT_TRUE(info().IsPictureMode());
    platform::sendMessage(info().handle(), WM_SHOWINFOMODE, 0, 0);
    EXPECT_FALSE(info().IsPictureMode());
}

class ErrorHistory : public InfoPage {
protected:
    // Two descriptors, the error code and a second value, three entries each.
    void deliver(std::uint8_t family)
    {
        // The family is set before delivery, so the column layout follows it.
        m_main.family = family;
        auto history = std::make_unique<tErrorHistory>();
        // Descriptors 900 and 901 have three elements each. The values are three codes of 900
        // followed by three values of 901, and the page pairs them into three rows: 11 with 5, 12
        // with 6, 13 with 7.
        history->Infos = {descriptor(900, 2, 3, 0, 65535), descriptor(901, 2, 3, 0, 65535)};
        history->Words = {30, 30};
        for (int code : {11, 12, 13})
            history->Values.push_back(value(900, 0, code, 2));
        for (int second : {5, 6, 7})
            history->Values.push_back(value(901, 0, second, 2));
        // The history is delivered as an owned payload of WM_LOGINDLG.
        platform::sendMessage(info().handle(), WM_LOGINDLG, 0, 0, platform::Payload::owned(std::move(history)));
    }

    QStringList captions() const
    {
        QStringList out;
        CListCtrlCB &list = *m_infoPage->HistoryList();
        for (int c = 0; c < list.columnCount(); ++c)
            out << list.horizontalHeaderItem(c)->text();
        return out;
    }
};

TEST_F(ErrorHistory, EachEntryIsARowWithItsValuesAndADescription)
{
    deliver(device_state::FamilyQen78);
    CListCtrlCB &list = *info().HistoryList();
    // For Qen78 the columns are "#", the two values and "Description".
    ASSERT_EQ(list.columnCount(), 4);
    EXPECT_EQ(captions().front(), QStringLiteral("#"));
    EXPECT_EQ(captions().back(), QStringLiteral("Description"));
    ASSERT_EQ(list.rowCount(), 3);
    for (int r = 0; r < 3; ++r) {
        EXPECT_EQ(list.GetItemText(r, 0), QString::number(r + 1));
        EXPECT_EQ(list.GetItemText(r, 1).trimmed(), QString::number(11 + r));
        EXPECT_EQ(list.GetItemText(r, 2).trimmed(), QString::number(5 + r));
    }
    // The status text equals the first row's description.
    EXPECT_EQ(info().GetLastErrorText(false), list.GetItemText(0, 3));
}

TEST_F(ErrorHistory, AVutUnitAddsTheDiagnosis)
{
    deliver(device_state::FamilyVut);
    CListCtrlCB &list = *info().HistoryList();
    // A Vut unit adds "Diagnose" as column 3, which moves the description to column 4.
    ASSERT_EQ(list.columnCount(), 5);
    EXPECT_EQ(captions()[3], QStringLiteral("Diagnose"));
    EXPECT_EQ(list.rowCount(), 3);
    // No description line of these codes names the diagnostic code: the cell stays empty and
    // the status text is the description alone.
    EXPECT_TRUE(list.GetItemText(0, 3).isEmpty());
    EXPECT_EQ(info().GetLastErrorText(true), list.GetItemText(0, 4));
}

TEST_F(ErrorHistory, ATooltipShowsTheDescriptionOrOverColumnTwoOfAVutUnitTheDiagnose)
{
    struct Case {
        std::uint8_t family;
        std::vector<int> shown; // per column, the column whose text the tooltip shows
    };
    // For Qen78, every column's tooltip shows column 3, the description. For Vut it shows column
    // 4, except over column 2, where it shows column 3, the diagnosis.
    const Case cases[] = {{device_state::FamilyQen78, {3, 3, 3, 3}}, {device_state::FamilyVut, {4, 4, 3, 4, 4}}};
    for (const Case &c : cases) {
        // Deliveries reuse the same page, so the second delivery rebuilds the columns for Vut.
        deliver(c.family);
        CListCtrlCB &list = *info().HistoryList();
        ASSERT_EQ(list.columnCount(), static_cast<int>(c.shown.size()));
        for (int column = 0; column < list.columnCount(); ++column)
            list.SetItemText(1, column, QStringLiteral("cell %1").arg(column));
        for (int column = 0; column < list.columnCount(); ++column)
            EXPECT_EQ(list.ToolTipOf(1, column), QStringLiteral("cell %1").arg(c.shown[static_cast<std::size_t>(column)]))
                << int(c.family) << " column " << column;
        // Row 3 does not exist among three rows, so its tooltip is empty.
        EXPECT_TRUE(list.ToolTipOf(3, 0).isEmpty()) << "no row";
        list.SetItemText(1, list.columnCount() - 1, QString(600, u'x'));
        // A 600-character description is cut to 512 characters in the tooltip.
        EXPECT_EQ(list.ToolTipOf(1, 0).size(), 512);
    }
    // The parameter list shows the hovered cell.
    CListCtrlCB &params = *info().ParamList();
    // The parameter list is refilled by hand; each of its cells shows its own text as tooltip.
    params.setRowCount(1);
    params.setColumnCount(2);
    params.SetItemText(0, 0, QStringLiteral("name"));
    params.SetItemText(0, 1, QStringLiteral("value"));
    EXPECT_EQ(params.ToolTipOf(0, 0), QStringLiteral("name"));
    EXPECT_EQ(params.ToolTipOf(0, 1), QStringLiteral("value"));
}

TEST_F(ErrorHistory, TheHistoryIsAskedForWithEachChangeOfTheErrorState)
{
    const platform::WindowHandle page = info().handle();
    const int before = m_info.historyRequests;
    // Each WM_LOCK asks the device for the history once.
    platform::sendMessage(page, WM_LOCK, 0, 0);
    EXPECT_EQ(m_info.historyRequests, before + 1);
}

} // namespace
} // namespace backup_testing
