/*
 * Tests the decoding of parameter description pages into the model's parameter map: the Qen78
 * layout through AddParamInfo78 and the Qen layout through AddParamInfo with its separate limits
 * table. Part and Qen78Page cut pages out of a simulated unit's memory through two-byte directory
 * pointers, and Add78 and AddQen hand byte vectors to the model. The tests check how record fields
 * map to descriptors, which page lengths are refused, how repeated records of one number become
 * elements, how limit indexes choose minima and maxima, and that a page keeps a value the image
 * set unless it replaces.
 */
#include "tests/device/image_fixture.h"

namespace {

using testing_support::ImageTest;
using testing_support::ToBytes;

// A part of a unit's memory found through its directory pointer (low byte first).
sim::Bytes Part(const sim::Bytes &memory, std::uint16_t directory, int length)
{
    // Shift binds tighter than or, so this is low | high << 8: bytes 0x34 then 0x12 give 0x1234.
    const int at = memory[directory] | memory[directory + 1] << 8;
    return sim::Bytes(memory.begin() + at, memory.begin() + at + length);
}

sim::Bytes Qen78Page(const sim::Bytes &memory, std::uint16_t directory)
{
    const int at = memory[directory] | memory[directory + 1] << 8;
    // A Qen78 page is two head bytes, the second holding the record count, then 14 bytes per
    // record; a count of 3 gives 2 + 42 = 44 bytes.
    return Part(memory, directory, 2 + 14 * memory[at + 1]);
}

class ParamInfoPagesTest : public ImageTest {
protected:
    bool Add78(const sim::Bytes &page, bool replace = false)
    {
        return m_data.AddParamInfo78(page.data(), static_cast<int>(page.size()), replace);
    }
    bool AddQen(const sim::Bytes &page, const CStringB &limits)
    {
        return m_data.AddParamInfo(&limits, page.data(), static_cast<int>(page.size()));
    }
};

TEST_F(ParamInfoPagesTest, Qen78PagesOfTheSimulatedUnit)
{
    // No image is loaded here, so the family must be set by hand before the pages are decoded.
    m_data.SetDeviceType(block_family::Qen78);
    const sim::Bytes memory = sim::qen78Unit().eeprom;
    ASSERT_TRUE(Add78(Qen78Page(memory, sim::qen78_directory::Page14)));
    ASSERT_TRUE(Add78(Qen78Page(memory, sim::qen78_directory::Page21)));
    ASSERT_TRUE(Add78(Qen78Page(memory, sim::qen78_directory::Page19)));

    const CParamInfo &p280 = Entry(280)->info;
    EXPECT_EQ(p280.nPage, 14);
    EXPECT_EQ(p280.nParIdx, 0);
    EXPECT_EQ(p280.cType, 6); // class 1
    EXPECT_EQ(p280.cPassWr, 2);
    EXPECT_EQ(p280.GetMax(), 600);
    EXPECT_EQ(p280.cState & CParamInfo::StateFirst, CParamInfo::StateFirst);
    EXPECT_EQ(Entry(281)->info.cState & CParamInfo::StateWarm, CParamInfo::StateWarm);
    EXPECT_EQ(Entry(770)->info.cType, 2); // class 9
    EXPECT_EQ(Entry(770)->info.cSum, 1);
    // The unit's texts are not among its records: the family's own table describes them.
    for (int text : {101, 113, 119})
        EXPECT_EQ(Entry(text), nullptr) << text;
    EXPECT_EQ(Entry(60)->info.cElements, 3);
    EXPECT_EQ(Entry(60)->info.nRecord, 206);
    // The frame's log is checked word for word, so a change in the log format fails this line.
    EXPECT_TRUE(m_frame.logContains("#280[0] (t:6,r:0,u:0) (r:0,w:2,e:1) <0,600> First:1 Warm:0 Sum:0"));
}

TEST_F(ParamInfoPagesTest, Qen78RecordFields)
{
    sim::InfoRecord78 r{.number = 1234, .typeClass = 2, .readLevel = 3, .writeLevel = 4, .elements = 1,
                        .unit = 4, .classCode = 1, .edit = 3, .resolution = 2, .timeUnit = 4,
                        .recordWord = 9, .offset = 0xFF, .min = 0x0102, .max = 0xFFFE};
    ASSERT_TRUE(Add78(sim::infoPage78(19, std::vector{r})));
    const CParamInfo &i = Entry(1234)->info;
    EXPECT_EQ(i.cUnit, 7);
    EXPECT_EQ(i.cType, 20); // byte 4 not 0 and unit 7: by the time unit
    EXPECT_EQ(i.cResolution, 2);
    EXPECT_EQ(i.cEdit, 1);
    EXPECT_EQ(i.cPassRd, 3);
    EXPECT_EQ(i.cSum, 1);
    EXPECT_EQ(i.GetMin(), 0x0102);
    EXPECT_EQ(i.GetMax(), 0xFFFE);
    // The class sits in the bits of StateClassMask, two places up, so shifting by 2 recovers the
    // record's class code 1.
    EXPECT_EQ((i.cState & CParamInfo::StateClassMask) >> 2, 1);

    // Only unit and edit change in the second record, so the new cType, cUnit and cEdit come from
    // those two fields alone.
    r.number = 1235;
    r.unit = 5;
    r.edit = 1;
    ASSERT_TRUE(Add78(sim::infoPage78(19, std::vector{r})));
    EXPECT_EQ(Entry(1235)->info.cType, 7); // class 2 + 1
    EXPECT_EQ(Entry(1235)->info.cUnit, 2);
    EXPECT_EQ(Entry(1235)->info.cEdit, 4);
}

TEST_F(ParamInfoPagesTest, Qen78PageLengthMustMatchItsCount)
{
    const sim::InfoRecord78 r{.number = 500};
    sim::Bytes page = sim::infoPage78(19, std::vector{r, r});
    // Two head bytes and two records of 14 give 30.
    ASSERT_EQ(page.size(), 30u);
    // A count of 3 asks for 44 bytes against 30, so the page is refused and nothing is stored.
    page[1] = 3;
    EXPECT_FALSE(Add78(page));
    EXPECT_EQ(Entry(500), nullptr);
    page[1] = 2;
    EXPECT_TRUE(Add78(page));
    // One byte holds no count and is refused; a head with count 0 is accepted with no records, and
    // a null pointer is refused whatever the length.
    EXPECT_FALSE(Add78(sim::Bytes{19}));
    EXPECT_TRUE(Add78(sim::Bytes{19, 0}));
    EXPECT_FALSE(m_data.AddParamInfo78(nullptr, 30, false));
}

TEST_F(ParamInfoPagesTest, Qen78ConsecutiveRecordsOfOneParameterBecomeItsElements)
{
    const sim::InfoRecord78 r{.number = 700, .elements = 3};
    ASSERT_TRUE(Add78(sim::infoPage78(20, std::vector{r, r})));
    const CParamInfoValue *entry = Entry(700);
    // The first record becomes the entry with index 0; each further record of the same number
    // becomes a child with the next index and element.
    EXPECT_EQ(entry->info.nParIdx, 0);
    ASSERT_EQ(entry->info.Children().size(), 1u);
    EXPECT_EQ(entry->info.Children()[0].nParIdx, 1);
    EXPECT_EQ(entry->info.Children()[0].cElement, 1);

    CParamMap *map = nullptr;
    m_data.GetParamMap(&map);
    // Erasing the entry makes the three-record page count on its own, giving two children rather
    // than adding to the old one.
    map->erase(700);
    ASSERT_TRUE(Add78(sim::infoPage78(20, std::vector{r, r, r})));
    ASSERT_EQ(Entry(700)->info.Children().size(), 2u);
    EXPECT_EQ(Entry(700)->info.Children()[1].nParIdx, 2);
}

TEST_F(ParamInfoPagesTest, QenPage14OfTheSimulatedUnit)
{
    m_data.SetDeviceType(block_family::Qen);
    const sim::Bytes memory = sim::qenUnit().eeprom;
    const int at = memory[sim::qen_directory::Page14] | memory[sim::qen_directory::Page14 + 1] << 8;
    // Unlike Qen78, a Qen page's second byte is its whole length in bytes, not a record count.
    const sim::Bytes page = Part(memory, sim::qen_directory::Page14, memory[at + 1]);
    const int minMaxAt = memory[sim::qen_directory::MinMax] | memory[sim::qen_directory::MinMax + 1] << 8;
    // The limits table is two head bytes, the counts of minima and maxima, followed by that many
    // entries, so its length is 2 plus both counts.
    const CStringB limits = ToBytes(Part(memory, sim::qen_directory::MinMax, 2 + memory[minMaxAt] + memory[minMaxAt + 1]));

    // The page is two head bytes and three records of twelve; its length byte says 38.
    ASSERT_EQ(page.size(), 38u);
    ASSERT_TRUE(AddQen(page, limits));

    // Limit index 2 with two minimum entries: the first maximum entry, the minimum 0.
    const CParamInfo &p280 = Entry(280)->info;
    EXPECT_EQ(p280.GetMin(), 0);
    EXPECT_EQ(p280.GetMax(), 100);
    EXPECT_EQ(p280.cType, 18);
    EXPECT_EQ(p280.cResolution, 3);
    EXPECT_EQ(p280.cUnit, 7);
    EXPECT_EQ(p280.nOffset, 280);
    // Here 280 is stored with index -1, where the Qen78 decoding above gives it 0.
    EXPECT_EQ(p280.nParIdx, -1);
    // Four elements seen first here: stored with index 1.
    EXPECT_EQ(Entry(701)->info.nParIdx, 1);
    EXPECT_EQ(Entry(770)->info.cType, 4);
    EXPECT_EQ(Entry(770)->info.cSum, 1);
    // The unit's texts are not among its records: the family's own table describes them.
    EXPECT_EQ(Entry(101), nullptr);
    EXPECT_EQ(Entry(113), nullptr);

    // A second decoding of the same page appends the elements again.
    ASSERT_TRUE(AddQen(page, limits));
    EXPECT_EQ(Entry(701)->info.Children().size(), 1u);
}

// A Qen unit describes an indexed parameter element by element: the entry is element 1, its
// copies elements 2 to c. The device looks element i up with i - 1, and each element has its
// own limits here, so a wrong copy shows.
TEST_F(ParamInfoPagesTest, QenElementsDescribedOneByOneAreFoundByTheirPosition)
{
    m_data.SetDeviceType(block_family::Qen);
    const CStringB limits = testing_support::Bytes({2, 1, 7, 8, 90});
    const std::vector<sim::InfoRecordQen> records{
        {.number = 310, .elements = 3, .limitIndex = 0},
        {.number = 310, .elements = 3, .limitIndex = 1},
        {.number = 310, .elements = 3, .limitIndex = 2},
    };
    const sim::Bytes page = sim::infoPageQen(14, records);
    struct Element {
        int lookup; // element - 1
        bool found;
        int min;
        int max;
    };
    // With limits {2, 1, 7, 8, 90}, index 0 gives minimum 7 and index 1 minimum 8, both with
    // maximum 255; index 2 gives maximum 90 with minimum 0; lookup 3 names a fourth element that
    // does not exist.
    const Element elements[] = {{0, true, 7, 255}, {1, true, 8, 255}, {2, true, 0, 90}, {3, false, 0, 0}};
    // The page is decoded twice, so the second pass shows that the appended copies do not change
    // what each lookup finds.
    for (const char *decoding : {"first", "again"}) {
        ASSERT_TRUE(AddQen(page, limits)) << decoding;
        for (const Element &e : elements) {
            SCOPED_TRACE(std::string(decoding) + " decoding, lookup " + std::to_string(e.lookup));
            CParamInfoValue out;
            ASSERT_EQ(m_data.GetParam(310, &out, e.lookup), e.found);
            if (!e.found)
                continue;
            // Each element carries its own position as index: lookup i answers with nParIdx i + 1.
            EXPECT_EQ(out.info.nParIdx, e.lookup + 1);
            EXPECT_EQ(out.info.GetMin(), e.min);
            EXPECT_EQ(out.info.GetMax(), e.max);
        }
    }
}

// The device name comes with the image (block 1); the page that describes parameter 101 later
// keeps it. A page read again to refresh the descriptors (replace) takes what it finds.
TEST_F(ParamInfoPagesTest, APageKeepsTheValueTheImageGave)
{
    const sim::InfoRecord78 name78{.number = 101, .typeClass = 9, .elements = 1};
    const struct {
        const char *family;
        std::uint8_t code;
        std::vector<sim::ImageBlock> blocks;
        // The closures capture the fixture by reference, so they decode into m_data as each case
        // leaves it.
        std::function<bool()> describe;
        const char *expected;
    } cases[] = {
        {"Qen", block_family::Qen, sim::qenImageBlocks("Qen 3 SIM"),
         [&] {
             return AddQen(sim::infoPageQen(14, std::vector<sim::InfoRecordQen>{{.number = 101}}),
                           testing_support::Bytes({1, 1, 5, 200}));
         },
         "Qen 3 SIM"},
        {"Qen78", block_family::Qen78, sim::qen78ImageBlocks("Qen78 SIM"),
         [&] { return Add78(sim::infoPage78(14, std::vector{name78})); }, "Qen78 SIM"},
        {"Qen78 replace", block_family::Qen78, sim::qen78ImageBlocks("Qen78 SIM"),
         [&] { return Add78(sim::infoPage78(14, std::vector{name78}), true); }, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.family);
        // Every case reloads its image, so entry 101 never carries over from the previous case.
        Load(c.code, c.blocks);
        ASSERT_TRUE(Value(101).startsWith("Qen")) << "the image names the unit";
        ASSERT_TRUE(c.describe());
        // Trimmed because the stored name may carry padding; with replace the page's empty value
        // wins over the image's name.
        EXPECT_EQ(Value(101).trimmed(), CStringB(c.expected));
        EXPECT_EQ(Entry(101)->info.nPage, 14) << "the page's descriptor";
    }
}

struct QenPageCase {
    const char *name;
    int lengthByte;
    int records;
    int extra; // bytes beyond the whole records
    bool accepted;
};

class QenPageLengthTest : public ParamInfoPagesTest, public ::testing::WithParamInterface<QenPageCase> {};

TEST_P(QenPageLengthTest, HeadAndWholeRecords)
{
    const QenPageCase &c = GetParam();
    sim::Bytes page = sim::infoPageQen(14, std::vector<sim::InfoRecordQen>(c.records, {.number = 300}));
    page.insert(page.end(), c.extra, 0);
    // A negative lengthByte writes the page's real size; any value is narrowed to one byte.
    page[1] = static_cast<std::uint8_t>(c.lengthByte < 0 ? page.size() : c.lengthByte);
    EXPECT_EQ(AddQen(page, testing_support::Bytes({1, 1, 5, 200})), c.accepted);
    // An entry exists only when the page is accepted and holds at least one record.
    EXPECT_EQ(Entry(300) != nullptr, c.accepted && c.records > 0);
}

// A page is accepted only when its length byte equals its size and the size is 2 plus whole
// 12-byte records; 25 is refused both as a length byte over 26 real bytes and as a true length of
// 2 + 12 + 11.
INSTANTIATE_TEST_SUITE_P(Cases, QenPageLengthTest,
                         ::testing::Values(QenPageCase{"head_only", -1, 0, 0, true},
                                           QenPageCase{"one_record", -1, 1, 0, true},
                                           QenPageCase{"four_records", -1, 4, 0, true},
                                           QenPageCase{"length_byte_differs", 25, 2, 0, false},
                                           QenPageCase{"one_byte_over", -1, 1, 1, false},
                                           QenPageCase{"eleven_bytes_over", -1, 1, 11, false}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(ParamInfoPagesTest, QenLimitsAndSums)
{
    const CStringB limits = testing_support::Bytes({2, 1, 7, 8, 90});
    const std::vector<sim::InfoRecordQen> records{
        {.number = 301, .limitIndex = 1, .flags = 4},
        {.number = 302, .limitIndex = 2, .flags = 8},
        {.number = 303, .limitIndex = 3},
        {.number = 304, .limitIndex = 0xFF, .flags = 16},
        {.number = 305, .elements = 1, .edit = 3},
    };
    // Index 3 points past the single maximum and gets 255, and index 0xFF gets maximum 0xFFFF; the
    // flags change cType and cSum as the expectations below show.
    ASSERT_TRUE(AddQen(sim::infoPageQen(14, records), limits));
    EXPECT_EQ(Entry(301)->info.GetMin(), 8);
    EXPECT_EQ(Entry(301)->info.GetMax(), 255);
    EXPECT_EQ(Entry(301)->info.cType, 19);
    EXPECT_EQ(Entry(302)->info.GetMin(), 0);
    EXPECT_EQ(Entry(302)->info.GetMax(), 90);
    EXPECT_EQ(Entry(303)->info.GetMax(), 255);
    EXPECT_EQ(Entry(303)->info.cType, 22);
    EXPECT_EQ(Entry(303)->info.cUnit, 0);
    EXPECT_EQ(Entry(304)->info.cType, 4);
    EXPECT_EQ(Entry(304)->info.GetMax(), 0xFFFF);
    EXPECT_EQ(Entry(304)->info.cSum, 1);
    EXPECT_EQ(Entry(305)->info.cEdit, 1);

    // A limit index that the table announces but does not hold refuses the whole page.
    EXPECT_FALSE(AddQen(sim::infoPageQen(14, std::vector<sim::InfoRecordQen>{{.number = 306, .limitIndex = 1}}),
                        testing_support::Bytes({2, 0, 7})));
    EXPECT_EQ(Entry(306), nullptr);
}

} // namespace
