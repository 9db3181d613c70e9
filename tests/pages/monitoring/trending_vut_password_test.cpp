// The periodic password around trend runs on a Vut unit, in the whole program against the
// simulated unit: the level word the broker sends while a run is on and after it stops, over
// repeated runs and for a stop that comes while the unit still takes the run's list, and the
// user's access after it (a write that needs the login's level).
#include "tests/pages/monitoring/vut_app_fixture.h"

#include "foundation/byte_strings.h"
#include "foundation/window_messages.h"
#include "tests/sim/memory_layout.h"

#include <chrono>
#include <optional>
#include <vector>

namespace {

using monitoring_testing::VutApp;

constexpr int kUserLevel = 2;

struct SentPassword {
    int level; // the access level the unit takes it for
    int low;   // the level word's low byte
};

class TrendingVutPassword : public VutApp {
protected:
    void SetUp() override
    {
        VutApp::SetUp();
        if (HasFatalFailure())
            return;
        ShowTab(CPageTrending::PageIndex);
        ASSERT_TRUE(Settled());
        m_loginWord = static_cast<int>(m_unit->m_Login.nEbene);
        ASSERT_EQ(PasswordLevel(), m_loginWord);
    }

    // The passwords the unit received since the transcript was last cleared, in order.
    std::vector<SentPassword> Passwords()
    {
        std::vector<SentPassword> sent;
        for (const sim::Call &call : m_h->simulator()->calls())
            if (call.job.code == sim::code::Password)
                sent.push_back({call.job.field1, call.job.field2});
        return sent;
    }
    std::optional<SentPassword> LastPassword()
    {
        const std::vector<SentPassword> sent = Passwords();
        return sent.empty() ? std::nullopt : std::optional(sent.back());
    }
    // The unit has the word as the last password it received.
    bool Received(int word)
    {
        return m_h->waitFor([&] {
            const std::optional<SentPassword> sent = LastPassword();
            return sent && sent->level == (word >> 8) && sent->low == (word & 0xFF);
        });
    }
    int UnitLevel() { return m_h->simulator()->unit().state.level; }

    bool Stop()
    {
        CPageTrending *page = Page();
        return m_h->waitFor([&] { return page->StartButton()->isEnabled(); })
            && m_h->click(page, CPageTrending::IDC_START)
            && m_h->waitFor([&] { return !page->IsProbing() && !page->IsTrendRunning(); });
    }

    // A write the login's level is needed for: it must reach the unit and be kept.
    void ExpectWriteAtTheLoginLevel(int value)
    {
        app_testing::ReplyCounter replies;
        const CStringB word = Int16ToBytes(value);
        ASSERT_TRUE(m_unit->SetParamValue(replies.handle(), WM_PARAMVALUE, word, InvertBytes(word), kOther, ~kOther, 0,
                                          ~0, 0, ~0));
        ASSERT_TRUE(m_h->waitFor([&] { return replies.counts[WM_PARAMVALUE] > 0; })) << m_h->logText().toStdString();
        EXPECT_EQ(m_h->simulator()->unit().parameters.at(kOther).elements.at(0), sim::lowFirst(value, 2));
        ASSERT_EQ(replies.values.size(), 1u);
        EXPECT_EQ(replies.values[0].sValue, word);
        EXPECT_EQ(UnitLevel(), kUserLevel);
    }

    int m_loginWord = 0;
};

// A run lowers the level word by one once the unit has its list, as the extra password of the
// list; every stop sends the login's word again, and a second run does the same as the first.
TEST_F(TrendingVutPassword, EachStopSendsTheLoginLevelAgainAndTheUserKeepsItsAccess)
{
    CPageTrending *page = Page();
    ASSERT_TRUE(Add(kLoad, 1));
    for (int run = 1; run <= 2; ++run) {
        SCOPED_TRACE(run);
        m_h->simulator()->clearTranscript();
        ASSERT_TRUE(m_h->click(page, CPageTrending::IDC_START));
        ASSERT_TRUE(m_h->waitFor([&] { return PasswordLevel() == m_loginWord - 1 && Points(1) >= 1; }))
            << m_h->logText().toStdString();
        ASSERT_TRUE(page->IsTrendRunning());
        EXPECT_TRUE(Received(m_loginWord - 1));
        EXPECT_EQ(UnitLevel(), kUserLevel);

        ASSERT_TRUE(Stop()) << m_h->logText().toStdString();
        EXPECT_EQ(PasswordLevel(), m_loginWord);
        EXPECT_TRUE(Received(m_loginWord));
        EXPECT_EQ(UnitLevel(), kUserLevel);
    }
    m_h->simulator()->clearTranscript();
    ExpectWriteAtTheLoginLevel(450);
    // Nothing needed restoring: the write went out without a password before it.
    EXPECT_TRUE(Passwords().empty());
    EXPECT_EQ(PasswordLevel(), m_loginWord);
}

// A stop while the unit still takes the list: the list is finished after the stop and its extra
// password lowers the word once more, one below the login's, never further. The access level
// (the word's high byte) stays the login's, and the next write sends the login's word first.
TEST_F(TrendingVutPassword, AStopDuringTheListLeavesTheWordOneBelowButNotTheAccessLevel)
{
    CPageTrending *page = Page();
    // A long list: the unit takes an entry only after a pause, so the first packets come well
    // before the list is in.
    int rows = 0;
    for (int number : {kLoad, kOther, 901, 903, 905})
        ASSERT_TRUE(Add(number, ++rows)) << number;
    CErrorHandler *broker = m_h->frame().ErrorHandler();

    for (int run = 1; run <= 2; ++run) {
        SCOPED_TRACE(run);
        m_h->simulator()->clearTranscript();
        ASSERT_TRUE(m_h->click(page, CPageTrending::IDC_START));
        ASSERT_TRUE(m_h->waitFor([&] { return !page->IsStartPending() && page->StartButton()->isEnabled(); }))
            << m_h->logText().toStdString();
        ASSERT_TRUE(broker->IsTrendList()) << "the list is in already; the stop would not come during it";
        ASSERT_TRUE(Stop()) << m_h->logText().toStdString();
        EXPECT_EQ(PasswordLevel(), m_loginWord);

        // The list goes on to its end and steps the password.
        ASSERT_TRUE(m_h->waitFor([&] { return !broker->IsTrendList(); }, std::chrono::seconds(30)));
        EXPECT_EQ(PasswordLevel(), m_loginWord - 1);
        EXPECT_TRUE(Received(m_loginWord - 1));
        EXPECT_EQ(UnitLevel(), kUserLevel);
        EXPECT_FALSE(page->IsTrendRunning());
    }

    m_h->simulator()->clearTranscript();
    ExpectWriteAtTheLoginLevel(321);
    // The login's word goes out before the value is written.
    std::vector<std::string> wire;
    for (const sim::Call &call : m_h->simulator()->calls())
        if (call.job.code == sim::code::Password)
            wire.push_back(call.job.field2 == (m_loginWord & 0xFF) ? "login word" : "other word");
        else if (call.job.code == sim::code::WriteParam && call.job.parameterNumber() == kOther)
            wire.push_back("write");
    EXPECT_EQ(wire, (std::vector<std::string>{"login word", "write"}));
    EXPECT_EQ(PasswordLevel(), m_loginWord);
}

} // namespace
