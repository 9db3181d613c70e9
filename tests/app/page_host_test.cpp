// The page host of the real frame: its seven pages and the tabs each page mode offers.
#include "tests/app/automat_double.h"
#include "tests/app/app_fixture.h"

#include "app/dialog_sheet.h"
#include "app/main_frame.h"
#include "device/device_state.h"
#include "foundation/window_messages.h"
#include "pages/coupling/page_coupling.h"
#include "pages/params/page_info.h"
#include "pages/params/pm_dlg.h"
#include "ui/child_property_sheet.h"

#include <gtest/gtest.h>

namespace {

using app_testing::AutomatDouble;

// Gives one character per tab: its digit when enabled and "-" when not. For example, tabs 0, 1, 3
// and 4 enabled out of seven give "01-34--".
std::string enabledTabs(CChildPropertySheet &sheet)
{
    std::string text;
    for (int tab = 0; tab < CDialogSheet::PageCount; ++tab)
        text += sheet.IsTabEnabled(tab) ? char('0' + tab) : '-';
    return text;
}

class PageHostTest : public app_testing::AppFixture {
protected:
    // Unlike the log-out fixture, no page maker is set, so the sheet holds the real page classes.
    void SetUp() override { start(optionsForThisTest()); }

    CDialogSheet &host() { return *h().frame().DialogSheet(); }
    CChildPropertySheet &sheet() { return *h().frame().Sheet(); }
};

TEST_F(PageHostTest, HoldsTheSevenPagesWithTheirCaptionsAndStartsWithEveryTabDisabled)
{
    ASSERT_EQ(sheet().GetPageCount(), 7);
    EXPECT_NE(host().PageAs<CPageInfo>(0), nullptr);
    EXPECT_NE(host().PageAs<CPageCoupling>(2), nullptr);
    EXPECT_NE(host().PageAs<CPMDlg>(6), nullptr);
    EXPECT_EQ(host().GetPageCaption(0), QStringLiteral("Info / Service"));
    EXPECT_EQ(host().GetPageCaption(6), QStringLiteral("PM Backup / Restore"));
    // Index 7 is one past the last of the seven pages, and its caption is empty.
    EXPECT_TRUE(host().GetPageCaption(7).isEmpty());
    EXPECT_EQ(enabledTabs(sheet()), "-------");
    EXPECT_EQ(h().frame().m_nPageMode, 1);
    h().visit(&h().frame(), QStringLiteral("mode1"));
}

struct ModeCase {
    const char *name;
    // The device object's kind code (3 Vut, 1 Qen, 4 Qen78); none when -1.
    int family;
    const char *number;
    // Becomes the AutomatDouble's tabMask when a device is set.
    std::uint8_t mask;
    // The register's family byte (the backup right follows it).
    int registerFamily;
    bool online;
    int level;
    int mode;
    const char *enabled;
};

// gtest prints a case by its name in failure messages instead of dumping the raw struct bytes.
void PrintTo(const ModeCase &c, std::ostream *out)
{
    *out << c.name;
}

class PageModeTableTest : public PageHostTest, public ::testing::WithParamInterface<ModeCase> {};

TEST_P(PageModeTableTest, EnablesTheModesTabs)
{
    const ModeCase &c = GetParam();
    // A family of -1 leaves no device set. The rows that do this start "NoDevice".
    if (c.family >= 0) {
        auto automat = std::make_unique<AutomatDouble>(static_cast<std::uint8_t>(c.family), c.number);
        automat->tabMask = c.mask;
        h().frame().SetAutomat(std::move(automat));
    }
    // The register family goes in the WParam, with device_state::SetFamily as the LParam. It is
    // sent before the login state and SetPageMode, so the mode is planned with every condition in
    // place.
    platform::sendMessage(h().frame().handle(), WM_DEVICESTATE, static_cast<platform::WParam>(c.registerFamily),
                          device_state::SetFamily);
    h().loginDialog()->online = c.online;
    h().loginDialog()->level = c.level;
    host().SetPageMode(c.mode);
    EXPECT_EQ(enabledTabs(sheet()), c.enabled);
    EXPECT_EQ(h().frame().m_nPageMode, c.mode);
    h().visit(&h().frame(), QStringLiteral("mode%1").arg(c.mode));
}

INSTANTIATE_TEST_SUITE_P(
    Table, PageModeTableTest,
    ::testing::Values(
        ModeCase{"NoDeviceOffline", -1, "", 0, 0xFF, false, 0, 0, "01-34--"},
        ModeCase{"NoDeviceOfflineQadRight", -1, "", 0, 99, false, 0, 0, "01-345-"},
        ModeCase{"NoDeviceWhileConnectingOnline", -1, "", 0, 0xFF, true, 2, 0, "-------"},
        ModeCase{"VutOnline", 3, "0x0101", 63, 0, true, 2, 0, "012345-"},
        ModeCase{"VutOfflineLosesStatus", 3, "0x0101", 63, 0, false, 2, 0, "012-45-"},
        ModeCase{"VutOfflineTrending", 3, "0x0101", 63, 0, false, 2, 2, "012-4--"},
        ModeCase{"VutOfflineBackup", 3, "0x0101", 63, 0, false, 2, 3, "012--5-"},
        ModeCase{"VutLevel0NoCouplingMode0", 3, "0x0101", 63, 0, true, 0, 0, "01-34--"},
        ModeCase{"VutLevel0NoCouplingMode2", 3, "0x0101", 63, 0, true, 0, 2, "01--4--"},
        ModeCase{"VutLevel0NoCouplingMode3", 3, "0x0101", 63, 0, true, 0, 3, "01-3-5-"},
        ModeCase{"Qen78OldUnitNoModuleInMode0", 4, "0x0100", 0x7F, 4, true, 3, 0, "01-345-"},
        ModeCase{"Qen78OldUnitModuleInMode7", 4, "0x0100", 0x7F, 4, true, 3, 7, "-1----6"},
        ModeCase{"Qen78Module", 4, "0x0102", 0x7F, 4, true, 2, 0, "01-3456"},
        ModeCase{"Qen78ModuleNeedsLevel2", 4, "0x0102", 0x7F, 4, true, 0, 0, "01-34--"},
        ModeCase{"QenBackupNeedsLevel3", 1, "0x0101", 0x7F, 1, true, 2, 0, "01-34--"},
        ModeCase{"UnfinishedRestore", 4, "0x0101", 0x7F, 4, true, 3, 4, "-----5-"},
        ModeCase{"ParameterCheckFindings", 4, "0x0101", 0x7F, 4, true, 3, 6, "-1-----"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(PageHostTest, AModeAboveSevenIsStoredButChangesNoTab)
{
    h().loginDialog()->online = false;
    host().SetPageMode(0);
    const std::string before = enabledTabs(sheet());
    // Mode 9 lies outside the planned modes, so the tabs from mode 0 stay. The value is still
    // stored in m_nPageMode.
    host().SetPageMode(9);
    EXPECT_EQ(enabledTabs(sheet()), before);
    EXPECT_EQ(h().frame().m_nPageMode, 9);
}

TEST_F(PageHostTest, TheModeFocusesItsTab)
{
    h().loginDialog()->online = false;
    host().SetPageMode(2);
    // Mode 2 focuses tab 4 and mode 0 focuses tab 0, the same focus the page-mode plan table
    // expects.
    EXPECT_EQ(sheet().GetActiveIndex(), 4);
    host().SetPageMode(0);
    EXPECT_EQ(sheet().GetActiveIndex(), 0);
}

TEST_F(PageHostTest, AtTheWindowsSmallestSizeEveryTabShowsItsWholeCaption)
{
    CMainFrame &frame = h().frame();
    frame.resize(frame.minimumSize());
    // The layout settles after the resize, so the tab rectangles below are measured at the new
    // size.
    h().settle();
    h().visit(&frame, QStringLiteral("smallest"));
    CTabCtrlDisable &tabs = sheet().TabCtrl();
    for (int tab = 0; tab < CDialogSheet::PageCount; ++tab) {
        EXPECT_EQ(tabs.tabText(tab), host().GetPageCaption(tab)) << "no padding around the caption";
        // Each tab must lie inside the tab control and be at least as wide as its caption's
        // advance in the control's font, or the caption would be cut.
        EXPECT_TRUE(tabs.rect().contains(tabs.tabRect(tab))) << tabs.tabText(tab).toStdString();
        EXPECT_GE(tabs.tabRect(tab).width(), tabs.fontMetrics().horizontalAdvance(tabs.tabText(tab)))
            << tabs.tabText(tab).toStdString();
    }
}

} // namespace
