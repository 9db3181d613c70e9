#include "tests/device/image_fixture.h"

#include "foundation/byte_strings.h"

namespace {

using testing_support::Bytes;
using testing_support::ImageTest;

using PacketDecodingTest = ImageTest;

CStringB Zeros(int length) { return CStringB(length, 0); }

TEST_F(PacketDecodingTest, Qen78FastDataPacketRefreshesValuesAndStatusElements)
{
    Load(block_family::Qen78, sim::qen78ImageBlocks());
    CStringB packet = Zeros(24);
    packet[21] = 9;          // 961
    packet[19] = 0;          // 903: empty
    packet[11] = 0x34;       // 935, two bytes
    packet[12] = 0x12;
    packet[sim::FastDataPosition + 2] = 12; // program byte: range 2 (11 to 20)
    packet[4] = 7;           // element 1 (position 2), kind 2: (7 + 1) x 200 with its scaling
    packet[5] = static_cast<char>(0xF0); // element 2 (position 3), kind 4
    packet[6] = 0x00;        // element 33 (position 4), mask 8, polarity 0: on
    packet[3] = 0x02;        // output 128: both descriptors read byte 3 with mask 2
    ASSERT_TRUE(m_data.AddPacketParams(packet));

    EXPECT_EQ(Value(961), Bytes({9}));
    EXPECT_EQ(Value(903), "");
    EXPECT_EQ(Value(935), Bytes({0x34, 0x12}));
    EXPECT_EQ(Value(962), Bytes({12}));
    EXPECT_EQ(Value(977), Bytes({2}));
    EXPECT_EQ(Entry(978)->info.cElements, 22);
    EXPECT_EQ(Entry(978)->info.Children().size(), 21u);

    // Element 1 has no scaling of its own: offset 0xFF (-1), factor 1.
    EXPECT_EQ(Value(3301), Int32ToBytes((7 - 1) * 1));
    EXPECT_EQ(Entry(3301)->info.cUnit, 18);
    EXPECT_EQ(Entry(3301)->info.GetMax(), 2550);
    EXPECT_EQ(Entry(3301)->cFlag, 1);
    EXPECT_TRUE(Entry(3301)->info.Children().empty());
    EXPECT_EQ(Value(3302), Int32ToBytes(-16 - 1));
    EXPECT_EQ(Value(3033), Bytes({1}));
    EXPECT_EQ(Entry(3033)->info.cType, 14);
    // One descriptor of output 128 is on, the other off: the output is off.
    EXPECT_EQ(Value(3128), Bytes({0}));
    EXPECT_EQ(Entry(3001), nullptr);
}

// One status element over one packet byte.
struct StatusValueCase {
    const char *name;
    int element;
    std::uint8_t raw;     // the descriptor byte of block 3
    int offset;           // block 6 scaling of the element
    int factor;
    std::uint8_t v;
    bool analog;
    std::optional<int> expected;
};

class StatusValueTest : public ImageTest, public ::testing::WithParamInterface<StatusValueCase> {};

TEST_P(StatusValueTest, ValueOfOneDescriptor)
{
    const StatusValueCase &c = GetParam();
    m_data.SetDeviceType(block_family::Qen78);
    const auto e = static_cast<std::uint8_t>(c.element);
    Load(block_family::Qen78, {{3, {e, c.raw}}, {6, {e, static_cast<std::uint8_t>(c.offset), static_cast<std::uint8_t>(c.factor)}}});
    const CImageBlocks &b = m_data.Blocks();
    const CStatusDescriptor &d = c.analog ? b.b03.ValueOf(c.element) : b.b03.IndicatorOf(c.element);
    ASSERT_TRUE(d.cPresent);
    CStringB packet = Zeros(8);
    packet[d.cPosition + 2] = static_cast<char>(c.v);
    EXPECT_EQ(m_data.Parameters().GetStatusValue(m_data, packet, d, c.element, c.analog), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StatusValueTest,
    ::testing::Values(
        // Indicator at position 1, mask 0x04 (bit 2); polarity 0 inverts.
        StatusValueCase{"indicator_polarity_0", 40, 0x12, 0, 1, 0x04, false, 0},
        StatusValueCase{"indicator_polarity_1", 40, 0x1A, 0, 1, 0x04, false, 1},
        StatusValueCase{"indicator_polarity_0_off_bits", 40, 0x12, 0, 1, 0x00, false, 1},
        // Element 8, kind 2 (raw bit 1), position 1: (200 - 100) / 200 x 50 x 100.
        StatusValueCase{"element_8_unsigned", 8, 0x11, 50, 200, 100, true, 2500},
        StatusValueCase{"element_8_signed", 8, 0x12, 0xF6, 0xFE, 0, true, static_cast<int>((-2.0 - 0) / -2 * -10 * 100)},
        StatusValueCase{"element_7_factor_0_unsigned", 7, 0x11, 50, 0, 100, true, std::nullopt},
        StatusValueCase{"element_8_factor_0_signed", 8, 0x12, 50, 0, 100, true, std::nullopt},
        StatusValueCase{"element_8_raw", 8, 0x10, 50, 0, 100, true, 100},
        // Element 3, kind 4: (-16 - 10) x 2.
        StatusValueCase{"element_3_signed", 3, 0x12, 0xF6, 2, 0xF0, true, -52},
        StatusValueCase{"element_3_unsigned", 3, 0x11, 0xF6, 2, 0xF0, true, (240 - 10) * 2},
        StatusValueCase{"element_3_raw", 3, 0x10, 0xF6, 2, 0xF0, true, 240}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(PacketDecodingTest, DescriptorsOutsideThePacketLeaveTheirEntries)
{
    // Indicators of elements 1 and 2 at positions 2 and 3, mask 1, polarity 1.
    Load(block_family::Qen78, {{3, {1, 0x20 | 0x08, 2, 0x30 | 0x08}}});
    m_data.AddPacketParams(Bytes({0, 0, 0, 0, 1, 1, 0, 0}));
    ASSERT_EQ(Value(3001), Bytes({1}));
    ASSERT_EQ(Value(3002), Bytes({1}));
    m_data.AddPacketParams(Bytes({0, 0, 0xFF}));
    // Element 1: position 2 is inside, but its byte 4 lies beyond the packet: kept.
    EXPECT_EQ(Value(3001), Bytes({1}));
    // Element 2: position 3 is outside, so byte element - 2 = 0 is read: off.
    EXPECT_EQ(Value(3002), Bytes({0}));
}

TEST_F(PacketDecodingTest, EmptyOutputListIsOn)
{
    Load(block_family::Qen, {{3, {200, 0}}});
    m_data.AddPacketParams(Zeros(4));
    EXPECT_EQ(Value(3200), Bytes({1}));
}

TEST_F(PacketDecodingTest, QenPacketWithoutRangeBlockKeepsProgramValues)
{
    m_data.SetDeviceType(block_family::Qen);
    CStringB first = Zeros(20);
    first[2] = 5;
    m_data.AddPacketParams(first);
    // Without block 11 the map builder reads the program byte at position 0 + 2.
    Load(block_family::Qen, {{1, {'Q', 1, 2}}, {3, {33, 0x43}}});
    EXPECT_EQ(Value(962), Bytes({5}));
    EXPECT_EQ(Value(977), "");

    CStringB second = Zeros(20);
    second[2] = 6;
    second[6] = 8;
    m_data.AddPacketParams(second);
    EXPECT_EQ(Value(962), Bytes({5}));
    EXPECT_EQ(Value(978), second.mid(2));
    EXPECT_EQ(Value(3033), Bytes({0}));
}

TEST_F(PacketDecodingTest, StatusPacketOnlyForQen78)
{
    Load(block_family::Qen, sim::qenImageBlocks());
    CStringB packet = Zeros(24);
    packet[2] = 3;
    m_data.AddPacketStatusParams(packet);
    EXPECT_EQ(Entry(962), nullptr);

    Load(block_family::Qen78, {{3, {8, 0x21}}, {6, {8, 50, 200}}});
    packet[11] = 0x34;
    packet[12] = 0x12;
    packet[4] = 100;
    m_data.AddPacketStatusParams(packet);
    EXPECT_EQ(Value(962), Bytes({3}));
    EXPECT_EQ(Value(935), Bytes({0x34}));
    EXPECT_EQ(Value(3308), Int32ToBytes(2500));
}

} // namespace
