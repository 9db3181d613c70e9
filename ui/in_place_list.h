#pragma once

#include <QComboBox>
#include <QStringList>

class CListCtrlCB;

// A drop-down list of choices over one cell of a list. Closing the drop-down, Enter or leaving
// it commits the chosen text, Escape cancels; either way it reports the end to the list, tells
// the list's page which row it served (WM_TRENDSELECT) and deletes itself.
class CInPlaceList : public QComboBox {
    Q_OBJECT

public:
    static constexpr int ControlId = 101;

    CInPlaceList(CListCtrlCB *list, int row, int column, const QStringList &choices, int select);
    ~CInPlaceList() override;

    int Row() const { return m_nRow; }
    int Column() const { return m_nColumn; }

    void hidePopup() override;

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    CListCtrlCB *m_pList;
    const int m_nRow;
    const int m_nColumn;
    bool m_bCancel = false;
    bool m_bEnded = false;
};
