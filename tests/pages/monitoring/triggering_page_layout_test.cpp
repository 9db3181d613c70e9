#include "tests/pages/monitoring/triggering_page_fixture.h"

#include <QImage>
#include <QTableWidget>

#include <map>

namespace {

using namespace triggering_testing;

using Places = std::map<int, QRect>;

// Every control of the page by its id.
Places places(const CTriggeringDlg &page)
{
    Places out;
    for (const QWidget *child : page.findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
        bool ok = false;
        const int id = child->objectName().toInt(&ok);
        if (ok)
            out[id] = child->geometry();
    }
    return out;
}

class TriggeringLayoutTest : public TriggeringPageTest {
protected:
    // Shows the page at the client size and waits until the layout has followed.
    bool ShowAt(QSize size)
    {
        page->show();
        page->resize(size);
        return processEventsUntil([&] { return page->size() == size && page->List()->viewport()->width() > 0; });
    }
    // A screenshot for a person to look at, beside the test.
    void Keep(const char *name)
    {
        const QImage image = page->grab().toImage();
        EXPECT_EQ(image.size(), page->size());
        image.save(QStringLiteral(TORVA_SCREENSHOTS "/") + QLatin1String(name) + QStringLiteral(".png"));
    }
};

// How far a control moves (dx, dy) and grows (dw, dh) when the page grows by 100 x 100.
struct Follow {
    int id;
    int dx, dy, dw, dh;
};

TEST_F(TriggeringLayoutTest, ControlsFollowTheirEdgesAtTwoWindowSizes)
{
    ASSERT_TRUE(ShowAt(CTriggeringDlg::MinimumSize));
    Keep("triggering_page_749x523");
    const Places small = places(*page);
    ASSERT_TRUE(ShowAt(CTriggeringDlg::MinimumSize + QSize(100, 100)));
    Keep("triggering_page_849x623");
    const Places large = places(*page);

    const Follow follows[] = {
        // The record-file group and what it holds keep their distance from the right edge.
        {CTriggeringDlg::IDC_RECORD_GROUP, 100, 0, 0, 0},
        {CTriggeringDlg::IDC_RECORD_NAME, 100, 0, 0, 0},
        {CTriggeringDlg::IDC_BEFORE, 100, 0, 0, 0},
        {CTriggeringDlg::IDC_RECIPIENTS, 100, 0, 0, 0},
        {CTriggeringDlg::IDC_MAIL_TEST, 100, 0, 0, 0},
        {CTriggeringDlg::IDC_PROFILE_LOAD, 100, 0, 0, 0},
        {CTriggeringDlg::IDC_PROFILE_SAVE, 100, 0, 0, 0},
        // The profile widens with the page.
        {CTriggeringDlg::IDC_PROFILE_GROUP, 0, 0, 100, 0},
        {CTriggeringDlg::IDC_PROFILE_NAME, 0, 0, 100, 0},
        {CTriggeringDlg::IDC_DESCRIPTION, 0, 0, 100, 0},
        {CTriggeringDlg::IDC_DESCRIPTION_LABEL, 0, 0, 0, 0},
        {CTriggeringDlg::IDC_OK, 100, 100, 0, 0},
        {CTriggeringDlg::IDC_ROWS_GROUP, 0, 0, 100, 100},
        {CTriggeringDlg::IDC_PLUS, 100, 0, 0, 0},
        {CTriggeringDlg::IDC_MAX_TEXT, 100, 0, 0, 0},
        {CTriggeringDlg::IDC_SLIDER, 100, 0, 0, 100},
        {CTriggeringDlg::IDC_MIN_TEXT, 100, 100, 0, 0},
        {CTriggeringDlg::IDC_MINUS, 100, 100, 0, 0},
        // The arrows stay midway between the left edge and "+"; tree and list share the width.
        {CTriggeringDlg::IDC_ADD, 50, 0, 0, 0},
        {CTriggeringDlg::IDC_DEL, 50, 0, 0, 0},
        {CTriggeringDlg::IDC_REMALL, 50, 0, 0, 0},
        {CTriggeringDlg::IDC_TREE, 0, 0, 50, 100},
        {CTriggeringDlg::IDC_LIST, 50, 0, 50, 100},
    };
    for (const Follow &f : follows) {
        const QRect a = small.at(f.id);
        const QRect b = large.at(f.id);
        EXPECT_EQ(b, QRect(a.x() + f.dx, a.y() + f.dy, a.width() + f.dw, a.height() + f.dh)) << f.id;
    }

    // The columns share the list's client width 5 : 18 : 7 : 9; the list gives its last column
    // what the truncation leaves.
    const int width = page->List()->viewport()->width();
    const int shares[] = {5, 18, 7};
    for (int column = 0; column < 3; ++column)
        EXPECT_EQ(page->List()->columnWidth(column), width * shares[column] / 39) << column;
    EXPECT_GE(page->List()->columnWidth(3), width * 9 / 39);
    EXPECT_LE(page->List()->columnWidth(3), width * 9 / 39 + 4);
}

TEST_F(TriggeringLayoutTest, ThePageKeepsItsMinimumSizeAndControlsInside)
{
    ASSERT_TRUE(ShowAt(CTriggeringDlg::MinimumSize));
    page->resize(600, 400);
    testing_support::deliverPosted();
    EXPECT_EQ(page->size(), CTriggeringDlg::MinimumSize);
    EXPECT_EQ(page->minimumSize(), CTriggeringDlg::MinimumSize);
    // Nothing leaves the client area or overlaps the rows' neighbours at the smallest size.
    for (const auto &[id, rect] : places(*page))
        EXPECT_TRUE(QRect(QPoint(0, 0), page->size()).contains(rect)) << id;
    const Places at = places(*page);
    EXPECT_LT(at.at(CTriggeringDlg::IDC_TREE).right(), at.at(CTriggeringDlg::IDC_ADD).left());
    EXPECT_LT(at.at(CTriggeringDlg::IDC_ADD).right(), at.at(CTriggeringDlg::IDC_LIST).left());
    EXPECT_LT(at.at(CTriggeringDlg::IDC_LIST).right(), at.at(CTriggeringDlg::IDC_MAX_TEXT).left());
    EXPECT_LT(at.at(CTriggeringDlg::IDC_PROFILE_GROUP).right(), at.at(CTriggeringDlg::IDC_RECORD_GROUP).left());
}

} // namespace
