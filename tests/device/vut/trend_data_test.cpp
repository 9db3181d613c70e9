// Trend data of a Vut unit: the clients' lists merged into one trend list, the trend page
// decoded into each client's packet.
#include "tests/device/vut/vut_fixture.h"

#include "foundation/window_messages.h"
#include "tests/common/wait.h"

namespace vut_testing {
namespace {

using testing_support::deliverPosted;

// The three descriptor pages make parameter 1 a two-byte value, parameter 2 a four-byte value and
// parameter 3 a three-byte value. The decoding tests rely on these widths.
class TrendDataTest : public VutTest {
protected:
    TrendDataTest()
    {
        SetDescriptorPages(device->m_tPageData, {{.number = 1, .type = 2}, {.number = 2, .type = 4},
                                                 {.number = 3, .type = 11, .count = 3}});
        device->GenerateParamInfo();
    }
    // Marks both clients' requests active and rebuilds the merged trend list from them.
    void Clients(std::vector<std::uint32_t> a, std::vector<std::uint32_t> b)
    {
        device->m_TrendRequest = {true, trend.handle(), std::move(a)};
        device->m_TriggerRequest = {true, trigger.handle(), std::move(b)};
        device->RebuildTrendList();
    }
    // For example, Key(2, 0) is 510.
    static std::uint32_t Key(int nParNr, int nIx) { return static_cast<std::uint32_t>(nParNr * 255 + nIx); }

    Recorder trend;
    Recorder trigger;
};

TEST_F(TrendDataTest, EachClientGetsTheValuesOfItsOwnKeysFromTheMergedPage)
{
    Clients({Key(1, 0), Key(2, 0)}, {Key(2, 0), Key(3, 0)});
    // A key both clients ask for appears only once in the merged list.
    EXPECT_EQ(device->TrendList(), (std::vector<std::uint32_t>{Key(1, 0), Key(2, 0), Key(3, 0)}));
    // The values start after the page's first three bytes, in the order of the merged list.
    CStringB page("\x03\x00\x00", 3);
    PutWord(page, 0x1234);
    // Written low byte first, so -2 becomes FE FF FF FF.
    PutLong(page, -2);
    page += "abc";
    device->DecodeParamData(page);
    ASSERT_TRUE(deliverPosted());

    ASSERT_EQ(trend.count(WM_PARAMDATA), 1u);
    const Recorder::Got a = trend.of(WM_PARAMDATA)[0];
    // lParam is 0 for a page that was read, and 1 for one that was not (see the next test).
    EXPECT_EQ(a.lParam, 0);
    ASSERT_EQ(a.packet->size(), 2u);
    EXPECT_EQ((*a.packet)[0].nParNr, 1);
    EXPECT_EQ((*a.packet)[0].sValue, CStringB("\x34\x12", 2));
    EXPECT_EQ((*a.packet)[1].sValue, CStringB("\xFE\xFF\xFF\xFF", 4));
    EXPECT_TRUE((*a.packet)[1].IsConsistent());

    ASSERT_EQ(trigger.count(WM_PARAMDATA), 1u);
    const Recorder::Got b = trigger.of(WM_PARAMDATA)[0];
    ASSERT_EQ(b.packet->size(), 2u);
    EXPECT_EQ((*b.packet)[0].nParNr, 2);
    // The shared key's bytes reach both clients from the one page.
    EXPECT_EQ((*b.packet)[0].sValue, CStringB("\xFE\xFF\xFF\xFF", 4));
    EXPECT_EQ((*b.packet)[1].sValue, CStringB("abc"));
}

TEST_F(TrendDataTest, APageThatCouldNotBeReadGivesEmptyValuesMarkedAsFailed)
{
    Clients({Key(1, 0), Key(2, 0)}, {});
    device->m_TriggerRequest.bActive = false;
    // An empty page stands for one that could not be read, and only the active client is answered.
    device->DecodeParamData(CStringB());
    ASSERT_TRUE(deliverPosted());
    ASSERT_EQ(trend.count(WM_PARAMDATA), 1u);
    EXPECT_EQ(trigger.count(WM_PARAMDATA), 0u);
    const Recorder::Got a = trend.of(WM_PARAMDATA)[0];
    EXPECT_EQ(a.lParam, 1);
    ASSERT_EQ(a.packet->size(), 2u);
    for (const CParamData &value : *a.packet)
        EXPECT_TRUE(value.sValue.isEmpty());
}

TEST_F(TrendDataTest, AValueWithoutDescriptorOrBeyondThePageLeavesTheRestEmpty)
{
    Clients({Key(1, 0), Key(9, 0), Key(2, 0)}, {});
    CStringB page("\x03\x00\x00\x11\x22", 5);
    device->DecodeParamData(page);
    ASSERT_TRUE(deliverPosted());
    const Recorder::Got a = trend.of(WM_PARAMDATA)[0];
    ASSERT_EQ(a.packet->size(), 3u);
    EXPECT_EQ((*a.packet)[0].sValue, CStringB("\x11\x22", 2));
    // Key 9 has no descriptor, so its value stays empty. Key 2's four bytes would lie beyond the
    // five-byte page, so its value is empty too.
    EXPECT_TRUE((*a.packet)[1].sValue.isEmpty());
    EXPECT_TRUE((*a.packet)[2].sValue.isEmpty());
}

} // namespace
} // namespace vut_testing
