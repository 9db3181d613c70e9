// The read of the whole device image at start-up and on reload, through the real link.
#include "tests/device/qen/qen_rig.h"

#include "device/qen/automat_qen_base.h"

#include <algorithm>

namespace {

using namespace qen_testing;

std::vector<std::string> Reads(const std::vector<std::string> &wire)
{
    std::vector<std::string> out;
    for (const std::string &call : wire)
        if (call.rfind("login", 0) != 0 && call != "ping")
            out.push_back(call);
    return out;
}

TEST(Qen78AllPagesTest, StartUpReadsTheImageAndBuildsMapAndTree)
{
    QenRig<CAutomatQen78> rig(sim::qen78Unit());
    ASSERT_TRUE(rig.Start());
    const auto end = rig.parent.of(WM_ALLPGLNG);
    ASSERT_EQ(end.size(), 1u);
    EXPECT_EQ(end[0].wParam, 0xFFFFu);
    EXPECT_EQ(end[0].lParam, 83);
    EXPECT_EQ(rig.Register(), 0x0402);
    EXPECT_EQ(rig.parent.count(WM_ERROR), 0u);

    // The order of the reads: fast-data page, image, table, the information pages, block
    // 15 behind page 14, then device number and burner ID.
    const auto reads = Reads(rig.WireOnce());
    ASSERT_GE(reads.size(), 10u);
    EXPECT_EQ(reads[0], "read-node 84/1 +0 30");
    EXPECT_EQ(reads[1], "read-eeprom 154 2");
    const auto at = [&](const std::string &call) {
        return std::find(reads.begin(), reads.end(), call) - reads.begin();
    };
    EXPECT_LT(at("read-eeprom 154 2"), at("read-eeprom 150 2"));
    EXPECT_LT(at("read-eeprom 150 2"), at("read-eeprom 194 2"));
    EXPECT_LT(at("read-eeprom 194 2"), at("read-eeprom 202 2"));
    EXPECT_LT(at("read-eeprom 202 2"), at("read-eeprom 208 2"));
    EXPECT_EQ(reads[reads.size() - 2], "read 107[0]");
    EXPECT_EQ(reads.back(), "read 113[0]");
    // No chunk asks for more than 30 bytes.
    for (const std::string &call : reads) {
        if (call.rfind("read-eeprom", 0) == 0) {
            EXPECT_LE(std::stoi(call.substr(call.rfind(' ') + 1)), 30) << call;
        }
    }

    EXPECT_EQ(rig.device->m_sAutomatNumber, "0x1852");
    EXPECT_EQ(rig.device->m_sBurnerID, "1234AbCd");
    CStringB name;
    EXPECT_EQ(rig.device->GetAutomatName(&name), 0);

    // The descriptors of the information pages are in the map.
    CParamInfo info;
    ASSERT_TRUE(rig.device->GetParamInfo(280, &info, 0));
    EXPECT_EQ(info.GetMax(), 600);
    ASSERT_TRUE(rig.device->GetParamInfo(770, &info, 0));
    EXPECT_EQ(info.cSum, 1);

    // Start-up mode keeps the parts as items of the device's own unload-file object.
    CStringB item;
    for (const char *tag : {"<FastData84>", "<PageNumber1to11>", "<MinMaxTable>", "<PageNumber14>", "<PageNumber19>",
                            "<PageNumber20>", "<PageNumber21>", "<PageNumber22>"})
        EXPECT_TRUE(rig.device->m_UnloadFile.GetValue(tag, item)) << tag;
    EXPECT_FALSE(rig.device->m_UnloadFile.GetValue("<BurnerID>", item));
    ASSERT_TRUE(rig.device->m_UnloadFile.GetValue("<FastData84>", item));
    EXPECT_EQ(item.left(2), Bytes({0, 0}));
    EXPECT_EQ(item.size(), 32);

    // The frame builds the tree afterwards.
    ASSERT_TRUE(rig.device->GetParamTree(rig.page.handle()));
    ASSERT_TRUE(processEventsUntil([&] { return rig.page.count(WM_PERIODICDATA) > 0; }));
    ASSERT_EQ(rig.page.count(WM_PARAMTREE), 1u);
    // A posted tree is the receiver's own copy: the device may build the next one meanwhile.
    EXPECT_EQ(rig.page.of(WM_PARAMTREE)[0].ownedTree, rig.device->m_ParamTree);
    EXPECT_FALSE(rig.device->m_ParamTree.empty());
    EXPECT_FALSE(rig.device->m_StatusLines.isEmpty());
}

TEST(Qen78AllPagesTest, ReloadEndsWithItsOwnCodeAndSetsNoItems)
{
    QenRig<CAutomatQen78> rig(sim::qen78Unit());
    ASSERT_TRUE(rig.LogIn());
    ASSERT_EQ(rig.device->GetAllPages(platform::WindowHandle::None), 0);
    ASSERT_TRUE(processEventsUntil([&] { return rig.parent.count(WM_ALLPGLNG) > 0; }));
    EXPECT_EQ(rig.parent.of(WM_ALLPGLNG)[0].wParam, 0xFFFCu);
    CStringB item;
    EXPECT_FALSE(rig.device->m_UnloadFile.GetValue("<PageNumber1to11>", item));
}

TEST(QenAllPagesTest, StartUpReadsTheQenImage)
{
    QenRig<CAutomatQen> rig(sim::qenUnit());
    ASSERT_TRUE(rig.Start());
    const auto end = rig.parent.of(WM_ALLPGLNG);
    ASSERT_EQ(end.size(), 1u);
    EXPECT_EQ(end[0].wParam, 0xFFFFu);
    EXPECT_EQ(end[0].lParam, 79);
    EXPECT_EQ(rig.Register(), 0x0102);
    const auto reads = Reads(rig.WireOnce());
    ASSERT_GE(reads.size(), 6u);
    EXPECT_EQ(reads[0], "read-node 80/1 +0 30");
    EXPECT_EQ(reads[1], "read-eeprom 26 2");
    EXPECT_EQ(reads[reads.size() - 2], "read-eeprom 7 2");
    EXPECT_EQ(reads.back(), "read 113[0]");
    EXPECT_EQ(rig.device->m_sAutomatNumber, "0x1234");
    EXPECT_EQ(rig.device->m_sBurnerID, "1234AbCd");
    CParamInfo info;
    ASSERT_TRUE(rig.device->GetParamInfo(280, &info, 0));
    EXPECT_EQ(info.GetMax(), 100);
    // The Qen start-up sets no items.
    CStringB item;
    EXPECT_FALSE(rig.device->m_UnloadFile.GetValue("<PageNumber1to11>", item));
    ASSERT_TRUE(rig.device->GetParamTree(rig.page.handle()));
    ASSERT_TRUE(processEventsUntil([&] { return rig.page.count(WM_PARAMTREE) > 0; }));
}

struct FaultCase {
    const char *name;
    std::function<void(sim::Simulator &)> inject;
    friend void PrintTo(const FaultCase &c, std::ostream *os) { *os << c.name; }
};

class AllPagesFaultTest : public ::testing::TestWithParam<FaultCase> {};

// A start-up read that cannot go on tells the login dialog; it never waits for ever.
TEST_P(AllPagesFaultTest, EndsInAReportToTheLoginDialog)
{
    QenRig<CAutomatQen78> rig(sim::qen78Unit());
    ASSERT_TRUE(rig.LogIn());
    GetParam().inject(rig.sim);
    ASSERT_EQ(rig.device->GetAllPages(rig.parent.handle()), 0);
    ASSERT_TRUE(processEventsUntil([&] { return rig.parent.count(WM_ERROR) > 0; }));
    EXPECT_EQ(rig.parent.count(WM_ALLPGLNG), 0u);
    EXPECT_EQ(rig.frame.exclusive, false);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, AllPagesFaultTest,
    ::testing::Values(
        FaultCase{"silence", [](sim::Simulator &s) { s.addFault(sim::namedFault("silence")->always()); }},
        FaultCase{"refusedImage",
                  [](sim::Simulator &s) { s.addFault(sim::namedFault("refused")->on(sim::code::ReadEeprom).always()); }},
        FaultCase{"vanished", [](sim::Simulator &s) { s.vanishPort(); }},
        FaultCase{"damagedImage",
                  [](sim::Simulator &s) {
                      // The image's length word no longer matches its length.
                      s.withUnit([](sim::UnitModel &u) {
                          const int pointer = u.eeprom[sim::qen78_directory::Image]
                              | u.eeprom[sim::qen78_directory::Image + 1] << 8;
                          u.eeprom[pointer + 4] = static_cast<std::uint8_t>(u.eeprom[pointer + 4] + 1);
                      });
                  }}),
    [](const auto &info) { return std::string(info.param.name); });

// A unit with the whole 64 KiB whose page-14 pointer points so near the end that the page
// reaches beyond it: the page is refused, never read round from address 0 on.
TEST(Qen78AllPagesTest, APageBeyondTheEndOfTheMemoryIsRefused)
{
    QenRig<CAutomatQen78> rig(sim::qen78Unit());
    ASSERT_TRUE(rig.LogIn());
    rig.sim.withUnit([](sim::UnitModel &u) {
        u.eeprom.resize(0x10000);
        constexpr std::uint16_t at = 0xFFE2;
        u.eeprom[sim::qen78_directory::Page14] = at & 0xFF;
        u.eeprom[sim::qen78_directory::Page14 + 1] = at >> 8;
        u.eeprom[at] = 14;
        u.eeprom[at + 1] = 5; // five records: 72 bytes
    });
    ASSERT_EQ(rig.device->GetAllPages(rig.parent.handle()), 0);
    ASSERT_TRUE(processEventsUntil([&] { return rig.parent.count(WM_ERROR) > 0; }));
    EXPECT_EQ(rig.parent.count(WM_ALLPGLNG), 0u);
    EXPECT_EQ(rig.CountOnWire("read-eeprom 65506 30"), 0u);
    EXPECT_EQ(rig.CountOnWire("read-eeprom 0 "), 0u);
}

} // namespace
