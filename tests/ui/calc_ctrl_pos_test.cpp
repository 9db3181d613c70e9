/*
 * Checks CalcCtrlPos against an 800 by 600 parent holding control 1208 at (300, 120) and a
 * grandchild, id 1300, under it.
 */
#include "ui/calc_ctrl_pos.h"

#include <QPushButton>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

// The reference is a constant or a control id; expected is what CalcCtrlPos must return.
struct CalcCase {
    const char *name;
    bool vertical;
    int reference;
    int offset;
    int base;
    int defaultValue;
    int expected;
};

class CalcCtrlPosTest : public ::testing::TestWithParam<CalcCase> {};

TEST_P(CalcCtrlPosTest, GivesTheCoordinate)
{
    QWidget parent;
    parent.resize(800, 600);
    // A control with id 1208 at (300, 120).
    auto *button = new QPushButton(&parent);
    button->setObjectName(QStringLiteral("1208"));
    button->setGeometry(300, 120, 40, 24);
    // A control deeper down does not count as the parent's own.
    auto *inner = new QWidget(button);
    inner->setObjectName(QStringLiteral("1300"));
    inner->setGeometry(1, 1, 5, 5);

    const CalcCase &c = GetParam();
    EXPECT_EQ(CalcCtrlPos(parent, c.vertical, c.reference, c.offset, c.base, c.defaultValue), c.expected);
}

// Worked rows: 40 + 25 = 65 from the base; 800 - 120 = 680 from the edge; 300 - 8 = 292 and 120 -
// (-30) = 150 from the control; unknown id 4711 gives 800 - 10 = 790 as the edge, and the
// grandchild 1300 gives 600 like an unknown id.
INSTANTIATE_TEST_SUITE_P(
    Cases, CalcCtrlPosTest,
    ::testing::Values(CalcCase{"OppositeEdgeFromBase", true, kCtrlPosFromBase, 25, 40, 0, 65},
                      CalcCase{"DistanceFromRightEdge", false, kCtrlPosFromEdge, 120, 0, 800, 680},
                      CalcCase{"LeftOfControlLessOffset", false, 1208, 8, 0, 800, 292},
                      CalcCase{"TopOfControlLessOffset", true, 1208, -30, 0, 600, 150},
                      CalcCase{"UnknownControlActsAsEdge", false, 4711, 10, 0, 800, 790},
                      CalcCase{"GrandchildIsNotAControlOfTheParent", true, 1300, 0, 0, 600, 600}),
    [](const ::testing::TestParamInfo<CalcCase> &info) { return std::string(info.param.name); });

} // namespace
