/*
 * Tests the parameter-change dialog: how its visible-row count is clamped, how its fixed-column
 * log line is built, that it shows and logs its rows and returns the button pressed, and that its
 * list stops growing at ten rows.
 */
#include "pages/params/change_par_info_dlg.h"

#include "foundation/message_box_style.h"
#include "tests/common/qt_printers.h"
#include "tests/ui/ui_fixture.h"

#include <QPushButton>
#include <QTableWidget>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// For example, asking for 0 or 1 returns 2; asking for 15 returns 15 but sizes the list for 10.
TEST(ChangeParInfoDlg, IsSizedForTwoToTenRows)
{
    struct Case {
        int asked;
        int answer;
        int sizedFor;
    };
    for (const Case c : {Case{0, 2, 2}, Case{1, 2, 2}, Case{2, 2, 2}, Case{7, 7, 7}, Case{10, 10, 10},
                         Case{15, 15, 10}}) {
        CChangeParInfoDlg dialog;
        EXPECT_EQ(dialog.SetVisibleRows(c.asked), c.answer) << c.asked;
        EXPECT_EQ(dialog.VisibleRows(), c.sizedFor) << c.asked;
    }
}

// The log line keeps the number and index of the name, the value now from column 22 and the
// new value from column 37.
TEST(ChangeParInfoDlg, LogLineAlignsTheValues)
{
    struct Case {
        const char *name;
        const char *line;
    };
    // For example, "54: Mode of operation" becomes "54:" padded to 22 characters, then "10" padded
    // to 15 characters, so "20" starts at column 37.
    for (const Case c : {
             Case{"112:[3] Software version", "112:[3]               10             20"},
             Case{"54: Mode of operation", "54:                   10             20"},
             Case{"280: Limit (in [s]) of the post-purge", "280: Limit (in [s]    10             20"},
             Case{"280: Open [bracket", "280: Open             10             20"},
             Case{"No number", "                      10             20"},
         })
        EXPECT_EQ(CChangeParInfoDlg::LogLine(QString::fromUtf8(c.name), QStringLiteral("10"), QStringLiteral("20")),
                  QString::fromUtf8(c.line))
            << c.name;
    // A name longer than the column pushes the values on; nothing is cut.
    EXPECT_EQ(CChangeParInfoDlg::LogLine(QStringLiteral("1234567890:[1234567890123]"), QStringLiteral("1"),
                                         QStringLiteral("2")),
              QStringLiteral("1234567890:[1234567890123]1          2"));
}

TEST(ChangeParInfoDlg, ShowsAndLogsTheRowsAndEndsWithTheButtonPressed)
{
    // The log is collected for the whole test, so each row's line appears once for OK and once for
    // Cancel.
    ui_testing::TestLog log;
    for (const int button : {IDOK, IDCANCEL}) {
        CChangeParInfoDlg dialog;
        dialog.m_aRows = {{QStringLiteral("283: Setpoint"), QStringLiteral("16"), QStringLiteral("500")},
                          {QStringLiteral("113: Burner ID"), QStringLiteral("1234AbCd"), QStringLiteral("87654321")}};
        dialog.SetVisibleRows(2);
        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        QTableWidget *list = dialog.List();
        ASSERT_EQ(list->rowCount(), 2);
        EXPECT_EQ(list->item(1, 0)->text(), QStringLiteral("113: Burner ID"));
        EXPECT_EQ(list->item(1, 1)->text(), QStringLiteral("1234AbCd"));
        EXPECT_EQ(list->item(1, 2)->text(), QStringLiteral("87654321"));
        // The buttons are found by object names that are their IDs written as numbers.
        auto *pressed = dialog.findChild<QPushButton *>(QString::number(button));
        ASSERT_NE(pressed, nullptr);
        QTest::mouseClick(pressed, Qt::LeftButton);
        EXPECT_EQ(dialog.result(), button);
    }
    EXPECT_EQ(log.linesWith("):Parameters to change").size(), 2);
    EXPECT_EQ(log.linesWith("283:                  16             500").size(), 2);
    // In the logged line, "113: Burner ID" keeps only its number, in the same layout as LogLine.
    EXPECT_EQ(log.linesWith("113:                  1234AbCd       87654321").size(), 2);
}

// Fifteen rows scroll in a list of ten.
TEST(ChangeParInfoDlg, ListHeightFollowsTheVisibleRows)
{
    auto heightFor = [](int rows) {
        CChangeParInfoDlg dialog;
        for (int i = 0; i < rows; ++i)
            dialog.m_aRows.push_back({QString::number(i) + QStringLiteral(":"), QStringLiteral("1"), QStringLiteral("2")});
        dialog.SetVisibleRows(rows);
        dialog.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        return dialog.List()->height();
    };
    // Asking for one row sizes the list for two, because of the clamp tested above.
    const int two = heightFor(1);
    const int ten = heightFor(10);
    EXPECT_GT(ten, two);
    // Fifteen rows give the same height as ten, because the list is sized for at most ten.
    EXPECT_EQ(heightFor(15), ten);
}

} // namespace
