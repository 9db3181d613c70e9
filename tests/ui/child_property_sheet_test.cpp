/*
 * Tests CChildPropertySheet and its tab bar CTabCtrlDisable: disabled tabs cannot be reached by
 * keys, clicks or the program, and the search for an enabled neighbour wraps around. The Sheet
 * fixture builds five label pages and shows the sheet, since shownPage counts a page only when it
 * is visible. Further tests check that a tab's disabled state follows the tab as others come and
 * go, that WM_UPDATESTATE reaches every descendant, and that F1 asks the main window for help.
 */
#include "foundation/window_messages.h"
#include "ui/child_dialog.h"
#include "ui/child_property_sheet.h"
#include "ui/main_window.h"

#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

#include <vector>

namespace {

class Sheet : public ::testing::Test {
protected:
    Sheet()
    {
        for (int i = 0; i < 5; ++i)
            sheet.AddPage(new QLabel(QStringLiteral("page %1").arg(i)), QStringLiteral("Tab %1").arg(i));
        sheet.resize(600, 300);
        sheet.show();
        // Waits for exposure so key and mouse events reach a mapped tab bar and page visibility is
        // real.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&sheet));
    }

    void pressKey(Qt::Key key)
    {
        // Focus first so the key event is handled by the tab bar.
        sheet.TabCtrl().setFocus();
        QTest::keyClick(&sheet.TabCtrl(), key);
    }

    void click(int tab)
    {
        QTest::mouseClick(&sheet.TabCtrl(), Qt::LeftButton, {}, sheet.TabCtrl().tabRect(tab).center());
    }

    int shownPage() const
    {
        const auto *label = qobject_cast<QLabel *>(sheet.GetPage(sheet.GetActiveIndex()));
        // Gives -1 when the active page is not a visible label, so a tab switch without its page
        // shown fails the check.
        return label && label->isVisible() ? sheet.GetActiveIndex() : -1;
    }

    CChildPropertySheet sheet;
};

} // namespace

TEST_F(Sheet, KeyboardMovesSkipADisabledTabInTheirDirection)
{
    sheet.EnableTab(2, false);
    sheet.SetCurFocus(1);
    // Tab 2 is disabled, so Right from 1 jumps to 3 and Left from 3 jumps back to 1.
    pressKey(Qt::Key_Right);
    EXPECT_EQ(sheet.GetActiveIndex(), 3);
    EXPECT_EQ(shownPage(), 3);
    pressKey(Qt::Key_Left);
    EXPECT_EQ(sheet.GetActiveIndex(), 1);

    // From the first tab the search runs backward and wraps round to the last tab.
    sheet.EnableTab(2, true);
    sheet.EnableTab(1, false);
    sheet.SetCurFocus(0);
    pressKey(Qt::Key_Right);
    EXPECT_EQ(sheet.GetActiveIndex(), 4);
    EXPECT_EQ(shownPage(), 4);
}

TEST_F(Sheet, AClickOnADisabledTabLeavesThePreviousPageActive)
{
    sheet.EnableTab(3, false);
    click(1);
    ASSERT_EQ(sheet.GetActiveIndex(), 1);
    click(3);
    EXPECT_EQ(sheet.GetActiveIndex(), 1);
    EXPECT_EQ(shownPage(), 1);
    click(4);
    EXPECT_EQ(sheet.GetActiveIndex(), 4);
    EXPECT_EQ(shownPage(), 4);
}

TEST_F(Sheet, TheProgramCannotSelectADisabledTabEither)
{
    sheet.SetCurFocus(2);
    sheet.EnableTab(4, false);
    sheet.SetCurFocus(4);
    EXPECT_EQ(sheet.GetActiveIndex(), 2);
}

TEST_F(Sheet, DisablingTheActiveTabFallsBackToTheFirstTab)
{
    sheet.SetCurFocus(3);
    sheet.EnableTab(3, false);
    EXPECT_EQ(sheet.GetActiveIndex(), 0);
    EXPECT_EQ(shownPage(), 0);
}

TEST_F(Sheet, EnableTabAnswersThePreviousStateAndSetTabTextSetsTheCaption)
{
    // EnableTab returns whether the tab was disabled before the call: false, false, then true
    // twice.
    EXPECT_FALSE(sheet.EnableTab(1, true)) << "already enabled";
    EXPECT_TRUE(sheet.IsTabEnabled(1));
    EXPECT_FALSE(sheet.EnableTab(1, false));
    EXPECT_FALSE(sheet.IsTabEnabled(1));
    EXPECT_TRUE(sheet.EnableTab(1, false));
    EXPECT_TRUE(sheet.EnableTab(1, true));
    EXPECT_TRUE(sheet.SetTabText(0, QStringLiteral("Status")));
    EXPECT_EQ(sheet.TabCtrl().tabText(0), QStringLiteral("Status"));
}

TEST(TabCtrlDisableTest, NextEnabledTabWrapsAndReturnsTheStartWhenAllOthersAreDisabled)
{
    CTabCtrlDisable tabs;
    for (int i = 0; i < 5; ++i)
        tabs.addTab(QString::number(i));
    tabs.DisableTab(2);
    tabs.DisableTab(2);
    const struct {
        int start;
        bool forward;
        int expected;
    } cases[] = {{1, true, 3}, {3, false, 1}, {4, true, 0}, {0, false, 4}, {1, false, 0}};
    for (const auto &c : cases)
        EXPECT_EQ(tabs.NextEnabledTab(c.start, c.forward), c.expected) << c.start << " " << c.forward;
    for (int i : {0, 1, 3, 4})
        tabs.DisableTab(i);
    tabs.EnableTab(3);
    // Enable then disable leaves tab 3 disabled, so every tab is off and the search gives back its
    // start.
    tabs.DisableTab(3);
    EXPECT_EQ(tabs.NextEnabledTab(3, true), 3);
    EXPECT_TRUE(tabs.IsTabDisabled(3));
}

TEST(TabCtrlDisableTest, NextEnabledTabEndsFromAStartThatIsNoTab)
{
    CTabCtrlDisable tabs;
    for (int i = 0; i < 3; ++i)
        tabs.addTab(QString::number(i));
    for (int i = 0; i < 3; ++i)
        tabs.DisableTab(i);
    for (const int start : {-1, 3, 7})
        for (const bool forward : {true, false})
            EXPECT_EQ(tabs.NextEnabledTab(start, forward), start) << start << " " << forward;
    tabs.EnableTab(1);
    // Once tab 1 is enabled, out-of-range starts in either direction still find it.
    EXPECT_EQ(tabs.NextEnabledTab(7, true), 1);
    EXPECT_EQ(tabs.NextEnabledTab(-1, false), 1);
}

TEST(TabCtrlDisableTest, ADisabledTabStaysDisabledWhenTabsBeforeItComeAndGo)
{
    CTabCtrlDisable tabs;
    for (int i = 0; i < 5; ++i)
        tabs.addTab(QStringLiteral("Tab %1").arg(i));
    tabs.DisableTab(3);
    auto disabledTexts = [&] {
        QStringList texts;
        for (int i = 0; i < tabs.count(); ++i)
            if (tabs.IsTabDisabled(i))
                texts << tabs.tabText(i);
        return texts;
    };
    tabs.removeTab(1);
    EXPECT_EQ(disabledTexts(), QStringList{QStringLiteral("Tab 3")});
    tabs.insertTab(0, QStringLiteral("New"));
    EXPECT_EQ(disabledTexts(), QStringList{QStringLiteral("Tab 3")});
    // The tabs now read New, Tab 0, Tab 2, Tab 3, Tab 4, so count - 2 is Tab 3 itself; afterwards
    // Tab 4 at the end must not inherit its state.
    tabs.removeTab(tabs.count() - 2);
    EXPECT_TRUE(disabledTexts().isEmpty()) << "a removed tab takes its state with it";
    EXPECT_FALSE(tabs.IsTabDisabled(tabs.count() - 1));
}

TEST(ChildPropertySheetTest, UpdateStateReachesEveryDescendantWindow)
{
    struct Counter : platform::MessageWindow {
        using MessageWindow::MessageWindow;
        int count = 0;
        platform::LResult windowProc(platform::Message &m) override
        {
            // Counts only the zeroed form, so the test shows the sheet replaces wParam 7 and
            // lParam 9 with 0.
            if (m.id == WM_UPDATESTATE && m.wParam == 0 && m.lParam == 0)
                ++count;
            return 0;
        }
    };
    CChildPropertySheet sheet;
    Counter page(sheet.handle());
    Counter control(page.handle());
    platform::sendMessage(sheet.handle(), WM_UPDATESTATE, 7, 9);
    // The control is a grandchild, so the sheet forwards to all descendants, unlike the dialog's
    // language change that reaches direct children only.
    EXPECT_EQ(page.count, 1);
    EXPECT_EQ(control.count, 1);
}

TEST(ChildPropertySheetTest, F1AsksTheMainWindowForHelp)
{
    struct HelpRecorder : platform::MessageWindow {
        std::vector<platform::WParam> commands;
        platform::LResult windowProc(platform::Message &m) override
        {
            if (m.id == WM_COMMAND)
                commands.push_back(m.wParam);
            return 0;
        }
    };
    QWidget mainWidget;
    HelpRecorder mainWindow;
    SetMainWindow(&mainWidget, mainWindow.handle());
    CChildPropertySheet sheet;
    QTest::keyClick(&sheet, Qt::Key_F1);
    // F2 shows that other keys send no command, leaving exactly one ID_HELP entry.
    QTest::keyClick(&sheet, Qt::Key_F2);
    SetMainWindow(nullptr, platform::WindowHandle::None);
    EXPECT_EQ(mainWindow.commands, std::vector<platform::WParam>{ID_HELP});
}
