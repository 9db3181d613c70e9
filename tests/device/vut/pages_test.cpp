// What the Vut device object reads from the unit's pages: descriptors, reference numbers, the
// page-information list, the parameter tree, and its fixed status lines.
#include "tests/device/vut/vut_fixture.h"

#include "foundation/window_messages.h"
#include "tests/common/wait.h"

namespace vut_testing {
namespace {

using S = CAutomatStatus;

// Collects the parameter numbers in the order the map returned by ParamInfos iterates them, which
// is ascending. The tests can therefore compare the result against sorted literals.
std::vector<int> Numbers(const CAutomatVut &device)
{
    std::vector<int> numbers;
    for (const auto &[number, info] : device.ParamInfos())
        numbers.push_back(number);
    return numbers;
}

// All five records carry number 1, yet they come out as 1, 2, 3, 41 and 42. The number therefore
// follows from the group and the position in it: group times twenty plus position plus one. The
// fourth record is the first of group 2, so it becomes 2*20+1 = 41 and keeps its max of 103.
TEST_F(VutTest, GroupWordsGiveEachGroupOfTwentyNumbersItsRecords)
{
    auto &pages = device->m_tPageData;
    // Nine pages, so that every page index the device looks at exists, even though only the
    // descriptor and group pages are filled.
    pages.resize(9);
    for (int i = 0; i < 5; ++i) {
        Rec r;
        r.number = 1;
        r.max = 100 + i;
        pages[CAutomatVut::PageDescriptors] += Record(r);
    }
    // Words 0, 3, 3, 5: group 0 has three records, group 1 none, group 2 two.
    for (const int word : {0, 3, 3, 5})
        PutWord(pages[CAutomatVut::PageGroups], word);
    // The group words are read as running ends: 0, 3, 3, 5 hands records 0 to 2 to group 0, none
    // to group 1, and records 3 and 4 to group 2.
    ASSERT_TRUE(device->GenerateParamInfo());
    EXPECT_EQ(Numbers(*device), (std::vector<int>{1, 2, 3, 41, 42}));
    CParamInfo info;
    ASSERT_TRUE(device->GetParamInfo(41, &info, 0));
    EXPECT_EQ(info.GetMax(), 103);
    ASSERT_TRUE(device->GetParamInfo(42, &info, 0));
    EXPECT_EQ(info.GetMax(), 104);
}

// A single, non-indexed parameter gets nParIdx -1. Every other descriptor field lands in its own
// CParamInfo member unchanged, including a negative min.
TEST_F(VutTest, ARecordGivesEveryFieldOfItsDescriptor)
{
    Rec r{.number = 1, .type = 4, .resolution = 3, .unit = 17, .edit = 5, .min = -70000, .max = 123456,
          .writeLevel = 3, .readLevel = 2, .filter = 0x36, .count = 9, .page = 12, .offset = 0x1234};
    SetDescriptorPages(device->m_tPageData, {r});
    ASSERT_TRUE(device->GenerateParamInfo());
    CParamInfo info;
    ASSERT_TRUE(device->GetParamInfo(1, &info, 0));
    EXPECT_EQ(info.nParNr, 1);
    EXPECT_EQ(info.nParIdx, -1);
    EXPECT_EQ(info.cType, 4);
    EXPECT_EQ(info.cResolution, 3);
    EXPECT_EQ(info.cUnit, 17);
    EXPECT_EQ(info.cEdit, 5);
    EXPECT_EQ(info.GetMin(), -70000);
    EXPECT_EQ(info.GetMax(), 123456);
    EXPECT_EQ(info.cPassWr, 3);
    EXPECT_EQ(info.cPassRd, 2);
    EXPECT_EQ(info.cAvail, 0x36);
    EXPECT_EQ(info.cElements, 9);
    EXPECT_EQ(info.nPage, 12);
    EXPECT_EQ(info.nOffset, 0x1234);
    std::uint8_t type = 0, resolution = 0, unit = 0;
    // GetParamTypeResUnit fills its three outputs only for a known number. It answers false for
    // number 2, which has no descriptor.
    ASSERT_TRUE(device->GetParamTypeResUnit(1, type, resolution, unit));
    EXPECT_EQ(std::tie(type, resolution, unit), std::make_tuple(4, 3, 17));
    EXPECT_FALSE(device->GetParamTypeResUnit(2, type, resolution, unit));
    // An empty errorInvers shows that building from a well-formed record reported no error to the
    // frame.
    EXPECT_TRUE(frame.errorInvers.empty());
}

// The descriptor asks for resolution 5, but type 8 comes out with 2. Types 12 and 13 take the
// range 0 to 37199 whatever min and max the record gives.
TEST_F(VutTest, TypeEightAlwaysHasTwoDecimalsAndDatesTheirOwnRange)
{
    SetDescriptorPages(device->m_tPageData, {{.number = 1, .type = 8, .resolution = 5, .min = 7, .max = 9},
                                             {.number = 2, .type = 12, .min = 7, .max = 9},
                                             {.number = 3, .type = 13, .min = 7, .max = 9}});
    ASSERT_TRUE(device->GenerateParamInfo());
    CParamInfo info;
    ASSERT_TRUE(device->GetParamInfo(1, &info, 0));
    EXPECT_EQ(info.cResolution, 2);
    EXPECT_EQ(std::make_pair(info.GetMin(), info.GetMax()), std::make_pair(7, 9));
    for (const int number : {2, 3}) {
        ASSERT_TRUE(device->GetParamInfo(number, &info, 0));
        EXPECT_EQ(std::make_pair(info.GetMin(), info.GetMax()), std::make_pair(0, 37199)) << number;
    }
}

// Cutting 25 bytes off the descriptor page leaves fewer whole records than the group words
// announce. Building stops at the first missing record and still returns true, keeping only number
// 1.
TEST_F(VutTest, ADescriptorPageShorterThanItsGroupsAnnounceEndsTheBuilding)
{
    SetDescriptorPages(device->m_tPageData, {{.number = 1}, {.number = 2}, {.number = 3}});
    device->m_tPageData[CAutomatVut::PageDescriptors].chop(25);
    ASSERT_TRUE(device->GenerateParamInfo());
    EXPECT_EQ(Numbers(*device), (std::vector<int>{1}));

    // A device with no page data at all cannot build anything, so GenerateParamInfo returns false.
    CAutomatVut fresh;
    EXPECT_FALSE(fresh.GenerateParamInfo());
}

// With no reference data every lookup gives 0. After filling, only the set numbers answer, and 51
// or a negative number still gives 0 instead of failing.
TEST_F(VutTest, ReferenceNumbersComeFromPageEightAndAreZeroBeyondIt)
{
    EXPECT_EQ(device->GetParaNrRef(1), 0);
    SetReferences(device->m_tPageData, {{1, 0x0123}, {50, 101}});
    EXPECT_EQ(device->GetParaNrRef(1), 0x0123);
    EXPECT_EQ(device->GetParaNrRef(50), 101);
    EXPECT_EQ(device->GetParaNrRef(51), 0);
    EXPECT_EQ(device->GetParaNrRef(-1), 0);
    // GetHWInfoParams ignores the references just written and returns its own fixed six numbers.
    std::vector<std::uint16_t> hardware;
    ASSERT_TRUE(device->GetHWInfoParams(hardware));
    EXPECT_EQ(hardware, (std::vector<std::uint16_t>{101, 102, 103, 105, 107, 113}));
}

// Each case gives the information-page words, the login level, whether the frame reports ready,
// the expected return code and the expected list. At level 3 only 101 survives; level 4 adds 12000
// and 300. 705 and 20000 are dropped at both levels.
TEST_F(VutTest, PageInformationListHidesHistoryPagesAndTheMakersPagesBelowTheirLevel)
{
    struct Case {
        std::vector<int> words;
        int level;
        bool ready;
        int result;
        std::vector<std::uint16_t> list;
    };
    // The codes seen here: a two-word page gives -2, an empty page -1, and a unit that is not
    // ready gives 0 with an empty list.
    const std::vector<Case> cases = {
        {{101, 705, 12000, 300, 20000}, 3, true, 0, {101}},
        {{101, 705, 12000, 300, 20000}, 4, true, 0, {101, 12000, 300}},
        {{101, 300}, 4, true, -2, {}},
        {{}, 4, true, -1, {}},
        {{101, 20000}, 4, false, 0, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.words));
        // Resets all nine pages per case so that words from the previous case cannot leak into the
        // next.
        device->m_tPageData.assign(9, CStringB());
        for (const int word : c.words)
            PutWord(device->m_tPageData[CAutomatVut::PageInformation], word);
        device->m_Login.nUsr = static_cast<std::uint16_t>(c.level);
        frame.status = c.ready ? 1 : 0;
        // Starting from {7} proves that every outcome, including each failure, clears the caller's
        // list first.
        std::vector<std::uint16_t> list = {7};
        EXPECT_EQ(device->GetParamPageInfoList(list), c.result);
        EXPECT_EQ(list, c.list);
    }
    frame.status = 1;
    // With only six pages present the call returns -3 before reading any word.
    device->m_tPageData.resize(6);
    std::vector<std::uint16_t> list;
    EXPECT_EQ(device->GetParamPageInfoList(list), -3);
}

// The fixture sets configuration 0x01, fuel 0, enabling value 0 and user level 2. It then loads
// ten descriptors, each aimed at one rule of the tree: write level, edit, read level, filter,
// element count and type.
class TreeTest : public VutTest {
protected:
    TreeTest()
    {
        Set(S::Configuration, 0x01); // variant 1, both fuels
        Set(S::CurrentFuel, 0);
        Set(S::EnablingValue, 0);
        device->m_Login.nUsr = 2;
        SetDescriptorPages(device->m_tPageData,
                           {{.number = 101, .writeLevel = 2},
                            {.number = 102, .edit = 0},
                            {.number = 103, .writeLevel = 3},
                            {.number = 104, .readLevel = 3},
                            {.number = 105, .filter = 0x20},       // another device variant
                            {.number = 106, .filter = 0x11},       // needs the enabling value
                            {.number = 107, .count = 3},
                            {.number = 108, .type = 11, .count = 8},
                            {.number = 401},
                            {.number = 701}});
        // The return value is ignored here; the tests check the resulting ParamInfos through the
        // tree instead.
        device->GenerateParamInfo();
    }

    // Clears the recorded messages first so that Outcomes sees only this build's reports. The
    // posted WM_LOGPARAMINFO messages reach the recorder only after deliverPosted.
    std::vector<CParamTree> Tree()
    {
        parent.got.clear();
        std::vector<CParamTree> tree;
        EXPECT_TRUE(device->GenerateParamTree(device->ParamInfos(), tree));
        testing_support::deliverPosted();
        return tree;
    }

    // Keys each reported parameter to the lParam of its WM_LOGPARAMINFO. A second report for the
    // same number overwrites the first.
    std::map<int, platform::LParam> Outcomes() const
    {
        std::map<int, platform::LParam> outcomes;
        for (const Recorder::Got &g : parent.of(WM_LOGPARAMINFO))
            outcomes[g.info->nParNr] = g.lParam;
        return outcomes;
    }
};

// Group 100 gets a heading entry ahead of its members. The three-element 107 appears as a parent
// with index -1 followed by indices 0 to 2. 108 of type 11 stays a single entry despite its count
// of 8. 104, 105 and 106 are left out, as are 401 and 701.
TEST_F(TreeTest, TheTreeHoldsWhatTheUserMayReadUnderItsGroupAndTellsTheLoginDialogWhy)
{
    const std::vector<CParamTree> tree = Tree();
    const std::vector<CParamTree> expected = {
        {100, 0, 1, true, false},   {101, 0, 2, false, false}, {102, 0, 2, true, false},
        {103, 0, 2, true, false},   {107, -1, 2, true, false}, {107, 0, 3, false, true},
        {107, 1, 3, false, true},   {107, 2, 3, false, true},  {108, 0, 2, false, false},
    };
    EXPECT_EQ(tree, expected);
    // 1: shown read-only, 2: filtered out, 3: above the user's level; groups 400 and 700 unsaid.
    const std::map<int, platform::LParam> outcomes = {{101, 0}, {102, 1}, {103, 1}, {104, 3},
                                                      {105, 2}, {106, 2}, {107, 0}, {108, 0}};
    EXPECT_EQ(Outcomes(), outcomes);
}

// The filter bits pair with configuration and fuel as these cases show. Configurations 0, 1, 2 and
// 3 admit 0x20, 0x10, 0x40 and 0x80. Fuel 1 rejects 0x02 and admits 0x04. Bit 0x01 needs the
// enabling value. Bit 0x08 needs configuration bit 0x80.
TEST_F(TreeTest, FilterFollowsVariantFuelEnablingValueAndGroupFour)
{
    struct Case {
        std::uint16_t s7;
        std::uint16_t fuel;
        std::uint16_t enabling;
        std::uint8_t filter;
        bool shown;
    };
    const std::vector<Case> cases = {
        {0x00, 0, 0, 0x20, true},  {0x00, 0, 0, 0x10, false}, {0x02, 0, 0, 0x40, true}, {0x03, 0, 0, 0x80, true},
        {0x02, 0, 0, 0x02 | 0x40, true}, {0x02, 1, 0, 0x02 | 0x40, false}, {0x02, 1, 0, 0x04 | 0x40, true},
        {0x03, 1, 0, 0x02 | 0x80, true}, // bit 0 of the configuration: both fuels
        {0x01, 0, 1, 0x01 | 0x10, true}, {0x01, 0, 0, 0x08 | 0x10, false}, {0x81, 0, 0, 0x08 | 0x10, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message() << "s7 " << c.s7 << " fuel " << c.fuel << " filter " << int(c.filter));
        Set(S::Configuration, c.s7);
        Set(S::CurrentFuel, c.fuel);
        Set(S::EnablingValue, c.enabling);
        SetDescriptorPages(device->m_tPageData, {{.number = 101, .filter = c.filter}});
        device->GenerateParamInfo();
        // Builds the tree from a map holding only 101, so an empty tree can only mean that 101
        // itself was filtered out.
        std::map<int, CParamInfo> one = {{101, device->ParamInfos().at(101)}};
        parent.got.clear();
        std::vector<CParamTree> tree;
        ASSERT_TRUE(device->GenerateParamTree(one, tree));
        EXPECT_EQ(!tree.empty(), c.shown);
    }
}

// A freshly made device with the same pages and level builds a tree in which every element is
// read-only. This includes 101, which the online fixture shows writable at level 2.
TEST_F(TreeTest, OfflineEveryElementIsReadOnly)
{
    CAutomatVut offline;
    offline.m_Login.nUsr = 2;
    offline.Status().SetValue(S::Configuration, 1, static_cast<std::uint16_t>(~1));
    offline.m_tPageData = device->m_tPageData;
    offline.GenerateParamInfo();
    std::vector<CParamTree> tree;
    ASSERT_TRUE(offline.GenerateParamTree(offline.ParamInfos(), tree));
    ASSERT_FALSE(tree.empty());
    for (const CParamTree &element : tree)
        EXPECT_TRUE(element.bReadOnly) << element.nParNr << "[" << element.nParIdx << "]";
}

// GetParamTree posts WM_PARAMTREE with lParam 4 and a tree object owned by the receiver, equal in
// content to the device's m_ParamTree.
TEST_F(TreeTest, TheTreeIsPostedAsTheReceiversOwnCopy)
{
    ASSERT_TRUE(device->GetParamTree(caller.handle()));
    ASSERT_TRUE(testing_support::processEventsUntil([&] { return caller.count(WM_PARAMTREE) == 1; }));
    const Recorder::Got got = caller.of(WM_PARAMTREE)[0];
    EXPECT_EQ(got.lParam, 4);
    ASSERT_TRUE(got.ownedTree);
    EXPECT_EQ(*got.ownedTree, device->m_ParamTree);
}

// Construction already holds the 27 fixed rows. Each call to DefineStatus appends all of them
// again, so a second definition gives 54 rather than replacing them.
TEST_F(VutTest, TheStatusLinesAreTheFixedRowsAppendedOnce)
{
    const QStringList &lines = device->m_StatusLines;
    ASSERT_EQ(lines.size(), 27);
    EXPECT_EQ(lines[0], QStringLiteral("STATE\t-1\t-1\t-1\t-1\tSEPARATOR\t--  General Information  --"));
    EXPECT_EQ(lines[11], QStringLiteral("BIT\t3\tLuftdruckw\u00e4chter"));
    EXPECT_EQ(lines[18], QStringLiteral("INPUT\t947\t1\t947\t1\tBIT"));
    EXPECT_EQ(lines[19], QStringLiteral("BIT\t5\tFuel1"));
    EXPECT_EQ(lines[20], QStringLiteral("OUTPUT\t950\t0\t950\t0\tBIT"));
    EXPECT_EQ(lines[26], QStringLiteral("BIT\t5\tPV"));
    // Every row line names the same parameter for both fuels.
    for (const QString &line : lines) {
        const QStringList fields = line.split('\t');
        if (fields[0] != QLatin1String("BIT")) {
            EXPECT_EQ(fields[1], fields[3]) << line.toStdString();
            EXPECT_EQ(fields[2], fields[4]) << line.toStdString();
        }
    }
    device->DefineStatus();
    EXPECT_EQ(device->m_StatusLines.size(), 54);
}

// These family constants are fixed answers that depend on no page data or login.
TEST_F(VutTest, TheFamilyAnswersItsConstants)
{
    EXPECT_EQ(device->GetNoErrorCode(), 51400);
    EXPECT_EQ(device->GetTabMask(), 63);
    EXPECT_EQ(device->m_Ident.cAutomatType, 3);
    EXPECT_FALSE(device->SupportsMultiplyParametersUpdate());
    EXPECT_FALSE(device->IsChangeAllowed(0));
    EXPECT_FALSE(device->IsDriveAllowed(0));
    EXPECT_FALSE(device->Reserved2(0));
}

} // namespace
} // namespace vut_testing
