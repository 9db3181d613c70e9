/*
 * Tests CComboBoxIcon's per-item icon records and its logging of drawing problems, and
 * CToolBarTorva's tooltips. A command's tooltip is what follows the first line break of its
 * translated text, taken at the moment it is asked for; an action without a usable command text
 * keeps its own tooltip.
 */
#include "foundation/translation.h"
#include "tests/common/qt_printers.h"
#include "tests/common/recording_log_host.h"
#include "tests/ui/ui_fixture.h"
#include "ui/combo_box_icon.h"
#include "ui/tool_bar_torva.h"

#include <QAction>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

TEST(ComboBoxIconTest, AnItemGetsTheIconOfItsFileOrNoneForAFileThatCannotBeRead)
{
    QTemporaryDir dir;
    QImage flag(32, 32, QImage::Format_ARGB32);
    flag.fill(Qt::blue);
    const QString icoFile = dir.path() + QStringLiteral("/de.ico");
    // A 32 by 32 image saved as an icon; the combo keeps it at 16 by 16.
    ASSERT_TRUE(flag.save(icoFile));

    CComboBoxIcon combo(nullptr, 1113);
    combo.addItems({QStringLiteral("Deutsch"), QStringLiteral("English")});
    combo.SetItemIcon(0, icoFile);
    // A file that cannot be read still gets a record, only with a null icon.
    combo.SetItemIcon(1, dir.path() + QStringLiteral("/missing.ico"));

    ASSERT_NE(combo.ItemData(0), nullptr);
    EXPECT_FALSE(combo.ItemData(0)->icon.isNull());
    EXPECT_EQ(combo.ItemData(0)->icon.availableSizes().value(0), QSize(16, 16));
    EXPECT_EQ(combo.ItemData(0)->flags, 0);
    ASSERT_NE(combo.ItemData(1), nullptr);
    EXPECT_TRUE(combo.ItemData(1)->icon.isNull());
    // Only two items exist, so index 2 has no record at all.
    EXPECT_EQ(combo.ItemData(2), nullptr);
    EXPECT_FALSE(combo.itemIcon(0).isNull()) << "the closed box shows it too";
}

TEST(ComboBoxIconTest, DrawingProblemsAreLoggedOnceAndNeverShown)
{
    ui_testing::TestLog log;
    testing_support::RecordingLogHost boxes;
    CComboBoxIcon combo(nullptr, 1113);
    combo.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&combo));
    combo.repaint();
    combo.repaint();
    // Two repaints of the empty box must leave one log line, not one per paint.
    EXPECT_EQ(log.linesWith("Error2101: Combo is empty!").size(), 1);

    combo.addItems({QStringLiteral("A"), QStringLiteral("B")});
    combo.SetItemIcon(0, QStringLiteral("/no/such.ico"));
    combo.showPopup();
    // qWait(0) lets the opened popup paint its items before it closes.
    QTest::qWait(0);
    combo.hidePopup();
    combo.showPopup();
    QTest::qWait(0);
    combo.hidePopup();
    const auto lines = log.linesWith("item number not found inside CMap, item number");
    ASSERT_EQ(lines.size(), 1) << "item 1 has no record; item 0 has one without icon";
    EXPECT_TRUE(lines[0].endsWith("item number 1"));
    EXPECT_TRUE(lines[0].contains(" W  CComboBoxIcon::DrawItem("));
    EXPECT_TRUE(boxes.boxes.empty()) << "no message box while the control paints";
}

struct TipCase {
    const char *text;
    const char *tip;
};

class ToolTipOf : public ::testing::TestWithParam<TipCase> {};

TEST_P(ToolTipOf, IsWhatFollowsTheFirstLineBreak)
{
    EXPECT_EQ(CToolBarTorva::ToolTipOf(QString::fromUtf8(GetParam().text)), QString::fromUtf8(GetParam().tip));
}

INSTANTIATE_TEST_SUITE_P(Cases, ToolTipOf,
                         ::testing::Values(TipCase{"Print", "Print"}, TipCase{"Print the page\nPrint", "Print"},
                                           TipCase{"a\nb\nc", "b\nc"}, TipCase{"Trailing\n", ""},
                                           TipCase{"", ""}));

TEST(ToolBarTorvaTest, TheTooltipIsTheTranslatedCommandTextOrTheActionsOwn)
{
    ui_testing::TestLanguage language(1);
    CToolBarTorva bar;
    auto *ready = bar.addAction(QStringLiteral("ready"));
    ready->setToolTip(QStringLiteral("own tip"));
    CToolBarTorva::SetCommandId(ready, 57345);
    auto *trailing = bar.addAction(QStringLiteral("trailing"));
    trailing->setToolTip(QStringLiteral("kept"));
    CToolBarTorva::SetCommandId(trailing, 141); // its text ends with a line break
    auto *plain = bar.addAction(QStringLiteral("plain"));

    // The translated command text wins over the action's own tip.
    EXPECT_EQ(bar.ToolTipFor(ready), QStringLiteral("Bereit"));
    // An empty tip part from the command text falls back to the action's own tooltip.
    EXPECT_EQ(bar.ToolTipFor(trailing), QStringLiteral("kept"));
    // Without a command id the action's own tooltip is used.
    EXPECT_EQ(bar.ToolTipFor(plain), plain->toolTip());
    // Switching back to table 0 without rebuilding the bar must change the tip, so it is looked up
    // each time.
    language.Load(0);
    EXPECT_EQ(bar.ToolTipFor(ready), QStringLiteral("Ready")) << "the language at the time of showing";
    EXPECT_EQ(CToolBarTorva::CommandId(ready), 57345u);
    EXPECT_NE(qobject_cast<QToolButton *>(bar.widgetForAction(ready)), nullptr);
}
