#include "tests/device/image_fixture.h"

#include "foundation/byte_strings.h"

#include <QCoreApplication>

namespace {

using testing_support::Bytes;
using testing_support::ImageTest;

using ParamMapTest = ImageTest;

// A fast-data packet of the given length whose byte i is 0x40 + i.
CStringB Packet(int length)
{
    CStringB packet;
    for (int i = 0; i < length; ++i)
        packet.append(static_cast<char>(0x40 + i));
    return packet;
}

TEST_F(ParamMapTest, Qen78FixtureImageGivesItsFixedParameters)
{
    Load(block_family::Qen78, sim::qen78ImageBlocks());

    EXPECT_EQ(Value(81), Bytes({0x21}));
    EXPECT_EQ(Value(82), Bytes({0x04}));
    EXPECT_EQ(Value(101), "Qen78 SIM");
    EXPECT_EQ(Value(102), Bytes({24, 5, 17}));
    EXPECT_EQ(Value(103), Bytes({0x34, 0x12}));
    EXPECT_EQ(Value(164), "");
    EXPECT_EQ(Value(170), Bytes({4, 5, 6, 0}));
    EXPECT_EQ(Entry(170)->info.Children().size(), 3u);
    EXPECT_EQ(Value(171), Bytes({1, 2, 3, 0}));
    EXPECT_EQ(Entry(60)->info.Children().size(), 2u);
    // Copies of 60 never travel on to the numbers built after it.
    EXPECT_TRUE(Entry(81)->info.Children().empty());

    // Two history entries in block 18: the series 701 to 703.
    for (int k = 701; k <= 703; ++k) {
        ASSERT_NE(Entry(k), nullptr) << k;
        const auto &copies = Entry(k)->info.Children();
        ASSERT_EQ(copies.size(), 3u);
        EXPECT_EQ(copies[0].nParNr, k);
        EXPECT_EQ(copies[0].cType, 4);
        EXPECT_EQ(copies[0].GetMax(), 99999999);
        EXPECT_EQ(copies[1].cType, 0);
    }
    EXPECT_EQ(Entry(704), nullptr);

    // Nothing of the packet yet: the single packet bytes are not there, 978 is empty.
    EXPECT_EQ(Entry(903), nullptr);
    EXPECT_EQ(Entry(977), nullptr);
    EXPECT_EQ(Value(978), "");
    EXPECT_EQ(Entry(981)->info.cElements, 18);
    EXPECT_EQ(Value(981).left(3), Bytes({1, 2, 3}));
    EXPECT_EQ(Entry(982)->info.cElements, 40);

    // The history group from block 18: element count n + 1, values per entry.
    EXPECT_EQ(Entry(761)->info.cElements, 3);
    EXPECT_EQ(Entry(761)->info.Children().size(), 2u);
    EXPECT_EQ(Value(761), Bytes({0x45, 0x65}));
    EXPECT_EQ(Value(762), Bytes({0x42, 0x43, 0x44, 0, 0x62, 0x63, 0x64, 0}));
    EXPECT_EQ(Value(763), Bytes({0x4D, 0x6D}));
    EXPECT_EQ(Value(764), Bytes({0x51, 0x71}));
}

TEST_F(ParamMapTest, Qen78HistoryInBlock10FeedsOnly761And762)
{
    std::vector<std::uint8_t> history{2, 0};
    for (int i = 0; i < 12; ++i)
        history.push_back(static_cast<std::uint8_t>(0x10 + i));
    Load(block_family::Qen78, {{10, history}});
    for (int k = 701; k <= 703; ++k)
        EXPECT_EQ(Entry(k)->info.Children().size(), 3u);
    EXPECT_EQ(Entry(761)->info.cElements, 3);
    EXPECT_TRUE(Entry(761)->info.Children().empty());
    EXPECT_EQ(Value(761).size(), 2);
    EXPECT_EQ(Value(762).size(), 8);
    EXPECT_EQ(Entry(763), nullptr);
}

TEST_F(ParamMapTest, NoHistoryBlockNoSeriesNoHistoryNo982)
{
    Load(block_family::Qen78, {{1, {'Q', 1, 2}}});
    EXPECT_EQ(Entry(701), nullptr);
    EXPECT_EQ(Entry(761), nullptr);
    EXPECT_EQ(Entry(982), nullptr);
}

TEST_F(ParamMapTest, QenFixtureImageGivesItsFixedParameters)
{
    m_data.SetDeviceType(block_family::Qen);
    m_data.AddPacketParams(Packet(20));
    Load(block_family::Qen, sim::qenImageBlocks());

    EXPECT_EQ(Value(101), "Qen 3 SIM");
    EXPECT_EQ(Value(164), Bytes({4, 5, 6, 0}));
    EXPECT_EQ(Value(166), Bytes({1, 2, 3, 0}));
    EXPECT_EQ(Value(961), Bytes({0x40 + 15}));
    EXPECT_EQ(Value(962), Bytes({0x40 + sim::FastDataPosition + 2}));
    EXPECT_EQ(Entry(170), nullptr); // no Qen78 image
    // 981 is block 9 whole, 982 block 10 whole.
    EXPECT_EQ(Entry(981)->info.cElements, 14);
    EXPECT_EQ(Value(981).at(0), 14);
    EXPECT_EQ(Entry(982)->info.cElements, 15);
    EXPECT_EQ(Entry(701)->info.Children().size(), 2u);
    EXPECT_EQ(Entry(703)->info.Children()[0].cType, 4); // the Qen row's own type
    // The Qen table has no 763 and 764, so there is no history group at all.
    EXPECT_EQ(Entry(761), nullptr);
}

TEST_F(ParamMapTest, SinglePacketBytesOfZeroAreEmptyValues)
{
    m_data.SetDeviceType(block_family::Qen78);
    CStringB packet = Packet(24);
    packet[19] = 0;
    m_data.AddPacketParams(packet);
    Load(block_family::Qen78, sim::qen78ImageBlocks());
    ASSERT_NE(Entry(903), nullptr);
    EXPECT_EQ(Value(903), "");
    EXPECT_EQ(Value(908), Bytes({0x40 + 14}));
    EXPECT_EQ(Value(935), Bytes({0x40 + 11, 0x40 + 12}));
    EXPECT_EQ(Value(962), Bytes({0x40 + 2}));
    // The program byte 0x47 lies in no range of block 11.
    EXPECT_EQ(Value(977), "");
    EXPECT_EQ(Entry(978)->info.cElements, 22);
}

TEST_F(ParamMapTest, QadPartBuildsTimerParametersFromTheMeasuredValues)
{
    m_data.SetDeviceType(block_family::Qad);
    // Code 10 with members (flag 4, index 0) and (flag 8, index 1); code 1 with one member of
    // flag 2 at index 2; code 2 with one member of flag 3 at index 3; code 3 pointing past
    // block 7; code 40 has no parameter.
    Load(block_family::Qad, {{7, {2, 0xFF, 9, 0}},
                             {8, {10, 2, 4, 0, 8, 1, 1, 1, 2, 2, 2, 1, 3, 3, 3, 1, 1, 9, 40, 1, 1, 0}},
                             {9, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 33, 12, 13}},
                             {4, {1, 2, 3, 4, 5, 6, 7}}});
    const CParamInfoValue *sum = Entry(218);
    ASSERT_NE(sum, nullptr);
    EXPECT_EQ(sum->info.cType, 4);
    EXPECT_EQ(sum->info.GetMax(), 255 * (294 + 4851));
    EXPECT_EQ(sum->data.sValue, Int32ToBytes(2 * 294 - 4851));
    EXPECT_EQ(sum->info.cEdit, 0);
    EXPECT_EQ(sum->info.nPage, 8);

    const CParamInfoValue *single = Entry(297);
    ASSERT_NE(single, nullptr);
    EXPECT_EQ(single->info.cType, 18);
    EXPECT_EQ(single->info.cUnit, 7);
    EXPECT_EQ(single->data.sValue, Bytes({9}));

    const CParamInfoValue *plain = Entry(274);
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->info.cType, 22);
    EXPECT_EQ(plain->info.cResolution, 0);
    EXPECT_EQ(plain->info.cUnit, 0);
    EXPECT_EQ(plain->data.sValue, Bytes({0}));

    EXPECT_EQ(Entry(256), nullptr);
    EXPECT_EQ(Value(701), Bytes({0, 0, 0, 0, 33, 0, 0, 0, 1, 2, 3, 0}));
    QCoreApplication::sendPostedEvents();
    EXPECT_TRUE(m_frame.errorInvers.empty());
}

TEST_F(ParamMapTest, QadTimerSumsSaturateInsteadOfOverflowing)
{
    std::vector<std::uint8_t> timer{10, 50};
    for (int i = 0; i < 50; ++i)
        timer.insert(timer.end(), {16, 0});
    Load(block_family::Qad, {{7, {127}}, {8, timer}});
    EXPECT_EQ(Entry(218)->info.GetMax(), INT_MAX);
    EXPECT_EQ(Entry(218)->data.sValue, Int32ToBytes(INT_MAX));
}

TEST_F(ParamMapTest, GetParamByIndex)
{
    m_data.SetDeviceType(block_family::Qen78);
    m_data.AddPacketParams(Packet(16));
    Load(block_family::Qen78, sim::qen78ImageBlocks());
    CParamInfoValue out;
    ASSERT_TRUE(m_data.GetParam(978, &out, 13));
    EXPECT_EQ(out.info.nParIdx, 13);
    EXPECT_EQ(out.data.sValue, Packet(16).mid(2));
    EXPECT_EQ(out.cFlag, 1);
    EXPECT_FALSE(m_data.GetParam(978, &out, 14));
    EXPECT_FALSE(m_data.GetParam(0, &out, 0));
    EXPECT_FALSE(m_data.GetParam(5555, &out, 0));
    EXPECT_TRUE(m_frame.logContains("File:CBlockData::GetParam#5555[0] not found !!!"));

    // For the Qen family the limit is the count itself, but there is no copy for it.
    CBlockData qen;
    qen.SetDeviceType(block_family::Qen);
    qen.AddPacketParams(Packet(16));
    EXPECT_TRUE(qen.GetParam(978, &out, 13));
    EXPECT_FALSE(qen.GetParam(978, &out, 14));
    EXPECT_FALSE(qen.GetParam(978, &out, 15));
}

TEST_F(ParamMapTest, ParamDataAndMap)
{
    CParamMap *map = nullptr;
    EXPECT_TRUE(m_data.GetParamMap(&map));
    ASSERT_NE(map, nullptr);
    Load(block_family::Qen78, sim::qen78ImageBlocks());
    EXPECT_FALSE(m_data.GetParamMap(&map));
    EXPECT_FALSE(map->empty());

    std::vector<CParamData> values;
    EXPECT_TRUE(m_data.GetParamData({101, 82}, values));
    ASSERT_EQ(values.size(), 2u);
    EXPECT_EQ(values[0].sValue, "Qen78 SIM");
    EXPECT_FALSE(m_data.GetParamData({81, 9999, 82}, values));
    EXPECT_EQ(values.size(), 3u);
}

} // namespace
