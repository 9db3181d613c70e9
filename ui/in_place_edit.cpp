/*
 * Edits one list cell in place. The field sits in the list's viewport, starts with its text
 * selected and grows as text is typed. It ends when it loses the focus: Escape and Enter both end
 * it by handing the focus back to the list, and Escape first marks the edit cancelled.
 */
#include "ui/in_place_edit.h"

#include "ui/list_ctrl_cb.h"

#include <QFocusEvent>
#include <QFontMetrics>
#include <QKeyEvent>

CInPlaceEdit::CInPlaceEdit(CListCtrlCB *list, int row, int column, const QString &text)
    : QLineEdit(text, list->viewport())
    , m_pList(list)
    , m_nRow(row)
    , m_nColumn(column)
{
    setObjectName(QString::number(ControlId));
    setFont(list->font());
    setFrame(false);
    selectAll();
}

CInPlaceEdit::~CInPlaceEdit() = default;

void CInPlaceEdit::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Escape:
        m_bCancel = true;
        m_pList->setFocus();
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        m_pList->setFocus();
        return;
    default:
        QLineEdit::keyPressEvent(event);
        FitText();
        // Nothing typed here reaches the dialog (its default button, its shortcuts).
        event->accept();
    }
}

void CInPlaceEdit::FitText()
{
    // Example: text 100 pixels wide wants 105. A 90-pixel field becomes 105 pixels wide, or less
    // if the viewport's right edge comes sooner. The field never shrinks.
    const int wanted = QFontMetrics(m_pList->font()).horizontalAdvance(text()) + 5;
    if (width() >= wanted)
        return;
    const int room = m_pList->viewport()->width() - x();
    resize(std::min(wanted, room), height());
}

void CInPlaceEdit::focusOutEvent(QFocusEvent *event)
{
    QLineEdit::focusOutEvent(event);
    // m_bEnded keeps the end from being reported a second time if the focus leaves again before
    // deleteLater runs.
    if (m_bEnded)
        return;
    m_bEnded = true;
    m_pList->OnEndLabelEdit(m_nRow, m_nColumn, m_bCancel ? std::nullopt : std::optional<QString>(text()));
    hide();
    deleteLater();
}
