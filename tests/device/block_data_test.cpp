/*
 * Loads images built from simulator blocks into the image fixture and checks how CBlockData turns
 * their numbered blocks into CImageBlocks fields, parameter entries and frame messages. A damaged
 * image is refused whole, keeping the previous raw image, blocks and parameter map, while an
 * unknown block is logged and skipped. Other tests cover the first image as reference, the
 * sub-kind message sent when a name changes it, tables that pass over element 0 and stop before an
 * unfinished entry, and periodic packet values. Reading an unload file, unit conversion and the
 * text pages of blocks are checked as well.
 */
#include "tests/device/image_fixture.h"

#include "device/tag_file.h"
#include "foundation/window_messages.h"

#include <QTemporaryDir>

namespace {

using testing_support::Bytes;
using testing_support::Image;
using testing_support::ImageTest;

using BlockDataTest = ImageTest;

// The units flash fault 1: their state blocks carry all their fields.
TEST_F(BlockDataTest, Qen78FixtureImageDecodesIntoItsBlocks)
{
    // Load sets the family and feeds an image built from the simulator's Qen78 blocks; the checks
    // below walk through the blocks in turn.
    Load(block_family::Qen78, sim::qen78ImageBlocks("Qen78 SIM", 1));
    const CImageBlocks &b = m_data.Blocks();

    EXPECT_EQ(b.b01.sName, "Qen78 SIM");
    EXPECT_EQ(b.b01.cInternalKey, 0x21);
    EXPECT_EQ(b.b01.cToolFamily, 0x04);
    EXPECT_EQ(b.b01.nFirstOffset, 5u);

    EXPECT_EQ(b.b02.cYear, 24);
    EXPECT_EQ(b.b02.nProductNumber, 0x1234);

    // Element 1: 0x21 is position 2, kind 2 (bit 1); element 2: 0x32 position 3, kind 4.
    EXPECT_EQ(b.b03.ValueOf(1).cPosition, 2);
    EXPECT_EQ(b.b03.ValueOf(1).cMask, 2);
    EXPECT_EQ(b.b03.ValueOf(2).cMask, 4);
    EXPECT_EQ(b.b03.ValueOf(2).cPosition, 3);
    // Element 1 has no indicator, while indicator 33 sits at position 4 with mask 8; output 128
    // carries two descriptors.
    EXPECT_FALSE(b.b03.IndicatorOf(1).cPresent);
    EXPECT_EQ(b.b03.IndicatorOf(33).cPosition, 4);
    EXPECT_EQ(b.b03.IndicatorOf(33).cMask, 8);
    ASSERT_TRUE(b.b03.Outputs[128].cPresent);
    ASSERT_EQ(b.b03.Outputs[128].Descriptors.size(), 2u);
    EXPECT_EQ(b.b03.Outputs[128].Descriptors[1].cPolarity, 1);

    // The long form of block 4: counters, then words from data byte 8 on, low byte first.
    EXPECT_EQ(b.b04.ReleaseCounter[2], 3);
    EXPECT_EQ(b.b04.ServiceCounterInterrupt, 7);
    // Words[0] is data bytes 8 to 11 with byte 8 lowest, so bytes 08 09 0A 0B give 0x0B0A0908;
    // Words[4] starts at byte 24 the same way.
    EXPECT_EQ(b.b04.Words[0], 0x0B0A0908u);
    EXPECT_EQ(b.b04.Words[4], 0x1B1A1918u);
    EXPECT_EQ(b.b04.cByte28, 28);

    EXPECT_EQ(b.b06.Scaling[7].cFactor, 200);
    EXPECT_EQ(b.b06.Scaling[9].cOffset, 0xFF); // untouched default
    EXPECT_EQ(b.b07.Values, Bytes({10, 20, 30, 40}));
    // sText holds the same values as Values, led by one more byte.
    EXPECT_EQ(b.b07.sText, Bytes({5, 10, 20, 30, 40}));
    EXPECT_EQ(b.b11.cFastDataPos, sim::FastDataPosition);
    EXPECT_EQ(b.b11.Ranges[2].cHigh, 20);

    // Block 18 keeps its entries with bytes 6 and 8 of each swapped.
    ASSERT_EQ(b.b18.Entries.size(), 2u);
    // Counting entry bytes from 0, positions 2 and 4 hold 0x64 and 0x62, the swapped pair, while
    // positions 0 and 17 stay in order.
    EXPECT_EQ(b.b18.Entries[1][0], 0x60);
    EXPECT_EQ(b.b18.Entries[1][2], 0x64);
    EXPECT_EQ(b.b18.Entries[1][4], 0x62);
    EXPECT_EQ(b.b18.Entries[1][17], 0x71);

    EXPECT_EQ(b.b24.State.BlinkingInformation, 1);
    EXPECT_EQ(b.b24.PerformanceValue, 55);
    EXPECT_EQ(b.b24.PhaseMMI, 3);
    // Block 9 stays absent from this image, so its cPresent stays false.
    EXPECT_FALSE(b.b09.cPresent);
    // Decoding logs each block with its number and length; block 1 here is 12 bytes.
    EXPECT_TRUE(m_frame.logContains("File:CBlockData::GenerateBlocks\tBlock: 1, Length: 12"));
}

TEST_F(BlockDataTest, QenFixtureImageDecodesItsStateAndSixByteHistory)
{
    // The Qen image uses the short form of block 4, keeps its state in block 9 and keeps a
    // six-byte history in block 10.
    Load(block_family::Qen, sim::qenImageBlocks("Qen 3 SIM", 1));
    const CImageBlocks &b = m_data.Blocks();
    EXPECT_EQ(b.b01.sName, "Qen 3 SIM");
    EXPECT_EQ(b.b04.Words[0], 0u); // short form
    EXPECT_EQ(b.b09.State.BlinkingInformation, 1);
    EXPECT_EQ(b.b09.State.Port0, 8);
    ASSERT_EQ(b.b10.Entries.size(), 2u);
    // Stored as data bytes 3, 4, 7, 6, 5, 8 of each entry.
    const std::array<std::uint8_t, 6> second{0x50, 0x51, 0x54, 0x53, 0x52, 0x55};
    EXPECT_EQ(b.b10.Entries[1], second);
    // This name sets sub-kind 0, and no WM_CONFIGFLAGS is sent.
    EXPECT_EQ(m_data.Parameters().SubKind(), 0);
    EXPECT_EQ(Count(WM_CONFIGFLAGS), 0);
}

// Images that must be refused whole: no read past their end, the previous image kept.
struct DamagedImage {
    // One damaged image: a name that becomes the test name, the raw bytes, and whether bytes 2 and
    // 3 keep the length as written.
    const char *name;
    std::vector<int> bytes; // the length word is filled in unless the case sets it
    bool keepLengthWord = false;
};

class DamagedImageTest : public ImageTest, public ::testing::WithParamInterface<DamagedImage> {};

// A good image is loaded first, so the checks can prove the refused one replaced neither the raw
// data, the blocks nor the parameter map.
TEST_P(DamagedImageTest, IsRefusedAndLeavesThePreviousImage)
{
    Load(block_family::Qen78, sim::qen78ImageBlocks());
    const CStringB good = m_data.RawData();
    const std::size_t entries = m_data.Parameters().Map().size();

    CStringB bad;
    for (const int v : GetParam().bytes)
        bad.append(static_cast<char>(v));
    // Unless the case keeps its own, bytes 2 and 3 get the real length low byte first, e.g. 08 00
    // for eight bytes, so only the block contents are damaged.
    if (!GetParam().keepLengthWord && bad.size() >= 4) {
        bad[2] = static_cast<char>(bad.size() & 0xFF);
        bad[3] = static_cast<char>(bad.size() >> 8);
    }
    EXPECT_FALSE(m_data.SetRawData(bad));
    EXPECT_EQ(m_data.RawData(), good);
    EXPECT_EQ(m_data.Blocks().b01.sName, "Qen78 SIM");
    EXPECT_EQ(m_data.Parameters().Map().size(), entries);
}

// Each case starts with a four-byte header whose bytes 2 and 3 hold the length; blocks follow as
// id, length, data, as in 7, 9, 1, 2, which announces nine bytes but holds two.
INSTANTIATE_TEST_SUITE_P(
    Cases, DamagedImageTest,
    ::testing::Values(
        DamagedImage{"three_bytes", {0, 0, 3}, true},
        DamagedImage{"length_word_says_more", {0, 0, 12, 0, 7, 3, 1, 2, 0, 0}, true},
        DamagedImage{"length_word_says_less", {0, 0, 4, 0, 7, 3, 1, 2}, true},
        DamagedImage{"last_block_runs_past_the_end", {0, 0, 0, 0, 7, 9, 1, 2}},
        DamagedImage{"id_without_length", {0, 0, 0, 0, 7, 2, 1, 24}},
        DamagedImage{"length_zero", {0, 0, 0, 0, 7, 0, 7, 2, 1}},
        DamagedImage{"name_block_too_short", {0, 0, 0, 0, 1, 2, 0x41}},
        DamagedImage{"production_block_too_short", {0, 0, 0, 0, 2, 5, 1, 2, 3, 4}},
        DamagedImage{"status_element_without_its_byte", {0, 0, 0, 0, 3, 2, 5}},
        DamagedImage{"output_count_beyond_block", {0, 0, 0, 0, 3, 4, 130, 5, 1}},
        DamagedImage{"output_count_negative", {0, 0, 0, 0, 3, 3, 130, 0xFF}},
        DamagedImage{"counter_block_too_short", {0, 0, 0, 0, 4, 5, 1, 2, 3, 4}},
        DamagedImage{"state_block_too_short", {0, 0, 0, 0, 9, 10, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
        DamagedImage{"history_entries_beyond_block", {0, 0, 0, 0, 10, 9, 2, 0, 1, 2, 3, 4, 5, 6}},
        DamagedImage{"history_count_negative", {0, 0, 0, 0, 10, 3, 0x80, 0}},
        DamagedImage{"long_history_entries_beyond_block", {0, 0, 0, 0, 18, 22, 2, 0, 18, 1, 2, 3, 4, 5, 6, 7, 8, 9,
                                                           10, 11, 12, 13, 14, 15, 16, 17, 18}},
        DamagedImage{"state_24_too_short_for_its_phase",
                     {0, 0, 0, 0, 24, 15, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 1, 0, 0, 55}},
        DamagedImage{"range_block_without_position", {0, 0, 0, 0, 11, 1}}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(BlockDataTest, HeaderOnlyImageDecodesNoBlockButRebuildsTheFixedParameters)
{
    m_data.SetDeviceType(block_family::Qen78);
    // A header of length 4 with no blocks is accepted: no block is present, yet entry 41 among the
    // fixed parameters is built.
    EXPECT_TRUE(m_data.SetRawData(Bytes({0, 0, 4, 0})));
    EXPECT_FALSE(m_data.Blocks().b01.cPresent);
    EXPECT_NE(Entry(41), nullptr);
}

TEST_F(BlockDataTest, UnknownBlockIsLoggedAndSkipped)
{
    // Block 25 lies between known blocks; it is logged once as bad and decoding goes on to block
    // 24.
    Load(block_family::Qen78, {{1, {'Q', 'x', 1, 2}}, {25, {9, 9}}, {24, std::vector<std::uint8_t>(13, 0)}});
    EXPECT_TRUE(m_data.Blocks().b01.cPresent);
    EXPECT_TRUE(m_data.Blocks().b24.cPresent);
    int bad = 0;
    for (const auto &line : m_frame.log)
        bad += line.text.contains("BAD block detected") ? 1 : 0;
    EXPECT_EQ(bad, 1);
}

TEST_F(BlockDataTest, FirstImageTakenStaysTheReference)
{
    // The image loaded first stays the reference that GetRawData returns; a later Load changes
    // only the current image.
    Load(block_family::Qen, sim::qenImageBlocks("Qen A"));
    const CStringB first = m_data.RawData();
    Load(block_family::Qen, sim::qenImageBlocks("Qen B"));
    CStringB reference;
    CStringB image;
    m_data.GetRawData(&reference, &image);
    EXPECT_EQ(reference, first);
    EXPECT_NE(image, first);
}

TEST_F(BlockDataTest, Qen78NameAnnouncesTheSubKindOncePerChange)
{
    // Loads a block 1 holding a name and two more bytes, then reads the sub-kind.
    const auto named = [this](const char *name) {
        sim::Bytes data = sim::textBytes(name);
        data.insert(data.end(), {1, 2});
        Load(block_family::Qad, {{1, data}});
        return m_data.Parameters().SubKind();
    };
    EXPECT_EQ(named("Qen7 A"), 4);
    EXPECT_EQ(named("Qen7 A"), 4);
    // The same name twice sends WM_CONFIGFLAGS once; the change to 0 sends none and the change
    // back to 4 sends another, so two in all, each with lParam 4.
    EXPECT_EQ(Count(WM_CONFIGFLAGS), 1);
    EXPECT_EQ(named("Qen 5"), 0);
    EXPECT_EQ(named("Qen8 B"), 4);
    EXPECT_EQ(Count(WM_CONFIGFLAGS), 2);
    for (const auto &r : m_frame.received) {
        if (r.id == WM_CONFIGFLAGS) {
            EXPECT_EQ(r.lParam, 4);
        }
    }
}

TEST_F(BlockDataTest, StateWithoutBlinkingInformationHasNoPerformanceOrPhase)
{
    // All state bytes are 9 except byte 10, so the 0xFF results come from BlinkingInformation
    // being 0, not from the bytes holding them.
    std::vector<std::uint8_t> state(18, 9);
    state[10] = 0; // BlinkingInformation
    Load(block_family::Qen78, {{24, state}});
    EXPECT_EQ(m_data.Blocks().b24.PerformanceValue, 0xFF);
    EXPECT_EQ(m_data.Blocks().b24.PhaseMMI, 0xFF);
}

TEST_F(BlockDataTest, TimerTableSkipsTimerZeroAndEndsAtTheLastWholeSlot)
{
    // Timer 0 with one slot, timer 10 with two slots, timer 12 announcing three but holding one.
    Load(block_family::Qad, {{8, {0, 1, 0xAA, 0xBB, 10, 2, 4, 0, 8, 1, 12, 3, 1, 2, 7}}});
    // Timer 0's slot bytes are read past but not kept; timer 10's second slot is the pair 8, 1;
    // timer 12 keeps its count 3 but only its one whole slot, and the lone 7 is dropped.
    const CBlock08 &b = m_data.Blocks().b08;
    EXPECT_TRUE(b.Timers[0].Slots.empty());
    ASSERT_EQ(b.Timers[10].Slots.size(), 2u);
    EXPECT_EQ(b.Timers[10].Slots[1].Flag(), 8);
    EXPECT_EQ(b.Timers[10].Slots[1].Index(), 1);
    EXPECT_EQ(b.Timers[12].cSlots, 3);
    EXPECT_EQ(b.Timers[12].Slots.size(), 1u);
}

TEST_F(BlockDataTest, ScalingAndRangesPassOverElementZeroAndAnUnfinishedEntry)
{
    // Block 6: element 0, element 5, then one byte of an entry. Block 11: the program byte's
    // position, element 0, element 6, then two bytes of an entry.
    Load(block_family::Qad, {{6, {0, 9, 9, 5, 3, 4, 6}}, {11, {4, 0, 1, 2, 6, 7, 8, 9, 9}}});
    // Element 0 keeps the defaults present 0 and offset 0xFF, and the trailing 6 leaves element 6
    // absent; in block 11 the leading 4 is the fast-data position and the trailing 9, 9 leave
    // element 9 absent.
    const CImageBlocks &b = m_data.Blocks();
    EXPECT_EQ(b.b06.Scaling[0].cPresent, 0);
    EXPECT_EQ(b.b06.Scaling[0].cOffset, 0xFF);
    EXPECT_EQ(b.b06.Scaling[5].cOffset, 3);
    EXPECT_EQ(b.b06.Scaling[5].cFactor, 4);
    EXPECT_EQ(b.b06.Scaling[5].cPresent, 1);
    EXPECT_EQ(b.b06.Scaling[6].cPresent, 0);
    EXPECT_EQ(b.b11.cFastDataPos, 4);
    EXPECT_EQ(b.b11.Ranges[0].cPresent, 0);
    EXPECT_EQ(b.b11.Ranges[6].cLow, 7);
    EXPECT_EQ(b.b11.Ranges[6].cHigh, 8);
    EXPECT_EQ(b.b11.Ranges[6].cPresent, 1);
    EXPECT_EQ(b.b11.Ranges[9].cPresent, 0);
}

TEST_F(BlockDataTest, FrameChecksumOfAbc)
{
    const std::uint8_t abc[] = {'a', 'b', 'c'};
    EXPECT_EQ(CBlockData::FrameChecksum(abc, 3), 0x3A);
    // A length of 0 reads no byte and gives 0.
    EXPECT_EQ(CBlockData::FrameChecksum(abc, 0), 0);
}

TEST_F(BlockDataTest, PeriodicDataTakesTheProgramByteAndThePhase)
{
    Load(block_family::Qen, sim::qenImageBlocks("Qen 3 SIM", 1));
    // The value byte sits FastDataPosition + 2 bytes into the packet; 0xFE there reads back as -2,
    // a signed byte.
    CStringB packet(12, 0);
    packet[sim::FastDataPosition + 2] = static_cast<char>(0xFE);
    m_data.AddPacketParams(packet);
    int value = 0;
    int phase = 0;
    EXPECT_TRUE(m_data.GetPeriodicData(&value, &phase));
    EXPECT_EQ(value, -2);
    EXPECT_EQ(phase, 1 * 100 + 2); // BlinkingInformation of block 9, write position of block 10

    // A packet too short for the position leaves the value as it was.
    m_data.AddPacketParams(Bytes({1, 2, 3}));
    // Set after the short packet, so the check shows whether GetPeriodicData wrote value.
    value = 77;
    m_data.GetPeriodicData(&value, &phase);
    EXPECT_EQ(value, 77);
}

TEST_F(BlockDataTest, UnloadFileGivesImageAndPacket)
{
    // The file lives in a temporary folder; each scope saves it before ReadFromFile reads it back.
    QTemporaryDir dir;
    const QString path = dir.filePath("unit.unl");
    {
        CTagFile file;
        ASSERT_TRUE(file.Load(path));
        file.SetValue("<SlowData>", Image(sim::qen78ImageBlocks("Qen7 QAD")));
        file.SetValue("<FastData>", Bytes({0, 0, 5, 6}));
        ASSERT_TRUE(file.Save());
    }
    m_data.SetDeviceType(block_family::Qad);
    ASSERT_TRUE(m_data.ReadFromFile(path.toLocal8Bit()));
    EXPECT_EQ(m_data.Blocks().b01.sName, "Qen7 QAD");
    EXPECT_EQ(m_data.SlowData(), Image(sim::qen78ImageBlocks("Qen7 QAD")));
    // Parameter 978 takes the packet's bytes after its first two.
    EXPECT_EQ(Value(978), Bytes({5, 6}));

    // A file whose image is damaged identifies nothing.
    {
        CTagFile file;
        ASSERT_TRUE(file.Load(path));
        file.SetValue("<SlowData>", Bytes({0, 0, 9, 0, 1}));
        ASSERT_TRUE(file.Save());
    }
    // The damaged image fails the read, and the blocks keep the name from the earlier file.
    EXPECT_FALSE(m_data.ReadFromFile(path.toLocal8Bit()));
    EXPECT_EQ(m_data.Blocks().b01.sName, "Qen7 QAD");
}

TEST_F(BlockDataTest, CalcValueByUnit)
{
    m_data.SetDeviceType(block_family::Qen78);
    // For Qen78, unit 21 multiplies by 35897, unit 19 by 294, and unit 7 leaves the value as it
    // is.
    EXPECT_EQ(m_data.GetCalcValue(2, 21), 2 * 35897);
    EXPECT_EQ(m_data.GetCalcValue(2, 19), 2 * 294);
    EXPECT_EQ(m_data.GetCalcValue(2, 7), 2);
    m_data.SetDeviceType(block_family::Qad);
    // For Qad, unit 21 turns -1 into -358970, ten times the Qen78 factor.
    EXPECT_EQ(m_data.GetCalcValue(-1, 21), -358970);
}

TEST_F(BlockDataTest, BlockTexts)
{
    // Before any load, block 2 returns false and leaves out as it was, while block 9 returns false
    // and empties out.
    CStringB out = "kept";
    EXPECT_FALSE(m_data.GetPageStr(2, &out));
    EXPECT_EQ(out, "kept");
    EXPECT_FALSE(m_data.GetPageStr(9, &out));
    EXPECT_EQ(out, "");

    // Block 2 gives year, month, day and a product number read low byte first, 0x1234 = 4660; in
    // block 9 the 0xFF byte prints as DiagnoseCodeB -1, a signed value.
    Load(block_family::Qen, {{2, {23, 7, 14, 0x34, 0x12}}, {9, {1, 2, 0xFF, 4, 5, 6, 7, 8, 9, 10, 200, 12, 13}}});
    ASSERT_TRUE(m_data.GetPageStr(2, &out));
    EXPECT_EQ(out, "Product year: 23\r\n Product Month: 7\r\n Product day: 14\r\n Product number: 4660\r\n");
    ASSERT_TRUE(m_data.GetPageStr(9, &out));
    EXPECT_TRUE(out.startsWith("InterruptCodeB: 1\r\n InterruptPhaseB: 2\r\n DiagnoseCodeB: -1\r\n"));
    EXPECT_TRUE(out.contains(" BlinkingInformation: 200\r\n"));
    // Block 5 has no text page.
    EXPECT_FALSE(m_data.GetPageStr(5, &out));
}

TEST_F(BlockDataTest, StatusTableText)
{
    // Each entry's byte prints as its Assignment in decimal, 0x21 as 33, 0x0A as 10 and 0x19 as
    // 25, with the bitmask and byte drawn from it.
    Load(block_family::Qen78, {{3, {1, 0x21, 40, 0x0A, 130, 1, 0x19}}});
    CStringB out;
    ASSERT_TRUE(m_data.GetPageStr(3, &out));
    EXPECT_EQ(out, "1,0: Set:true \r\nBit4:false\r\nAssignment:33\r\nBitmask:02\r\nByte:02\r\n"
                   "40: Set:true \r\nBit4:true\r\nAssignment:10\r\nBitmask:04\r\nByte:00\r\n"
                   "130: ,0\r\nSet:true \r\nBit4:true\r\nAssignment:25\r\nBitmask:02\r\nByte:01\r\n");
}

} // namespace
