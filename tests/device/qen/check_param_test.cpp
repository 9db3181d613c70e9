// The check of the marked parameters' values after a login.
#include "tests/device/qen/qen_rig.h"

namespace {

using namespace qen_testing;

// Keeps the lists of WM_FIRSTINIT as the main frame does.
class ListKeeper : public platform::MessageWindow {
public:
    // One entry per WM_FIRSTINIT, in the order the messages arrive; a message without a list
    // payload adds an empty list, so the indices still match those of counts.
    std::vector<std::vector<CParamInfo>> lists;
    // The lParam of each WM_FIRSTINIT, parallel to lists; the tests expect it to equal the number
    // of listed parameters.
    std::vector<platform::LParam> counts;

protected:
    // Only WM_FIRSTINIT is recorded; every other message is answered with 0 and otherwise ignored.
    platform::LResult windowProc(platform::Message &m) override
    {
        if (m.id == WM_FIRSTINIT) {
            // The list is taken out of the message and copied into lists, so each check's list
            // stays with this holder after later checks arrive.
            auto list = m.payload.take<std::vector<CParamInfo>>();
            lists.push_back(list ? *list : std::vector<CParamInfo>{});
            counts.push_back(m.lParam);
        }
        return 0;
    }
};

class Qen78Check : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The unit must be connected before its value 280 is changed and before the transcript is
        // cleared.
        ASSERT_TRUE(rig.Start());
        // 280 holds 0x2C01, far above its maximum of 600.
        rig.sim.withUnit([](sim::UnitModel &u) { u.setValue(280, 0, {0x2C, 0x01}); });
        // Clearing here leaves only the check's own calls on the wire, which lets a test expect
        // exactly "read 280[0]".
        rig.sim.clearTranscript();
    }
    // True only if the check starts (answer 0) and a new list arrives; an error posted to the
    // parent ends the wait early and makes the result false.
    bool Check()
    {
        const std::size_t before = keeper.lists.size();
        return rig.device->StartParamCheck(keeper.handle(), 0, 0) == 0
            && processEventsUntil([&] { return keeper.lists.size() > before || rig.parent.count(WM_ERROR) > 0; })
            && keeper.lists.size() > before;
    }
    static std::vector<int> Numbers(const std::vector<CParamInfo> &list)
    {
        std::vector<int> numbers;
        for (const CParamInfo &info : list)
            numbers.push_back(info.nParNr);
        return numbers;
    }

    QenRig<CAutomatQen78> rig{sim::qen78Unit()};
    ListKeeper keeper;
};

TEST_F(Qen78Check, ListsTheMarkedValuesOutOfRange)
{
    ASSERT_TRUE(Check());
    EXPECT_EQ(Numbers(keeper.lists.back()), std::vector<int>{280});
    EXPECT_EQ(keeper.counts.back(), 1);
    // Only the marked parameter was read.
    EXPECT_EQ(rig.WireOnce(), std::vector<std::string>{"read 280[0]"});
    EXPECT_TRUE(rig.frame.logContains("ParamCheck: Out of range:, 280[0]"));
}

TEST_F(Qen78Check, AnInRangeValueIsNotListed)
{
    // Bytes 0x00 0x64 are 100, which is under the maximum of 600, so the check should list
    // nothing.
    rig.sim.withUnit([](sim::UnitModel &u) { u.setValue(280, 0, {0x00, 0x64}); });
    ASSERT_TRUE(Check());
    EXPECT_TRUE(keeper.lists.back().empty());
    EXPECT_EQ(keeper.counts.back(), 0);
}

TEST_F(Qen78Check, ASecondCheckLeavesTheFirstListWithItsHolder)
{
    ASSERT_TRUE(Check());
    const std::vector<CParamInfo> first = keeper.lists.back();
    ASSERT_TRUE(Check());
    ASSERT_EQ(keeper.lists.size(), 2u);
    EXPECT_EQ(Numbers(keeper.lists[0]), Numbers(first));
    EXPECT_EQ(keeper.lists[0][0].nParNr, 280);
}

TEST_F(Qen78Check, AReloadOfTheImageMeanwhileDoesNotDisturbIt)
{
    // The count is taken first, so the wait below needs a WM_ALLPGLNG newer than any sent during
    // setup.
    const std::size_t loads = rig.parent.count(WM_ALLPGLNG);
    ASSERT_EQ(rig.device->StartParamCheck(keeper.handle(), 0, 0), 0);
    // The reload rebuilds the parameter map while the check walks it.
    ASSERT_EQ(rig.device->GetAllPages(platform::WindowHandle::None), 0);
    ASSERT_TRUE(processEventsUntil([&] { return !keeper.lists.empty() && rig.parent.count(WM_ALLPGLNG) > loads; }));
    EXPECT_EQ(Numbers(keeper.lists.back()), std::vector<int>{280});
    EXPECT_EQ(rig.parent.count(WM_ERROR), 0u);
}

TEST_F(Qen78Check, WaitsWhileAWriteHoldsExclusiveMode)
{
    rig.frame.exclusive = true;
    ASSERT_EQ(rig.device->StartParamCheck(keeper.handle(), 0, 0), 0);
    // The predicate is never true, so this only pumps events for 100 ms and gives a check that
    // ignored exclusive mode time to show up.
    processEventsUntil([] { return false; }, std::chrono::milliseconds(100));
    EXPECT_TRUE(keeper.lists.empty());
    EXPECT_TRUE(rig.WireOnce().empty());
    rig.frame.exclusive = false;
    ASSERT_TRUE(processEventsUntil([&] { return !keeper.lists.empty(); }));
    EXPECT_EQ(Numbers(keeper.lists.back()), std::vector<int>{280});
}

TEST_F(Qen78Check, NotReadyOrClosingStartsNothing)
{
    // Status 0 answers -7. Closing answers -1 even while the status is still 0, so closing is
    // decided before readiness.
    rig.frame.status = 0;
    EXPECT_EQ(rig.device->StartParamCheck(keeper.handle(), 0, 0), -7);
    rig.frame.closing = true;
    EXPECT_EQ(rig.device->StartParamCheck(keeper.handle(), 0, 0), -1);
    rig.frame.closing = false;
    CAutomatQen qen;
    EXPECT_EQ(qen.StartParamCheck(keeper.handle(), 0, 0), -1) << "the Qen family has no check";
}

} // namespace
