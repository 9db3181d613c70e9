#pragma once

#include "platform/message_window.h"

#include <QColor>
#include <QIcon>
#include <QList>
#include <QStringList>
#include <QTableWidget>

#include <array>
#include <functional>
#include <optional>

class CInPlaceEdit;
class CInPlaceList;
class CPropPage;

// The report list of the pages: cells edited in place with an edit field or a drop-down list,
// a colour column, a check-and-symbol column and an information (parameter name) column; cells
// coloured by the page's cell states, rows by their own colours; a tooltip with the text of the
// cell under the mouse; the last column takes the remaining width. It sits on a page
// (CPropPage), which it asks for cell states and row records, and tells its page with
// WM_TRENDSELECT when a click or a drop-down choice has ended.
class CListCtrlCB : public QTableWidget, public platform::MessageWindow {
    Q_OBJECT

public:
    static constexpr int RowColorCount = 201;
    // The colour of a state of the page's cell-state map: cell background and text.
    struct tCellColors {
        QColor background;
        QColor text;
    };

    CListCtrlCB(QWidget *parent, platform::WindowHandle parentWindow, int controlId);
    ~CListCtrlCB() override;

    int ControlId() const { return platform::childIdOf(handle()); }

    // Columns of the roles, -1 for none: a drop-down column except in row 0, a drop-down
    // column, three edit columns, the colour column and the check-and-symbol column.
    void SetColumnRoles(int comboExceptRow0, int combo, int edit1, int edit2, int edit3, int color, int symbol);
    // The information column: its text is blue for a writable parameter.
    void SetInfoColumn(int column) { m_nInfoColumn = column; }
    // The tooltip of a cell, where a page's list shows another text than the cell's own.
    using ToolTipText = std::function<QString(int row, int column)>;
    void SetToolTipText(ToolTipText text) { m_toolTipText = std::move(text); }
    // What the tooltip over a cell shows; a tooltip holds at most 512 characters.
    QString ToolTipOf(int row, int column) const;
    int InfoColumn() const { return m_nInfoColumn; }
    // The row whose value is being read, drawn in its own text colour; -1 for none.
    void SetHighlightRow(int row);
    int HighlightRow() const { return m_nHighlightRow; }
    // What the drop-down cells offer.
    void SetChoices(const QStringList &choices) { m_asChoices = choices; }
    const QStringList &Choices() const { return m_asChoices; }
    // Clicks open the editors of the editing columns only when labels may be edited.
    void SetEditLabels(bool on) { m_bEditLabels = on; }

    // The symbol images: a strip of images 13 pixels wide, white transparent.
    void SetImageList(const QPixmap &strip);
    // Background of rows 0 to 200 (0x00BBGGRR; -1 none); other rows are ignored.
    void SetRowColor(int row, int colorRef);
    void ResetRowColors();

    // Row texts and data as the pages keep them.
    QString GetItemText(int row, int column) const;
    void SetItemText(int row, int column, const QString &text);
    quintptr GetItemData(int row) const;
    void SetItemData(int row, quintptr data);
    // The row's check box; a row gets one with its first SetCheck.
    bool GetCheck(int row) const;
    void SetCheck(int row, bool check);

    // The configured colour of trend curve i modulo 10.
    int GetTrendColor(int i) const;
    // The symbol column's text of the row without its check digit.
    int GetSymbolIndex(int row) const;
    // Writes the check digit and the row's symbol into the symbol column and shows the image.
    void SetColorSymbol(int check, int row);
    // The same from a text of check digit and symbol number.
    void SetColorCell(const QString &text, int row);
    void RefreshSymbolImage(int row, int column);

    // The row and column of the cell at the point (viewport coordinates); -1 when none.
    int CellHitTest(const QPoint &point, int *column) const;
    // Editors over a cell; none for a row or column that does not exist or a column too narrow.
    // Without an initial text the edit shows the cell's own text.
    CInPlaceEdit *EditSubLabel(int row, int column, const std::optional<QString> &initial = std::nullopt);
    CInPlaceList *ShowInPlaceList(int row, int column, const QStringList &choices, int select);
    // The drop-down list with the choice equal to the cell's text selected (the first without).
    void ShowComboForCell(int row, int column);
    // The colour dialog for a colour cell; the page hears of it with WM_TRENDSELECT.
    void ChooseCellColor(int row, int column);
    // The end of an in-place edit: a text (none when cancelled) becomes the cell's text.
    void OnEndLabelEdit(int row, int column, const std::optional<QString> &text);

    // Colours of the page's cell states; none for states that colour nothing (6 to 9, negative).
    static std::optional<tCellColors> StateColors(int state);
    // How the cell is drawn now.
    tCellColors CellColors(int row, int column) const;
    // The page the list sits on; null when it sits on none.
    CPropPage *Page() const;
    // Tells the page that a click (-1) or a drop-down choice for the row has ended.
    void PostTrendSelect(int row);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    bool viewportEvent(QEvent *event) override;
    // The colour dialog; the chosen colour, none when cancelled. Tests answer it.
    virtual std::optional<int> AskColor(int initial);

private:
    bool IsEditorColumn(int column) const;
    // Opens the editor of the column's role; false where the role opens none (row 0 of the
    // column whose first row is fixed).
    bool OpenEditor(int row, int column);
    void TakeFocusForScroll();

    QStringList m_asChoices;
    int m_nComboExceptRow0 = -1;
    int m_nCombo = -1;
    int m_nEdit1 = -1;
    int m_nEdit2 = -1;
    int m_nEdit3 = -1;
    int m_nColor = -1;
    int m_nSymbol = -1;
    int m_nInfoColumn = -1;
    ToolTipText m_toolTipText;
    int m_nHighlightRow = -1;
    bool m_bEditLabels = false;
    bool m_bSelectAllOnRelease = false;
    std::array<int, RowColorCount> m_RowColors;
    QList<QIcon> m_Symbols;
};
