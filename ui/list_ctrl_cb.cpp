/*
 * Turns a table widget into the list of a settings page. Rows are selected whole, and a click in a
 * column given an editor role through SetColumnRoles opens an in-place edit field, a drop-down of
 * m_asChoices or a colour dialog, once the row is current and label editing is on. The delegate
 * paints each cell with the colours from CellColors, which combines the per-row colours, the state
 * the enclosing page reports for the cell, the highlight row and the selection. Column 0 carries
 * the item data and the check box; the symbol column holds a check digit followed by a symbol
 * number, which picks an icon from the strip given to SetImageList.
 */
#include "ui/list_ctrl_cb.h"

#include "foundation/configuration.h"
#include "foundation/window_messages.h"
#include "ui/color_ref.h"
#include "ui/in_place_edit.h"
#include "ui/in_place_list.h"
#include "ui/frame_objects.h"
#include "ui/prop_page.h"
#include "ui/tree_item_data.h"

#include <QColorDialog>
#include <QHeaderView>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QToolTip>

namespace {

// Item data has a role of its own above Qt::UserRole, so it stays apart from the text and the
// check state of column 0.
constexpr int kItemDataRole = Qt::UserRole + 1;
// Symbol images are cut from the strip in slices of this width.
constexpr int kSymbolWidth = 13;
const QColor kWritableText(0, 0, 255);
const QColor kHighlightText(0, 127, 255);
const QColor kSelectedBackground(226, 226, 226);

// Draws every cell in the list's own colours, also in selected rows, whose selection is not
// painted over the cell states.
class CellColorDelegate : public QStyledItemDelegate {
public:
    explicit CellColorDelegate(CListCtrlCB *list)
        : QStyledItemDelegate(list)
        , m_list(list)
    {
    }

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        const CListCtrlCB::tCellColors colors = m_list->CellColors(index.row(), index.column());
        // Clearing State_Selected keeps the style from painting its selection colours over these;
        // CellColors already handles selected rows.
        option->state &= ~QStyle::State_Selected;
        option->backgroundBrush = colors.background;
        option->palette.setColor(QPalette::Text, colors.text);
    }

private:
    CListCtrlCB *m_list;
};

} // namespace

CListCtrlCB::CListCtrlCB(QWidget *parent, platform::WindowHandle parentWindow, int controlId)
    : QTableWidget(parent)
    , platform::MessageWindow(parentWindow, controlId)
{
    setObjectName(QString::number(controlId));
    // The value -1 marks a row without a colour of its own; CellColors then uses the list's base
    // colour.
    m_RowColors.fill(-1);
    setItemDelegate(new CellColorDelegate(this));
    // The table's own editors stay off; mousePressEvent opens the in-place ones instead.
    setEditTriggers(NoEditTriggers);
    setSelectionBehavior(SelectRows);
    setShowGrid(false);
    verticalHeader()->hide();
    horizontalHeader()->setStretchLastSection(true);
    // With a minimum of 0 a column can be narrowed until it vanishes; EditSubLabel and
    // ShowInPlaceList open nothing in columns that are too narrow.
    horizontalHeader()->setMinimumSectionSize(0);
    // A move of a scroll bar ends an open editor first, as a click elsewhere does.
    connect(verticalScrollBar(), &QAbstractSlider::actionTriggered, this, [this] { TakeFocusForScroll(); });
    connect(horizontalScrollBar(), &QAbstractSlider::actionTriggered, this, [this] { TakeFocusForScroll(); });
}

CListCtrlCB::~CListCtrlCB() = default;

// Each argument is a column number. A negative number matches no column, so IsEditorColumn and the
// symbol methods ignore that role.
void CListCtrlCB::SetColumnRoles(int comboExceptRow0, int combo, int edit1, int edit2, int edit3, int color,
                                 int symbol)
{
    m_nComboExceptRow0 = comboExceptRow0;
    m_nCombo = combo;
    m_nEdit1 = edit1;
    m_nEdit2 = edit2;
    m_nEdit3 = edit3;
    m_nColor = color;
    m_nSymbol = symbol;
}

void CListCtrlCB::SetHighlightRow(int row)
{
    m_nHighlightRow = row;
    viewport()->update();
}

void CListCtrlCB::SetImageList(const QPixmap &strip)
{
    m_Symbols.clear();
    QPixmap images = strip;
    // White pixels of the strip become transparent.
    images.setMask(strip.createMaskFromColor(Qt::white));
    // Example: a strip 40 pixels wide gives three images, at x = 0, 13 and 26; the last pixel
    // column is dropped.
    for (int x = 0; x + kSymbolWidth <= images.width(); x += kSymbolWidth)
        m_Symbols.append(QIcon(images.copy(x, 0, kSymbolWidth, images.height())));
}

void CListCtrlCB::SetRowColor(int row, int colorRef)
{
    // Only the first RowColorCount rows can have a colour. Other rows are ignored here and paint
    // in the list's base colour.
    if (row < 0 || row >= RowColorCount)
        return;
    m_RowColors[static_cast<std::size_t>(row)] = colorRef;
    viewport()->update();
}

void CListCtrlCB::ResetRowColors()
{
    // Unlike SetRowColor, this does not repaint; the colours change at the next paint.
    m_RowColors.fill(-1);
}

QString CListCtrlCB::GetItemText(int row, int column) const
{
    const QTableWidgetItem *cell = item(row, column);
    return cell ? cell->text() : QString();
}

void CListCtrlCB::SetItemText(int row, int column, const QString &text)
{
    // Writing outside the table does nothing; a missing cell item is created.
    if (row < 0 || row >= rowCount() || column < 0 || column >= columnCount())
        return;
    if (QTableWidgetItem *cell = item(row, column))
        cell->setText(text);
    else
        setItem(row, column, new QTableWidgetItem(text));
}

quintptr CListCtrlCB::GetItemData(int row) const
{
    const QTableWidgetItem *cell = item(row, 0);
    // A row without a first cell gives 0, the same as data 0.
    return cell ? cell->data(kItemDataRole).value<quintptr>() : 0;
}

void CListCtrlCB::SetItemData(int row, quintptr data)
{
    if (row < 0 || row >= rowCount() || columnCount() == 0)
        return;
    if (!item(row, 0))
        setItem(row, 0, new QTableWidgetItem);
    item(row, 0)->setData(kItemDataRole, QVariant::fromValue(data));
}

bool CListCtrlCB::GetCheck(int row) const
{
    const QTableWidgetItem *cell = item(row, 0);
    // A row without a first cell reads as unchecked.
    return cell && cell->data(Qt::CheckStateRole).toInt() == Qt::Checked;
}

void CListCtrlCB::SetCheck(int row, bool check)
{
    if (row < 0 || row >= rowCount() || columnCount() == 0)
        return;
    if (!item(row, 0))
        setItem(row, 0, new QTableWidgetItem);
    item(row, 0)->setCheckState(check ? Qt::Checked : Qt::Unchecked);
}

int CListCtrlCB::GetTrendColor(int i) const
{
    const CConfiguration *configuration = FrameConfiguration();
    // The index wraps every 10, so row 12 uses trend colour 2; without a configuration the result
    // is -1.
    return configuration ? configuration->GetTrendColor(static_cast<unsigned>(i) % 10) : -1;
}

int CListCtrlCB::GetSymbolIndex(int row) const
{
    // The character after the check digit starts the symbol number: "17" gives symbol 7, and an
    // empty or non-numeric text gives 0.
    return GetItemText(row, m_nSymbol).mid(1).toInt();
}

void CListCtrlCB::SetColorSymbol(int check, int row)
{
    if (m_nSymbol < 0)
        return;
    const CConfiguration *configuration = FrameConfiguration();
    // Symbols wrap every 12 rows. Example: row 13 uses trend symbol entry 1; with check 1 and that
    // entry set to 4, the cell reads "14".
    const int symbol = configuration ? configuration->GetTrendSymbol(static_cast<unsigned>(row) % 12) : 0;
    SetCheck(row, check != 0);
    SetItemText(row, m_nSymbol, QStringLiteral("%1%2").arg(check).arg(symbol));
    RefreshSymbolImage(row, m_nSymbol);
}

void CListCtrlCB::SetColorCell(const QString &text, int row)
{
    if (m_nSymbol < 0 || text.isEmpty())
        return;
    // The first character is the check digit, so "05" unchecks the row and shows image 5.
    SetCheck(row, text.left(1).toInt() != 0);
    SetItemText(row, m_nSymbol, text);
    RefreshSymbolImage(row, m_nSymbol);
}

void CListCtrlCB::RefreshSymbolImage(int row, int column)
{
    QTableWidgetItem *cell = item(row, column);
    if (!cell)
        return;
    // An index with no image, such as a number past the end of the strip, gives an empty icon.
    cell->setIcon(m_Symbols.value(GetSymbolIndex(row)));
}

int CListCtrlCB::CellHitTest(const QPoint &point, int *column) const
{
    const QModelIndex index = indexAt(point);
    if (column)
        *column = index.isValid() ? index.column() : -1;
    return index.isValid() ? index.row() : -1;
}

bool CListCtrlCB::IsEditorColumn(int column) const
{
    return column >= 0
           && (column == m_nComboExceptRow0 || column == m_nCombo || column == m_nEdit1 || column == m_nEdit2
               || column == m_nEdit3 || column == m_nColor);
}

void CListCtrlCB::mousePressEvent(QMouseEvent *event)
{
    // The base press runs first; the code below then works on the selection the view has made.
    QTableWidget::mousePressEvent(event);
    if (event->button() != Qt::LeftButton)
        return;
    int column = -1;
    const int row = CellHitTest(event->position().toPoint(), &column);
    if (row != -1 && IsEditorColumn(column)) {
        // An editor opens only on a click into the row that is already current, so the first click
        // just selects the row. If the row is not current, or OpenEditor declines, the
        // trend-select message is still posted.
        if (currentRow() == row && m_bEditLabels && OpenEditor(row, column))
            return;
    } else if (row == -1) {
        // A click outside every cell selects every row (again after the view's own release,
        // which clears the selection).
        selectAll();
        m_bSelectAllOnRelease = true;
    } else {
        selectRow(row);
        setCurrentCell(row, column);
        // Only a first cell that already has a check state is toggled; a click elsewhere in the
        // row just selects it.
        if (column == 0 && item(row, 0) && item(row, 0)->data(Qt::CheckStateRole).isValid())
            SetCheck(row, !GetCheck(row));
    }
    PostTrendSelect(-1);
}

bool CListCtrlCB::OpenEditor(int row, int column)
{
    if (column == m_nComboExceptRow0 && row == 0)
        return false; // the first row's choice is fixed
    // The m_nEdit1 to m_nEdit3 columns fall through to the last branch. The result is true even
    // when the chosen editor opens nothing, as with no choices or a column that is too narrow.
    if (column == m_nComboExceptRow0 || column == m_nCombo)
        ShowComboForCell(row, column);
    else if (column == m_nColor)
        ChooseCellColor(row, column);
    else
        EditSubLabel(row, column);
    return true;
}

void CListCtrlCB::mouseReleaseEvent(QMouseEvent *event)
{
    QTableWidget::mouseReleaseEvent(event);
    // The flag is cleared on every release, so only the release after a press outside the cells
    // selects every row.
    if (m_bSelectAllOnRelease)
        selectAll();
    m_bSelectAllOnRelease = false;
}

void CListCtrlCB::PostTrendSelect(int row)
{
    // The message is posted, not sent, so the parent handles it after the current event; for the
    // in-place list that is after it has hidden itself.
    platform::postMessage(platform::parentOf(handle()), WM_TRENDSELECT, static_cast<platform::WParam>(row), 0);
}

CInPlaceEdit *CListCtrlCB::EditSubLabel(int row, int column, const std::optional<QString> &initial)
{
    // A column 4 pixels wide or less gets no field, and the result is nullptr.
    if (row < 0 || row >= rowCount() || column < 0 || column >= columnCount() || columnWidth(column) <= 4)
        return nullptr;
    const QModelIndex index = model()->index(row, column);
    scrollTo(index);
    QRect rect = visualRect(index);
    // The field is clipped at the viewport's right edge when the cell runs past it.
    rect.setRight(std::min(rect.right(), viewport()->rect().right()));

    QString text = initial.value_or(GetItemText(row, column));
    // A leading QChar(27) is dropped from the cell text before editing; a text passed as initial
    // is kept whole.
    if (!initial && text.startsWith(QChar(27)))
        text.remove(0, 1);
    auto *edit = new CInPlaceEdit(this, row, column, text);
    const QTableWidgetItem *header = horizontalHeaderItem(column);
    // The field takes the header's horizontal alignment; without a header item it aligns left.
    const int alignment = header ? header->textAlignment() : Qt::AlignLeft;
    edit->setAlignment(Qt::Alignment(alignment & Qt::AlignHorizontal_Mask) | Qt::AlignVCenter);
    edit->setGeometry(rect);
    edit->show();
    edit->setFocus();
    // With an initial text the caret goes to its end, unselected, so typing continues it.
    // Otherwise the whole text stays selected, as the edit's constructor left it.
    if (initial) {
        edit->deselect();
        edit->end(false);
    }
    return edit;
}

CInPlaceList *CListCtrlCB::ShowInPlaceList(int row, int column, const QStringList &choices, int select)
{
    if (row < 0 || row >= rowCount() || column < 0 || column >= columnCount() || columnWidth(column) <= 9)
        return nullptr;
    const QModelIndex index = model()->index(row, column);
    scrollTo(index);
    QRect rect = visualRect(index);
    // Example: a cell at x 100, in a 90-pixel column of a viewport 400 pixels wide, gives a box
    // from x 104, 87 pixels wide; the width shrinks if the viewport ends sooner.
    rect.setLeft(rect.left() + 4);
    rect.setWidth(std::min(columnWidth(column) - 3, viewport()->rect().right() - rect.left() + 1));
    auto *list = new CInPlaceList(this, row, column, choices, select);
    // The height is at least the combo box's own size hint, so the box can be taller than the row.
    list->setGeometry(rect.left(), rect.top(), rect.width(), std::max(rect.height(), list->sizeHint().height()));
    list->show();
    list->setFocus();
    return list;
}

void CListCtrlCB::ShowComboForCell(int row, int column)
{
    if (m_asChoices.isEmpty())
        return;
    // A cell text that is not among the choices selects the first choice.
    const int found = static_cast<int>(m_asChoices.indexOf(GetItemText(row, column)));
    ShowInPlaceList(row, column, m_asChoices, std::max(found, 0));
}

void CListCtrlCB::ChooseCellColor(int row, int column)
{
    if (row >= 0 && row < rowCount()) {
        scrollTo(model()->index(row, column));
        // The cell holds the colour as a number; a cancelled dialog gives an invalid colour and
        // leaves the cell as it is.
        if (const std::optional<int> chosen = AskColor(GetItemText(row, column).toInt()))
            SetItemText(row, column, QString::number(*chosen));
    }
    PostTrendSelect(-1);
}

std::optional<int> CListCtrlCB::AskColor(int initial)
{
    const QColor color = QColorDialog::getColor(ColorFromColorRef(initial), this);
    if (!color.isValid())
        return std::nullopt;
    return ColorRefFromColor(color);
}

void CListCtrlCB::OnEndLabelEdit(int row, int column, const std::optional<QString> &text)
{
    // A cancelled edit, with no text, leaves the cell unchanged.
    if (text)
        SetItemText(row, column, *text);
}

// Colours for each cell state: 1 blue, 2 and 3 pale yellow with black text, 4 green, 5 red, and 0
// and 10 onward grey, all others with white text. Negative states and 6 to 9 have no colours, so
// the row's colours stay.
std::optional<CListCtrlCB::tCellColors> CListCtrlCB::StateColors(int state)
{
    if (state < 0 || (state >= 6 && state <= 9))
        return std::nullopt;
    switch (state) {
    case 1:
        return tCellColors{QColor(0, 0, 255), Qt::white};
    case 2:
    case 3:
        return tCellColors{QColor(255, 255, 157), Qt::black};
    case 4:
        return tCellColors{QColor(0, 128, 0), Qt::white};
    case 5:
        return tCellColors{QColor(255, 0, 0), Qt::white};
    default: // 0 and the selected states from 10 on
        return tCellColors{QColor(150, 150, 150), Qt::white};
    }
}

CPropPage *CListCtrlCB::Page() const
{
    // The nearest enclosing CPropPage supplies the cell states and parameter records; without one,
    // the list paints only its own colours.
    for (QWidget *w = parentWidget(); w; w = w->parentWidget()) {
        if (auto *page = qobject_cast<CPropPage *>(w))
            return page;
    }
    return nullptr;
}

CListCtrlCB::tCellColors CListCtrlCB::CellColors(int row, int column) const
{
    const QPalette &pal = palette();
    const QColor defaultText = pal.color(QPalette::Active, QPalette::Text);
    const QColor listBackground = pal.color(QPalette::Active, QPalette::Base);
    const QColor greyText = pal.color(QPalette::Disabled, QPalette::Text);
    const bool enabled = isEnabled();
    // Rows past RowColorCount have no colour of their own.
    const int rowColor = row >= 0 && row < RowColorCount ? m_RowColors[static_cast<std::size_t>(row)] : -1;
    const QColor rowBackground = rowColor >= 0 ? ColorFromColorRef(rowColor) : listBackground;
    CPropPage *page = Page();
    const int state = page ? page->GetCellState(row, column) : -1;
    const std::optional<tCellColors> stateColors = StateColors(state);

    tCellColors colors{rowBackground, defaultText};
    // The colour column paints text and background in the stored colour, so the number it holds
    // does not show.
    if (column == m_nColor) {
        const QColor color = ColorFromColorRef(GetItemText(row, column).toInt());
        colors = {color, color};
    } else if (column == m_nSymbol) {
        // The digits are only there for the page; the cell shows the image.
        if (enabled)
            colors = {listBackground, listBackground};
        else
            colors.text = pal.color(QPalette::Disabled, QPalette::Button);
    } else if (!enabled) {
        colors.text = greyText;
    } else if (column == m_nInfoColumn) {
        // In the info column, text is blue for a record whose cReadOnly is 0, and the highlight
        // row overrides that; cell states do not apply to this column.
        if (const tTreeItemData *record = page ? page->GetParamInfo(row, const_cast<CListCtrlCB *>(this)) : nullptr)
            colors.text = record->cReadOnly == 0 ? kWritableText : defaultText;
        if (row == m_nHighlightRow)
            colors.text = kHighlightText;
    } else if (stateColors) {
        colors = *stateColors;
    } else if (row == m_nHighlightRow) {
        colors.text = kHighlightText;
    }

    // A selected row keeps its state colours; otherwise only the background turns light grey. The
    // colour and symbol columns, and a disabled list, are left as they are.
    const bool selected = selectionModel() && selectionModel()->isRowSelected(row, QModelIndex());
    if (selected && enabled && column != m_nColor && column != m_nSymbol) {
        if (stateColors)
            colors = *stateColors;
        else
            colors.background = kSelectedBackground;
    }
    return colors;
}

QString CListCtrlCB::ToolTipOf(int row, int column) const
{
    if (row < 0 || row >= rowCount())
        return {};
    // Tooltips are cut to 512 characters. When m_toolTipText is set, it supplies the text in place
    // of the cell's own.
    return (m_toolTipText ? m_toolTipText(row, column) : GetItemText(row, column)).left(512);
}

bool CListCtrlCB::viewportEvent(QEvent *event)
{
    if (event->type() == QEvent::ToolTip) {
        auto *help = static_cast<QHelpEvent *>(event);
        int column = -1;
        const int row = CellHitTest(help->pos(), &column);
        const QString text = ToolTipOf(row, column);
        // An empty text, as over no row, hides any tooltip. The event counts as handled either
        // way, so the view shows no tooltip of its own.
        if (text.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), text, viewport());
        return true;
    }
    return QTableWidget::viewportEvent(event);
}

void CListCtrlCB::wheelEvent(QWheelEvent *event)
{
    // Taking the focus before the wheel scrolls ends an open in-place editor while its cell is
    // still where it was.
    TakeFocusForScroll();
    QTableWidget::wheelEvent(event);
}

void CListCtrlCB::TakeFocusForScroll()
{
    if (!hasFocus())
        setFocus();
}
