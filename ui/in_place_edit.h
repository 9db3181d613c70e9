#pragma once

#include <QLineEdit>

class CListCtrlCB;

// An edit field over one cell of a list. Enter or leaving it commits the text, Escape cancels;
// either way it reports the end of the edit to the list and deletes itself.
class CInPlaceEdit : public QLineEdit {
    Q_OBJECT

public:
    static constexpr int ControlId = 101;

    CInPlaceEdit(CListCtrlCB *list, int row, int column, const QString &text);
    ~CInPlaceEdit() override;

    int Row() const { return m_nRow; }
    int Column() const { return m_nColumn; }

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    // Widens the field to the right while the text does not fit, up to the list's right edge.
    void FitText();

    CListCtrlCB *m_pList;
    const int m_nRow;
    const int m_nColumn;
    bool m_bCancel = false;
    bool m_bEnded = false;
};
