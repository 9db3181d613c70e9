#include "ui/status_bar_ext.h"

#include "tests/common/qt_printers.h"
#include "ui/status_static.h"

#include <QApplication>
#include <QHelpEvent>
#include <QTest>
#include <QToolTip>

#include <gtest/gtest.h>

namespace {

// The nine panes of the main frame: five indicators, the message pane, three key indicators.
const std::vector<unsigned> kIndicators = {65037, 65110, 65139, 65304, 65305, 0, 59137, 59138, 59139};

class StatusBarTest : public ::testing::Test {
protected:
    StatusBarTest()
    {
        bar.SetIndicators(kIndicators);
        bar.SetPaneStretch(CStatusBarExt::kMessagePane);
        bar.resize(800, 24);
    }

    // Asks for the tooltip as the mouse resting over the widget does; empty when none is shown.
    // A tip that goes keeps its text a while, so a marker tip tells a new one from none.
    static QString tipOver(QWidget *widget)
    {
        const QPoint local = widget->rect().center();
        const QString marker = QStringLiteral("<no tip>");
        QToolTip::showText(widget->mapToGlobal(local), marker, widget);
        QHelpEvent event(QEvent::ToolTip, local, widget->mapToGlobal(local));
        QApplication::sendEvent(widget, &event);
        const QString text = QToolTip::text();
        return text == marker ? QString() : text;
    }

    CStatusBarExt bar;
};

} // namespace

TEST_F(StatusBarTest, PanesAreFoundByTheirIndicatorIds)
{
    EXPECT_EQ(bar.GetCount(), 9);
    EXPECT_EQ(bar.CommandToIndex(65304), 3);
    EXPECT_EQ(bar.CommandToIndex(0), 5);
    EXPECT_EQ(bar.CommandToIndex(12345), -1);
    EXPECT_EQ(bar.GetItemID(8), 59139u);
    EXPECT_EQ(bar.GetItemID(9), 0u);
    EXPECT_EQ(bar.Pane(-1), nullptr);
    EXPECT_FALSE(bar.SetPaneText(9, QStringLiteral("x")));
    EXPECT_TRUE(bar.GetPaneText(3).isEmpty()) << "an indicator pane shows no text of its own";

    bar.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&bar));
    // The indicator panes are as wide as their placeholder texts; the message pane takes the rest.
    const QRect message = bar.GetItemRect(CStatusBarExt::kMessagePane);
    for (int pane = 0; pane < CStatusBarExt::kMessagePane; ++pane) {
        const QRect rect = bar.GetItemRect(pane);
        EXPECT_GT(rect.width(), 0) << pane;
        EXPECT_GT(message.width(), 2 * rect.width()) << pane;
        EXPECT_LT(rect.left(), bar.GetItemRect(pane + 1).left()) << "in their order";
    }
    EXPECT_TRUE(bar.GetItemRect(9).isEmpty());
}

TEST_F(StatusBarTest, TheTooltipIsTheMessagePaneTextUnlessItIsBlank)
{
    QString text = QStringLiteral("old");
    EXPECT_FALSE(bar.OnToolTipNeedText(text)) << "an empty pane";
    bar.SetPaneText(CStatusBarExt::kMessagePane, QStringLiteral("   \t "));
    EXPECT_FALSE(bar.OnToolTipNeedText(text)) << "only blanks";
    bar.SetPaneText(CStatusBarExt::kMessagePane, QStringLiteral(" Error2146: device not present! "));
    ASSERT_TRUE(bar.OnToolTipNeedText(text));
    EXPECT_EQ(text, QStringLiteral(" Error2146: device not present! ")) << "shown as it stands";
    bar.SetPaneText(2, QStringLiteral("not the message pane"));
    ASSERT_TRUE(bar.OnToolTipNeedText(text));
    EXPECT_EQ(text, QStringLiteral(" Error2146: device not present! "));
}

TEST_F(StatusBarTest, RestingOverTheBarShowsTheMessagePaneTextAsTooltip)
{
    bar.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&bar));
    bar.SetPaneText(CStatusBarExt::kMessagePane, QStringLiteral("Online automat state"));
    EXPECT_EQ(tipOver(bar.Pane(CStatusBarExt::kMessagePane)), QStringLiteral("Online automat state"));
    EXPECT_EQ(tipOver(bar.Pane(0)), QStringLiteral("Online automat state")) << "any pane without a tip of its own";

    bar.SetPaneText(CStatusBarExt::kMessagePane, QStringLiteral("  "));
    EXPECT_TRUE(tipOver(&bar).isEmpty());

    // An indicator over its pane keeps a tip of its own.
    auto *indicator = new CStatusStatic(&bar, bar.handle(), 65139);
    indicator->SetTipText(316);
    EXPECT_EQ(indicator->parentWidget(), bar.Pane(bar.CommandToIndex(65139)));
    bar.SetPaneText(CStatusBarExt::kMessagePane, QStringLiteral("Ready"));
    EXPECT_EQ(tipOver(indicator), QStringLiteral("Periodic password"));
    QToolTip::hideText();
}
