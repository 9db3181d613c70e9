// A Vut device object's read side end to end through the link against the simulated unit:
// login, the start-up pages with their descriptors and tree, single and indexed values, a
// page, the error history, and the answers while the unit is not ready.
#include "tests/device/vut/vut_rig.h"

namespace {

using namespace vut_testing;

// Drives a started-up device object through its read calls against the simulated unit and compares
// each answer with the unit model: the pages and references read at start-up, the parameter tree
// posted to the page window, single reads with the one request each makes, a whole page with its
// progress, the error history from its newest entry, and the refusals while the frame reports the
// unit not ready or the program closing. Every fixture calls StartUp(2), which is the level the
// tree checks below are written for. Each test then makes a call, waits for the posted message on
// a recording window and checks it against the simulator.
struct ReadRig : VutRig {
    ReadRig() { EXPECT_TRUE(StartUp(2)); }
};

TEST(VutDeviceRead, LoginAndTheStartUpReadBringTheDescribingPagesAndTheTree)
{
    ReadRig rig;
    // The last start-up progress message carries wParam 0xFFFE and lParam 8, which equals the
    // number of describing pages compared below.
    const Recorder::Got end = rig.parent.of(WM_ALLPGLNG).back();
    EXPECT_EQ(end.wParam, 0xFFFEu);
    EXPECT_EQ(end.lParam, 8);
    const sim::UnitModel unit = rig.sim.unit();
    // The vector is indexed by page number, so it needs nine slots, and only pages 1 to 8 are
    // compared.
    ASSERT_EQ(rig.device->m_tPageData.size(), 9u);
    for (int page = 1; page <= 8; ++page)
        EXPECT_EQ(rig.device->m_tPageData[std::size_t(page)], ToBytes(unit.pageAsRead(page))) << page;
    // The references resolve to parameter numbers through the start-up pages: 911 for the
    // confirmation and 701 for the error history, the numbers the write and history tests use.
    EXPECT_EQ(rig.device->GetParaNrRef(CAutomatVut::RefConfirmation), 911);
    EXPECT_EQ(rig.device->GetParaNrRef(CAutomatVut::RefErrorHistory), 701);

    const auto tree = VutRig::WaitFor(rig.page, WM_PARAMTREE);
    ASSERT_TRUE(tree && tree->ownedTree);
    // The descriptors as the unit describes them: every one it has, each with its own number.
    EXPECT_EQ(rig.device->ParamInfos().size(), unit.vut.descriptors.size());
    CParamInfo info;
    // A descriptor lookup with index 0. Parameter 953 is described with three elements and an
    // upper limit of 1000.
    ASSERT_TRUE(rig.device->GetParamInfo(953, &info, 0));
    EXPECT_EQ(info.cElements, 3);
    EXPECT_EQ(info.GetMax(), 1000);
    // Level 2 sees group 100 and the indexed parameter 953 with its three elements.
    const std::vector<CParamTree> &elements = *tree->ownedTree;
    // True only when one element matches all three of number, index and level.
    const auto has = [&](int number, int index, int level) {
        return std::any_of(elements.begin(), elements.end(), [&](const CParamTree &e) {
            return e.nParNr == number && e.nParIdx == index && e.cLevel == level;
        });
    };
    EXPECT_TRUE(has(100, 0, 1));
    // An indexed parameter appears as a head with index -1 one level below its group, and each
    // element appears one level further down. Index 2 is the last of its three elements.
    EXPECT_TRUE(has(953, -1, 2));
    EXPECT_TRUE(has(953, 2, 3));
    EXPECT_FALSE(has(105, 0, 2)) << "read level 4";
    EXPECT_FALSE(has(701, 0, 2)) << "the error history has a page of its own";
}

TEST(VutDeviceRead, SingleAndIndexedValuesComeAsTheUnitKeepsThem)
{
    ReadRig rig;
    // Plain and indexed numbers are mixed here. The transcript is cleared before each read so the
    // wire check sees only that read's request.
    const std::vector<std::pair<int, int>> values = {{902, 0}, {922, 1}, {953, 2}, {955, 1}, {101, 0}};
    for (const auto &[number, index] : values) {
        SCOPED_TRACE(::testing::Message() << number << "[" << index << "]");
        rig.sim.clearTranscript();
        const auto got = rig.Read(number, index);
        ASSERT_TRUE(got);
        EXPECT_EQ(got->nParNr, number);
        EXPECT_EQ(got->nParIdx, index);
        EXPECT_EQ(got->sValue, ToBytes(rig.Value(number, index)));
        EXPECT_TRUE(got->IsConsistent());
        // A single read makes exactly one request, written as "read N[I]", so a retry or an extra
        // read would make the vector longer.
        EXPECT_EQ(rig.WireOnce(), (std::vector<std::string>{"read " + std::to_string(number) + "[" + std::to_string(index)
                                                        + "]"}));
    }
}

TEST(VutDeviceRead, TheCurrentPhaseIsReadFromItsReference)
{
    ReadRig rig;
    rig.sim.clearTranscript();
    // The current phase sits at 945, so a single read of 945[0] is the whole exchange.
    ASSERT_TRUE(rig.device->RefreshCurrentPhase(rig.page.handle(), WM_PARAMVALUE));
    const auto got = VutRig::WaitFor(rig.page, WM_PARAMVALUE);
    ASSERT_TRUE(got && got->value);
    EXPECT_EQ(got->value->nParNr, 945);
    EXPECT_EQ(rig.WireOnce(), std::vector<std::string>{"read 945[0]"});
}

TEST(VutDeviceRead, APageComesWholeToItsCaller)
{
    ReadRig rig;
    // Page 9 is not a start-up page, so it is fetched from the unit. A return of 0 means the read
    // has started, and the bytes arrive later in WM_PAGEDATA.
    ASSERT_EQ(rig.device->GetPage(rig.page.handle(), WM_PAGEDATA, 9), 0);
    const auto got = VutRig::WaitFor(rig.page, WM_PAGEDATA);
    ASSERT_TRUE(got && got->bytes);
    EXPECT_EQ(*got->bytes, ToBytes(rig.sim.unit().pageAsRead(9)));
    // Progress after each chunk, the page number with it, and its end.
    const std::vector<Recorder::Got> progress = rig.page.of(WM_ALLPGLNG);
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.back().wParam, 9u);
    EXPECT_EQ(progress.back().lParam, 0xFFFF);
}

TEST(VutDeviceRead, TheErrorHistoryRunsFromTheNewestEntry)
{
    ReadRig rig;
    // The static status read leaves the newest entry in the store; the unit's ring has 10.
    rig.device->Status().SetValue(CAutomatStatus::NewestError, 3, static_cast<std::uint16_t>(~3));
    ASSERT_EQ(rig.device->GetErrorHistory(rig.page.handle(), WM_LOCK), 0);
    const auto got = VutRig::WaitFor(rig.page, WM_LOCK);
    ASSERT_TRUE(got && got->history);
    const tErrorHistory &history = *got->history;
    // Seven column infos, starting with the code column 701. Words[4] is 24, the same width
    // GetFixWidth(705) gives.
    ASSERT_EQ(history.Infos.size(), 7u);
    EXPECT_EQ(history.Infos[0].nParNr, 701);
    EXPECT_EQ(history.Words[4], 24u);
    std::vector<int> entries;
    for (const CParamData &value : history.Values)
        if (value.nParNr == 701)
            entries.push_back(value.nParIdx);
    EXPECT_EQ(entries, (std::vector<int>{3, 2, 1, 0, 9, 8, 7, 6, 5, 4}));
    for (const CParamData &value : history.Values)
        EXPECT_EQ(value.sValue, ToBytes(rig.Value(value.nParNr, value.nParIdx))) << value.nParNr << "[" << value.nParIdx
                                                                                 << "]";
}

TEST(VutDeviceRead, AnUnitNotReadyOrAClosingProgramStartsNothing)
{
    ReadRig rig;
    rig.sim.clearTranscript();
    // With status 0 every call refuses at once with its own result: false for a value, -8 for a
    // page or the history, and -1 for all pages.
    rig.frame.status = 0;
    EXPECT_FALSE(rig.device->GetParamValue(rig.page.handle(), WM_PARAMVALUE, 902, ~902, 0, ~0));
    EXPECT_EQ(rig.device->GetPage(rig.page.handle(), WM_PAGEDATA, 9), -8);
    EXPECT_EQ(rig.device->GetAllPages(rig.parent.handle()), -1);
    EXPECT_EQ(rig.device->GetErrorHistory(rig.page.handle(), WM_LOCK), -8);
    rig.frame.status = 1;
    // With the unit ready again but the program closing, the refusal changes to -1.
    rig.frame.closing = true;
    EXPECT_EQ(rig.device->GetPage(rig.page.handle(), WM_PAGEDATA, 9), -1);
    EXPECT_FALSE(rig.device->m_bModeOnline) << "a closing program asks the unit nothing more";
    // Posted messages are delivered first, so any request queued by the calls above would reach
    // the wire before the empty check runs.
    testing_support::deliverPosted();
    EXPECT_TRUE(rig.WireOnce().empty());
}

TEST(VutDeviceRead, AnIndexZeroWithComplementZeroMeansIndexZero)
{
    ReadRig rig;
    // Although ~0 is -1, the pair index 0 and complement 0 is still accepted and read as index 0.
    ASSERT_TRUE(rig.device->GetParamValue(rig.page.handle(), WM_PARAMVALUE, 902, ~902, 0, 0));
    const auto got = VutRig::WaitFor(rig.page, WM_PARAMVALUE);
    ASSERT_TRUE(got && got->value);
    EXPECT_EQ(got->value->sValue, ToBytes(rig.Value(902, 0)));
}

} // namespace
