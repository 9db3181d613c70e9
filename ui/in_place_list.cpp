/*
 * Offers one cell's value as a choice in a combo box placed in the list's viewport. Escape, Enter
 * and closing the drop-down all move the focus back to the list. The focus-out that follows then
 * reports the result once, posts the row and deletes the box.
 */
#include "ui/in_place_list.h"

#include "ui/list_ctrl_cb.h"

#include <QFocusEvent>
#include <QKeyEvent>

CInPlaceList::CInPlaceList(CListCtrlCB *list, int row, int column, const QStringList &choices, int select)
    : QComboBox(list->viewport())
    , m_pList(list)
    , m_nRow(row)
    , m_nColumn(column)
{
    setObjectName(QString::number(ControlId));
    setFont(list->font());
    addItems(choices);
    setCurrentIndex(select);
}

CInPlaceList::~CInPlaceList() = default;

void CInPlaceList::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Escape:
        // The cancel mark makes the focus-out report no text.
        m_bCancel = true;
        m_pList->setFocus();
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        m_pList->setFocus();
        return;
    default:
        QComboBox::keyPressEvent(event);
    }
}

void CInPlaceList::hidePopup()
{
    QComboBox::hidePopup();
    // Closing the drop-down ends the choice.
    m_pList->setFocus();
}

void CInPlaceList::focusOutEvent(QFocusEvent *event)
{
    QComboBox::focusOutEvent(event);
    // The drop-down takes the focus while it is open; the choice goes on there.
    if (m_bEnded || event->reason() == Qt::PopupFocusReason)
        return;
    m_bEnded = true;
    m_pList->OnEndLabelEdit(m_nRow, m_nColumn, m_bCancel ? std::nullopt : std::optional<QString>(currentText()));
    // Unlike the list's own clicks, which post -1, this posts the row the box served.
    m_pList->PostTrendSelect(m_nRow);
    hide();
    deleteLater();
}
