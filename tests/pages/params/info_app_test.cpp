// The information page in the whole program against the simulated unit: the parameters the
// unit names, read one at a time and again with each tick, and the unit's error history.
#include "tests/app/harness/app_harness.h"
#include "tests/app/harness/qen78_online.h"
#include "tests/app/harness/vut_online.h"

#include "app/dialog_sheet.h"
#include "app/main_frame.h"
#include "device/qen/automat_qen78.h"
#include "device/vut/automat_vut.h"
#include "foundation/window_messages.h"
#include "pages/params/page_info.h"
#include "tests/sim/unit_fixtures.h"
#include "ui/list_ctrl_cb.h"

#include <QHeaderView>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

class InfoApp : public ::testing::Test {
protected:
    void SetUp() override
    {
        app_testing::AppHarness::Options options = app_testing::Qen78OnlineOptions(
            QString::fromLatin1(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        m_h = std::make_unique<app_testing::AppHarness>(options);
        ASSERT_TRUE(m_h->start());
        ASSERT_TRUE(m_h->waitFor([&] { return m_h->loginDialog() != nullptr; }));
        ASSERT_NE(app_testing::ConnectQen78(*m_h, m_parent), nullptr) << m_h->logText().toStdString();
    }

    CPageInfo &page() { return *m_h->frame().DialogSheet()->PageAs<CPageInfo>(CPageInfo::PageIndex); }

    // The rows whose value has come.
    int filled()
    {
        const CListCtrlCB &list = *page().ParamList();
        int n = 0;
        for (int r = 0; r < list.rowCount(); ++r) {
            const QString text = list.GetItemText(r, 1);
            if (!text.isEmpty() && text != QLatin1String("  "))
                ++n;
        }
        return n;
    }

    std::unique_ptr<app_testing::AppHarness> m_h;
    app_testing::ReplyCounter m_parent;
};

TEST_F(InfoApp, TheUnitsParametersAreReadOneAtATimeAndAgainWithEachTick)
{
    CPageInfo &info = page();
    // As at the end of the start-up: the tree has come (the language pass rebuilds the list)
    // and the page leaves its picture.
    platform::sendMessage(m_h->frame().handle(), WM_LANGUAGE, 0, 0);
    platform::sendMessage(info.handle(), WM_LANGUAGE, 0, 0);
    platform::sendMessage(info.handle(), WM_SHOWINFOMODE, 0, 0);
    EXPECT_FALSE(info.IsPictureMode());
    const int rows = static_cast<int>(info.Rows().size());
    ASSERT_GT(rows, 0);
    // Every row gets its value (the rebuild and the show each start a chain of reads).
    EXPECT_TRUE(m_h->waitFor([&] { return info.ReadQueue().empty() && filled() == rows; }, 60s));
    EXPECT_TRUE(info.IsReadTimerRunning());

    // A tick of the read timer reads the list again, starting with its first parameter.
    const std::size_t calls = m_h->simulator()->calls().size();
    platform::sendMessage(info.handle(), platform::msg::Timer, CPageInfo::TimerRead, 0);
    EXPECT_EQ(info.CurrentRecord().row, info.Rows().front().row);
    ASSERT_TRUE(m_h->waitFor([&] { return info.ReadQueue().empty() && info.CurrentRecord().row == -1; }, 60s));
    EXPECT_GT(m_h->simulator()->calls().size(), calls);
    EXPECT_EQ(filled(), rows);
    // The unit's name and burner ID read as the texts its image holds, not as numbers.
    const auto text = [&](int number) {
        for (const CParamPageInfo &row : info.Rows())
            if (row.nParNr == number)
                return info.ParamList()->GetItemText(row.row, 1).trimmed();
        return QString();
    };
    EXPECT_EQ(text(101), QString::fromStdString(sim::qen78Unit().name));
    EXPECT_EQ(text(113), QStringLiteral("1234AbCd"));

    // The error history the unit keeps, and the text of its newest entry for the status bar.
    ASSERT_TRUE(m_h->waitFor([&] { return info.HistoryList()->rowCount() > 0; }, 30s));
    const CListCtrlCB &history = *info.HistoryList();
    EXPECT_EQ(history.GetItemText(0, 0), QStringLiteral("1"));
    EXPECT_EQ(info.GetLastErrorText(false), history.GetItemText(0, history.columnCount() - 1));
}

// The page as a unit of each bus family fills it, in the window at its smallest size.
struct FamilyCase {
    const char *family;
    bool vut;
};

class InfoAppByFamily : public ::testing::TestWithParam<FamilyCase> {
protected:
    void SetUp() override
    {
        const QString name = QString::fromLatin1(::testing::UnitTest::GetInstance()->current_test_info()->name())
                                 .replace(u'/', u'-');
        const bool vut = GetParam().vut;
        m_h = std::make_unique<app_testing::AppHarness>(vut ? app_testing::VutOnlineOptions(name)
                                                            : app_testing::Qen78OnlineOptions(name));
        ASSERT_TRUE(m_h->start());
        ASSERT_TRUE(m_h->waitFor([&] { return m_h->loginDialog() != nullptr; }));
        CAutomat *unit = vut ? static_cast<CAutomat *>(app_testing::ConnectVut(*m_h, m_parent))
                             : static_cast<CAutomat *>(app_testing::ConnectQen78(*m_h, m_parent));
        ASSERT_NE(unit, nullptr) << m_h->logText().toStdString();
        CMainFrame &frame = m_h->frame();
        // As the start-up ends: the unit describes its parameters (a Vut unit its history's too).
        ASSERT_TRUE(unit->GetParamTree(frame.handle()));
        frame.resize(frame.minimumSize());
        platform::sendMessage(frame.handle(), WM_LANGUAGE, 0, 0);
        platform::sendMessage(page().handle(), WM_LANGUAGE, 0, 0);
        platform::sendMessage(page().handle(), WM_SHOWINFOMODE, 0, 0);
        m_h->settle();
    }

    CPageInfo &page() { return *m_h->frame().DialogSheet()->PageAs<CPageInfo>(CPageInfo::PageIndex); }

    std::unique_ptr<app_testing::AppHarness> m_h;
    app_testing::ReplyCounter m_parent;
};

TEST_P(InfoAppByFamily, EveryErrorHistoryColumnShowsItsWholeTitle)
{
    CPageInfo &info = page();
    ASSERT_TRUE(m_h->waitFor([&] { return info.HistoryList()->rowCount() > 0; }, 30s));
    m_h->settle();
    m_h->visit(&m_h->frame(), QStringLiteral("info"));
    const CListCtrlCB &history = *info.HistoryList();
    ASSERT_GT(history.columnCount(), 2);
    for (int c = 0; c < history.columnCount(); ++c) {
        const QString title = history.horizontalHeaderItem(c)->text().trimmed();
        EXPECT_FALSE(title.isEmpty()) << "column " << c;
        EXPECT_GE(history.columnWidth(c), history.horizontalHeader()->sectionSizeHint(c)) << title.toStdString();
    }
}

TEST_P(InfoAppByFamily, EveryRowHasItsNameAndEveryParameterItsValue)
{
    CPageInfo &info = page();
    const CListCtrlCB &list = *info.ParamList();
    // A group's title row holds no value of its own.
    const auto valuesIn = [&] {
        for (const CParamPageInfo &row : info.Rows())
            if (row.nParNr % 100 != 0 && list.GetItemText(row.row, 1).trimmed().isEmpty())
                return false;
        return info.Rows().size() > 3;
    };
    EXPECT_TRUE(m_h->waitFor(valuesIn, 60s));
    m_h->settle();
    m_h->visit(&m_h->frame(), QStringLiteral("info"));
    for (const CParamPageInfo &row : info.Rows()) {
        const QString name = list.GetItemText(row.row, 0);
        // "number: name", with the index in brackets where the parameter has several.
        const QString after = name.mid(name.indexOf(u':') + 1).remove(QRegularExpression(QStringLiteral("^\\[\\d+\\]")));
        EXPECT_FALSE(after.trimmed().isEmpty()) << name.toStdString();
    }
    // The two columns share the list's width, as they do on the screen.
    EXPECT_GE(list.columnWidth(0) + list.columnWidth(1), list.viewport()->width() * 9 / 10);
    EXPECT_GE(list.columnWidth(0), list.columnWidth(1));
}

INSTANTIATE_TEST_SUITE_P(Families, InfoAppByFamily,
                         ::testing::Values(FamilyCase{"Qen78", false}, FamilyCase{"Vut", true}),
                         [](const auto &info) { return std::string(info.param.family); });

} // namespace
