// The triggering page's resize layout: the controls' design places, recorded once relative to
// the client edges and re-anchored on every resize, the minimum size and the list's columns.
#include "pages/monitoring/triggering_dlg.h"

#include "ui/calc_ctrl_pos.h"
#include "ui/list_ctrl_cb.h"

#include <QResizeEvent>

#include <map>

namespace {

// How a control follows the client area's right (R) and bottom (B) edges.
enum class Anchor {
    Right,        // moves with R
    Stretch,      // left fixed, right edge with R
    RightBottom,  // moves with R and B
    StretchBoth,  // left and top fixed, right and bottom edges with R and B
    RightTall,    // moves with R, bottom edge with B
    Centred,      // centred between the client's left edge and "+"
    TreeBeside,   // left fixed, right edge at ">" less its gap, bottom with B
    ListBeside,   // left edge at ">" plus its gap, right and bottom with R and B
};

struct tAnchoredControl {
    int id;
    Anchor anchor;
};

// In the order they are placed: the arrows need "+", the tree and list the arrows.
constexpr tAnchoredControl kAnchors[] = {
    {CTriggeringDlg::IDC_RECORD_GROUP, Anchor::Right},
    {CTriggeringDlg::IDC_RECORD_LABEL, Anchor::Right},
    {CTriggeringDlg::IDC_RECORD_NAME, Anchor::Right},
    {CTriggeringDlg::IDC_ACTIVATE_LABEL, Anchor::Right},
    {CTriggeringDlg::IDC_ACTIVATE_AFTER, Anchor::Right},
    {CTriggeringDlg::IDC_EVENTS_LABEL, Anchor::Right},
    {CTriggeringDlg::IDC_RECORD_COUNT_CHECK, Anchor::Right},
    {CTriggeringDlg::IDC_RECORD_COUNT, Anchor::Right},
    {CTriggeringDlg::IDC_BEFORE_LABEL, Anchor::Right},
    {CTriggeringDlg::IDC_BEFORE, Anchor::Right},
    {CTriggeringDlg::IDC_BEFORE_UNIT, Anchor::Right},
    {CTriggeringDlg::IDC_AFTER_LABEL, Anchor::Right},
    {CTriggeringDlg::IDC_AFTER, Anchor::Right},
    {CTriggeringDlg::IDC_AFTER_UNIT, Anchor::Right},
    {CTriggeringDlg::IDC_MAIL_DEFAULT, Anchor::Right},
    {CTriggeringDlg::IDC_MAIL_TEST, Anchor::Right},
    {CTriggeringDlg::IDC_MAIL_CHECK, Anchor::Right},
    {CTriggeringDlg::IDC_RECIPIENTS, Anchor::Right},
    {CTriggeringDlg::IDC_PROFILE_GROUP, Anchor::Stretch},
    {CTriggeringDlg::IDC_PROFILE_NAME, Anchor::Stretch},
    {CTriggeringDlg::IDC_PROFILE_LOAD, Anchor::Right},
    {CTriggeringDlg::IDC_PROFILE_SAVE, Anchor::Right},
    {CTriggeringDlg::IDC_DESCRIPTION, Anchor::Stretch},
    {CTriggeringDlg::IDC_OK, Anchor::RightBottom},
    {CTriggeringDlg::IDC_ROWS_GROUP, Anchor::StretchBoth},
    {CTriggeringDlg::IDC_PLUS, Anchor::Right},
    {CTriggeringDlg::IDC_MAX_TEXT, Anchor::Right},
    {CTriggeringDlg::IDC_SLIDER, Anchor::RightTall},
    {CTriggeringDlg::IDC_MIN_TEXT, Anchor::RightBottom},
    {CTriggeringDlg::IDC_MINUS, Anchor::RightBottom},
    {CTriggeringDlg::IDC_ADD, Anchor::Centred},
    {CTriggeringDlg::IDC_DEL, Anchor::Centred},
    {CTriggeringDlg::IDC_REMALL, Anchor::Centred},
    {CTriggeringDlg::IDC_TREE, Anchor::TreeBeside},
    {CTriggeringDlg::IDC_LIST, Anchor::ListBeside},
};

// What a control's rule needs of its design place.
struct tRecorded {
    QRect rect;
    int right = 0;  // distance of its right edge from the client's right edge
    int bottom = 0; // distance of its bottom edge from the client's bottom edge
    int gap = 0;    // tree and list: the gap to ">"
};

// One set for the page class, kept for the program's life.
std::map<int, tRecorded> &recorded()
{
    static std::map<int, tRecorded> places;
    return places;
}

// The design: the client area at its minimum size, in pixels.
struct tDesignPlace {
    int id;
    QRect rect;
};

constexpr tDesignPlace kDesign[] = {
    {CTriggeringDlg::IDC_PROFILE_GROUP, {8, 4, 440, 192}},
    {CTriggeringDlg::IDC_PROFILE_NAME, {16, 24, 336, 22}},
    {CTriggeringDlg::IDC_PROFILE_LOAD, {360, 23, 80, 24}},
    {CTriggeringDlg::IDC_PROFILE_SAVE, {360, 53, 80, 24}},
    {CTriggeringDlg::IDC_DESCRIPTION_LABEL, {16, 52, 120, 18}},
    {CTriggeringDlg::IDC_DESCRIPTION, {16, 72, 336, 116}},
    {CTriggeringDlg::IDC_RECORD_GROUP, {456, 4, 285, 192}},
    {CTriggeringDlg::IDC_RECORD_LABEL, {466, 0, 90, 18}},
    {CTriggeringDlg::IDC_RECORD_NAME, {466, 24, 265, 22}},
    {CTriggeringDlg::IDC_ACTIVATE_LABEL, {466, 54, 94, 18}},
    {CTriggeringDlg::IDC_ACTIVATE_AFTER, {562, 52, 50, 22}},
    {CTriggeringDlg::IDC_EVENTS_LABEL, {616, 54, 122, 18}},
    {CTriggeringDlg::IDC_RECORD_COUNT_CHECK, {466, 80, 170, 20}},
    {CTriggeringDlg::IDC_RECORD_COUNT, {640, 79, 50, 22}},
    {CTriggeringDlg::IDC_BEFORE_LABEL, {466, 108, 50, 18}},
    {CTriggeringDlg::IDC_BEFORE, {518, 106, 50, 22}},
    {CTriggeringDlg::IDC_BEFORE_UNIT, {572, 108, 22, 18}},
    {CTriggeringDlg::IDC_AFTER_LABEL, {600, 108, 40, 18}},
    {CTriggeringDlg::IDC_AFTER, {642, 106, 50, 22}},
    {CTriggeringDlg::IDC_AFTER_UNIT, {696, 108, 22, 18}},
    {CTriggeringDlg::IDC_MAIL_CHECK, {466, 135, 110, 20}},
    {CTriggeringDlg::IDC_MAIL_DEFAULT, {580, 133, 72, 24}},
    {CTriggeringDlg::IDC_MAIL_TEST, {656, 133, 75, 24}},
    {CTriggeringDlg::IDC_RECIPIENTS, {466, 163, 265, 22}},
    {CTriggeringDlg::IDC_ROWS_GROUP, {8, 202, 733, 281}},
    {CTriggeringDlg::IDC_TREE, {16, 218, 308, 257}},
    {CTriggeringDlg::IDC_ADD, {332, 280, 40, 24}},
    {CTriggeringDlg::IDC_DEL, {332, 312, 40, 24}},
    {CTriggeringDlg::IDC_REMALL, {332, 344, 40, 24}},
    {CTriggeringDlg::IDC_LIST, {380, 218, 262, 257}},
    {CTriggeringDlg::IDC_MAX_TEXT, {646, 220, 54, 20}},
    {CTriggeringDlg::IDC_PLUS, {704, 218, 30, 24}},
    {CTriggeringDlg::IDC_SLIDER, {708, 246, 22, 200}},
    {CTriggeringDlg::IDC_MIN_TEXT, {646, 453, 54, 20}},
    {CTriggeringDlg::IDC_MINUS, {704, 451, 30, 24}},
    {CTriggeringDlg::IDC_OK, {661, 491, 80, 24}},
};

QWidget *control(const QWidget &page, int id)
{
    return page.findChild<QWidget *>(QString::number(id), Qt::FindDirectChildrenOnly);
}

} // namespace

void CTriggeringDlg::PlaceDesignLayout()
{
    resize(MinimumSize);
    setMinimumSize(MinimumSize);
    for (const tDesignPlace &place : kDesign) {
        if (QWidget *widget = control(*this, place.id))
            widget->setGeometry(place.rect);
    }
}

void CTriggeringDlg::LayoutControls(bool record)
{
    const int clientRight = width();
    const int clientBottom = height();
    std::map<int, tRecorded> &places = recorded();
    if (record) {
        const QRect add = control(*this, IDC_ADD)->geometry();
        for (const tAnchoredControl &anchored : kAnchors) {
            QWidget *widget = control(*this, anchored.id);
            const QRect rect = widget->geometry();
            tRecorded &place = places[anchored.id];
            place.rect = rect;
            place.right = clientRight - (rect.x() + rect.width());
            place.bottom = clientBottom - (rect.y() + rect.height());
            if (anchored.anchor == Anchor::TreeBeside)
                place.gap = add.x() - (rect.x() + rect.width());
            else if (anchored.anchor == Anchor::ListBeside)
                place.gap = rect.x() - (add.x() + add.width());
        }
        return;
    }
    if (places.empty())
        return;

    for (const tAnchoredControl &anchored : kAnchors) {
        QWidget *widget = control(*this, anchored.id);
        const tRecorded &place = places.at(anchored.id);
        const QRect design = place.rect;
        int left = design.x();
        int top = design.y();
        int right = 0;
        int bottom = 0;
        switch (anchored.anchor) {
        case Anchor::Right:
            right = CalcCtrlPos(*this, false, kCtrlPosFromEdge, place.right, 0, clientRight);
            left = right - design.width();
            bottom = CalcCtrlPos(*this, true, kCtrlPosFromBase, design.height(), top, 0);
            break;
        case Anchor::Stretch:
            right = CalcCtrlPos(*this, false, kCtrlPosFromEdge, place.right, 0, clientRight);
            bottom = CalcCtrlPos(*this, true, kCtrlPosFromBase, design.height(), top, 0);
            break;
        case Anchor::RightBottom:
            right = CalcCtrlPos(*this, false, kCtrlPosFromEdge, place.right, 0, clientRight);
            bottom = CalcCtrlPos(*this, true, kCtrlPosFromEdge, place.bottom, 0, clientBottom);
            left = right - design.width();
            top = bottom - design.height();
            break;
        case Anchor::StretchBoth:
            right = CalcCtrlPos(*this, false, kCtrlPosFromEdge, place.right, 0, clientRight);
            bottom = CalcCtrlPos(*this, true, kCtrlPosFromEdge, place.bottom, 0, clientBottom);
            break;
        case Anchor::RightTall:
            right = CalcCtrlPos(*this, false, kCtrlPosFromEdge, place.right, 0, clientRight);
            left = right - design.width();
            bottom = CalcCtrlPos(*this, true, kCtrlPosFromEdge, place.bottom, 0, clientBottom);
            break;
        case Anchor::Centred: {
            // Midway between the client's left edge and the left edge of "+".
            const int middle = CalcCtrlPos(*this, false, IDC_PLUS, 0, 0, clientRight) / 2;
            left = middle - design.width() / 2;
            right = CalcCtrlPos(*this, false, kCtrlPosFromBase, design.width(), left, 0);
            bottom = CalcCtrlPos(*this, true, kCtrlPosFromBase, design.height(), top, 0);
            break;
        }
        case Anchor::TreeBeside:
            right = CalcCtrlPos(*this, false, IDC_ADD, place.gap, 0, clientRight);
            bottom = CalcCtrlPos(*this, true, kCtrlPosFromEdge, place.bottom, 0, clientBottom);
            break;
        case Anchor::ListBeside: {
            const QRect add = control(*this, IDC_ADD)->geometry();
            left = add.x() + add.width() + place.gap;
            right = CalcCtrlPos(*this, false, kCtrlPosFromEdge, place.right, 0, clientRight);
            bottom = CalcCtrlPos(*this, true, kCtrlPosFromEdge, place.bottom, 0, clientBottom);
            break;
        }
        }
        widget->setGeometry(left, top, right - left, bottom - top);
    }
    m_bLaidOut = true;
    SetColumnWidths();
    update();
}

void CTriggeringDlg::SetColumnWidths()
{
    if (!m_pList || m_pList->columnCount() < 4)
        return;
    const int width = m_pList->viewport()->width();
    static constexpr int shares[] = {5, 18, 7, 9};
    for (int column = 0; column < 4; ++column)
        m_pList->setColumnWidth(column, width * shares[column] / 39);
}

void CTriggeringDlg::resizeEvent(QResizeEvent *event)
{
    CPropPage::resizeEvent(event);
    if (m_pList)
        LayoutControls(false);
}
