/*
 * Tests what the device data offers the user interface: status lines from GetParamStatus, the
 * parameter tree from GetParamTree, the status files in the source tree, and CParamTreeBuilder's
 * ordering. StatusTest points the parameters at a temporary status folder in SetUp, so each test
 * writes its own status file before asking for lines. A line holds a category, the number and
 * index twice, and VALUE or LED. ParamTreeTest trims one map down to a few parameters and checks
 * what each access level sees and may edit.
 */
#include "tests/device/image_fixture.h"

#include "device/tag_file.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

using testing_support::Bytes;
using testing_support::ImageTest;

class StatusTest : public ImageTest {
protected:
    void SetUp() override
    {
        ImageTest::SetUp();
        // Without the folder every later path would be meaningless, so the test stops here.
        ASSERT_TRUE(m_folder.isValid());
        m_data.Parameters().SetStatusFolder(m_folder.path());
    }

    void WriteStatusFile(const char *name, const QByteArray &text)
    {
        // The file is closed when QFile leaves scope, before GetParamStatus reads it.
        QFile file(m_folder.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    }

    QTemporaryDir m_folder;
};

TEST_F(StatusTest, Qen78LinesFollowTheElementsAndTheReadableValues)
{
    WriteStatusFile("status_Qen78.xml", "<state>3305;903;3128</state>\r\n<output>3128;3033; 978x</output>\r\n");
    // Level 4 and online; the next test notes that 962, 977 and 978 need level 4.
    m_data.SetAppConfig(testing_support::LoginAt(4), true, platform::WindowHandle::None);
    m_data.SetDeviceType(block_family::Qen78);
    m_data.AddPacketParams(CStringB(10, 0));
    // Element 5 with its value and its indicator, element 33, output 128.
    Load(block_family::Qen78, {{3, {5, 0x21, 5, 0x29, 33, 0x43, 128, 0}}});
    // Starts non-empty to show that GetParamStatus replaces the list rather than appending to it.
    QStringList lines{"stale"};
    ASSERT_TRUE(m_data.GetParamStatus(lines));
    // 903, 922, 935, 936 and 961 are missing from the map (the packet is too short for them).
    const QStringList expected{
        "STATE\t3305\t0\t3305\t0\tVALUE", "INPUT\t3005\t0\t3005\t0\tLED",
        "OUTPUT\t3033\t0\t3033\t0\tLED",  "STATE\t3128\t0\t3128\t0\tLED",
        "INPUT\t962\t0\t962\t0\tVALUE",   "INPUT\t977\t0\t977\t0\tVALUE",
    };
    // Element numbers show up as 3000 plus the element, so elements 5 and 33 give 3005 and 3033.
    // The eight lines after these six end with element 7 of 978.
    QStringList withoutHistory = lines.mid(0, expected.size());
    EXPECT_EQ(withoutHistory, expected);
    ASSERT_EQ(lines.size(), expected.size() + 8);
    EXPECT_EQ(lines.last(), "OUTPUT\t978\t7\t978\t7\tVALUE");
}

TEST_F(StatusTest, ReadLevelFiltersOnlyTheFixedValues)
{
    m_data.SetDeviceType(block_family::Qen78);
    m_data.AddPacketParams(CStringB(24, 1));
    // Element 40 gives 3040, following the same 3000-plus-element rule as above.
    Load(block_family::Qen78, {{3, {40, 0x12}}, {11, {5}}});
    // The level is set after Load; GetParamStatus applies it when it runs.
    m_data.SetAppConfig(testing_support::LoginAt(0), true, platform::WindowHandle::None);
    QStringList lines;
    ASSERT_TRUE(m_data.GetParamStatus(lines));
    // 962, 977 and 978 need level 4; 903, 922, 935, 936 and 961 are open to everybody.
    EXPECT_EQ(lines, QStringList({"INPUT\t3040\t0\t3040\t0\tLED", "INPUT\t903\t0\t903\t0\tVALUE",
                                  "INPUT\t922\t0\t922\t0\tVALUE", "INPUT\t935\t0\t935\t0\tVALUE",
                                  "INPUT\t936\t0\t936\t0\tVALUE", "INPUT\t961\t0\t961\t0\tVALUE"}));
    // Nothing was created in place of the missing status file.
    EXPECT_FALSE(QFile::exists(m_folder.filePath("status_Qen78.xml")));
}

TEST_F(StatusTest, QadUnitWithoutQen78ImageListsOnlyTheCommonValues)
{
    m_data.SetAppConfig(testing_support::LoginAt(4), false, platform::WindowHandle::None);
    m_data.SetDeviceType(block_family::Qad);
    m_data.AddPacketParams(CStringB(24, 1));
    // Block 1 holds the unit's name; without a Qen78 image, neither 903 nor 961 appears and 962
    // comes first.
    Load(block_family::Qad, {{1, {'Q', 'a', 'd', 1, 2}}, {11, {5}}});
    QStringList lines;
    ASSERT_TRUE(m_data.GetParamStatus(lines));
    ASSERT_FALSE(lines.isEmpty());
    for (const QString &line : lines)
        EXPECT_FALSE(line.contains("\t903\t") || line.contains("\t961\t")) << line.toStdString();
    EXPECT_EQ(lines.front(), "INPUT\t962\t0\t962\t0\tVALUE");
}

TEST_F(StatusTest, EmptyImageAndMapGiveNoLines)
{
    // Nothing loaded and no packet parameters: the call still succeeds and clears the stale line.
    m_data.SetDeviceType(block_family::Qen);
    QStringList lines{"stale"};
    ASSERT_TRUE(m_data.GetParamStatus(lines));
    EXPECT_TRUE(lines.isEmpty());
}

TEST(ShippedStatusFilesTest, CategoriesOfBothFamilies)
{
    CParameters parameters;
    // Reads the real files from the source tree, so moving one of these numbers to another
    // category fails here.
    parameters.SetStatusFolder(QStringLiteral(TORVA_SOURCE_DIR "/DATA"));
    // Both families must give the same category for each of the five numbers.
    for (const std::uint8_t family : {block_family::Qen78, block_family::Qen}) {
        parameters.SetDeviceType(family);
        CTagFile file;
        ASSERT_TRUE(QFile::exists(parameters.StatusFileName())) << parameters.StatusFileName().toStdString();
        ASSERT_TRUE(file.Load(parameters.StatusFileName()));
        EXPECT_EQ(parameters.GetStatusCategory(file, 962), "STATE");
        EXPECT_EQ(parameters.GetStatusCategory(file, 3128), "OUTPUT");
        EXPECT_EQ(parameters.GetStatusCategory(file, 3255), "OUTPUT");
        EXPECT_EQ(parameters.GetStatusCategory(file, 3001), "INPUT");
        EXPECT_EQ(parameters.GetStatusCategory(file, 3301), "INPUT");
    }
}

// The tree of one map for users of each access level.
struct TreeCase {
    const char *name;
    std::uint16_t level;
    bool online;
    std::vector<CParamTree> expected;
};

class ParamTreeTest : public ImageTest, public ::testing::WithParamInterface<TreeCase> {};

// Builds one expected entry; the fifth field is set exactly when the level is 3.
CParamTree Elem(int number, int index, int level, bool readOnly)
{
    return {number, index, static_cast<std::uint8_t>(level), readOnly, level == 3};
}

// Adds 978 as a level-2 head with index -1, followed by its fourteen elements at level 3 with
// indexes 0 to 13.
std::vector<CParamTree> With978(std::vector<CParamTree> head, bool readOnly)
{
    head.push_back(Elem(978, -1, 2, true));
    for (int i = 0; i < 14; ++i)
        head.push_back(Elem(978, i, 3, readOnly));
    return head;
}

TEST_P(ParamTreeTest, ElementsByAccessLevel)
{
    const TreeCase &c = GetParam();
    m_data.SetDeviceType(block_family::Qen78);
    CStringB packet(16, 1);
    m_data.AddPacketParams(packet);
    CParamMap *map = nullptr;
    m_data.GetParamMap(&map);
    // Keep 978 (read level 4, not editable) and 903 (read level 0), and add an editable
    // parameter of write level 3.
    for (auto it = map->begin(); it != map->end();)
        it = it->first == 978 ? std::next(it) : map->erase(it);
    // 903 is copied from the catalogue so that its real access levels apply; 950 is built by hand
    // with one editable element, read level 2 and write level 3.
    CParamInfoValue p903;
    m_data.Parameters().GetParamInfo(p903, 903);
    map->emplace(903, p903);
    CParamInfoValue p950;
    p950.info.nParNr = 950;
    p950.info.cElements = 1;
    p950.info.cEdit = 1;
    p950.info.cPassWr = 3;
    p950.info.cPassRd = 2;
    map->emplace(950, p950);

    m_data.SetAppConfig(testing_support::LoginAt(c.level), c.online, m_frame.handle());
    // Starts with a stale entry to show that the array is replaced. 900 leads every expected tree
    // although the trimmed map lacks it, so GetParamTree adds it by itself.
    CParamTreeArray tree{Elem(1, 0, 1, true)};
    ASSERT_TRUE(m_data.GetParamTree(tree));
    EXPECT_EQ(tree, c.expected);
}

// Level 4 also sees 978 and its elements. Level 3 may edit 950 online but not offline, level 2
// sees 950 read-only, and level 0 loses 950, whose read level is 2.
INSTANTIATE_TEST_SUITE_P(
    Cases, ParamTreeTest,
    ::testing::Values(
        TreeCase{"vlt_online", 4, true,
                 With978({Elem(900, 0, 1, true), Elem(903, 0, 2, true), Elem(950, 0, 2, false)}, true)},
        TreeCase{"oem_online", 3, true, {Elem(900, 0, 1, true), Elem(903, 0, 2, true), Elem(950, 0, 2, false)}},
        TreeCase{"so_online", 2, true, {Elem(900, 0, 1, true), Elem(903, 0, 2, true), Elem(950, 0, 2, true)}},
        TreeCase{"is_online", 0, true, {Elem(900, 0, 1, true), Elem(903, 0, 2, true)}},
        TreeCase{"oem_offline", 3, false, {Elem(900, 0, 1, true), Elem(903, 0, 2, true), Elem(950, 0, 2, true)}}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(ImageTest, TreeLeavesOutHistoryAndGuardedParametersBelowVlt)
{
    Load(block_family::Qen78, sim::qen78ImageBlocks()); // a Qen7 name: the sub-kind is 4
    m_data.SetAppConfig(testing_support::LoginAt(3), true, m_frame.handle());
    CParamTreeArray tree;
    ASSERT_TRUE(m_data.GetParamTree(tree));
    for (const CParamTree &e : tree) {
        // At level 3, no number from 700 to 799 appears, and neither does 60 or 112.
        EXPECT_FALSE(e.nParNr >= 700 && e.nParNr < 800) << e.nParNr;
        EXPECT_NE(e.nParNr, 60);
        EXPECT_NE(e.nParNr, 112);
    }
    EXPECT_TRUE(m_frame.logContains("GenerateParamTreeInternal: Parameter=60[0] NOT ADDED - LogLevel<VLT"));
    EXPECT_TRUE(m_frame.logContains("GenerateParamTreeInternal: Parameter=101[0], R=0, W=5 ADDED, Dev=4, Usr=3"));
    // The text 101 (type 11, twelve characters) is one element without indexes.
    int count101 = 0;
    for (const CParamTree &e : tree)
        count101 += e.nParNr == 101 ? 1 : 0;
    EXPECT_EQ(count101, 1);
}

// Entries are sorted by number, with a negative number first, and keep their order of adding
// within a number. The second 950 with index 0 and level 2 is dropped although its read-only flag
// differs, so duplicates are judged by number, index and level only.
TEST(ParamTreeBuilderTest, SortedByNumberInTheOrderAddedWithoutDuplicates)
{
    CParamTreeBuilder builder;
    for (const CParamTree &e : std::vector<CParamTree>{{978, -1, 2, true, false},
                                                       {900, 0, 1, true, false},
                                                       {950, 0, 2, false, false},
                                                       {950, 0, 2, true, false}, // same number, level, index
                                                       {950, 1, 3, true, true},
                                                       {950, 0, 3, true, true},
                                                       {900, 0, 1, true, false},
                                                       {-5, 0, 2, true, false}})
        builder.Add(e);
    const CParamTreeArray tree = builder.Take();
    EXPECT_EQ(tree, (CParamTreeArray{{-5, 0, 2, true, false},
                                     {900, 0, 1, true, false},
                                     {950, 0, 2, false, false},
                                     {950, 1, 3, true, true},
                                     {950, 0, 3, true, true},
                                     {978, -1, 2, true, false}}));
    // Taken, the builder starts again.
    builder.Add({900, 0, 1, true, false});
    EXPECT_EQ(builder.Take().size(), 1u);
}

} // namespace
