// The trending page's parameter list: rows from the tree, their columns, the nine-row limit and
// the ratio choices.
#include "pages/monitoring/page_trending.h"

#include "device/automat.h"
#include "device/param_data.h"
#include "device/param_info.h"
#include "foundation/ansi_text.h"
#include "foundation/log.h"
#include "foundation/translation.h"
#include "foundation/window_messages.h"
#include "ui/butt.h"
#include "ui/list_ctrl_cb.h"
#include "ui/tree_ctrl_in.h"
#include "ui/trend_symbol.h"

#include <QCheckBox>
#include <QPushButton>
#include <QHeaderView>
#include <QPainter>
#include <QPixmap>

#include <algorithm>
#include <cmath>

namespace {

// Text ids for the header captions. TranslateText turns each one into the caption that
// SetListColumnTitles places over its column.
constexpr unsigned kParameterTitle = 157;
constexpr unsigned kWordTitle = 159;
constexpr unsigned kRatioTitle = 269;
// The strip is a row of square cells, each kSymbolWidth pixels wide. Symbol i takes the cell
// starting at x = i * 13, so twelve symbols make a strip of 156 by 13 pixels.
constexpr int kSymbolCount = 12;
constexpr int kSymbolWidth = 13;

// The chart's point symbols as the list's images.
QPixmap symbolStrip()
{
    QPixmap strip(kSymbolWidth * kSymbolCount, kSymbolWidth);
    strip.fill(Qt::white);
    QPainter painter(&strip);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::black);
    // Each symbol is drawn centred in its own cell. For example, symbol 2 gets its centre at 2 *
    // 13 + 6.5 = 32.5 and 6.5, with size 8.
    for (int i = 0; i < kSymbolCount; ++i)
        DrawTrendSymbol(painter, i, QPointF(i * kSymbolWidth + kSymbolWidth / 2.0, kSymbolWidth / 2.0), 8);
    return strip;
}

} // namespace

// Maps a list row to the tree record behind it. The row's item data holds the tree item pointer
// that InsertItem stored, and the tree returns that item's record. Rows outside 0..rowCount-1 give
// null. The view argument is not used.
tTreeItemData *CPageTrending::GetParamInfo(int row, QAbstractItemView *)
{
    if (row < 0 || row >= m_pList->rowCount())
        return nullptr;
    return CTreeCtrlIn::GetItemData(reinterpret_cast<QTreeWidgetItem *>(m_pList->GetItemData(row)));
}

// The main list and the record list are the same table, so callers asking for either one get
// m_pList.
QAbstractItemView *CPageTrending::GetMainList()
{
    return m_pList;
}

QAbstractItemView *CPageTrending::GetRecordList()
{
    return m_pList;
}

// Rebuilds the header from nothing. RemoveAllRows also unchecks the tree and clears the curves.
// Dropping the column count to zero first means no old column or header item survives into the new
// layout.
void CPageTrending::SetupListColumns()
{
    RemoveAllRows();
    m_pList->setColumnCount(0);
    m_pList->setColumnCount(ColumnCount);
    m_pList->horizontalHeader()->setStretchLastSection(false);
    SetListColumnTitles();
    SetListColumnWidths();
}

// Titles are set only when the column count is exactly ColumnCount. The first label and the last
// two are empty.
void CPageTrending::SetListColumnTitles()
{
    if (m_pList->columnCount() != ColumnCount)
        return;
    m_pList->setHorizontalHeaderLabels({QString(), TranslateText(kParameterTitle), TranslateText(kWordTitle),
                                        TranslateText(kRatioTitle), QString(), QString()});
}

void CPageTrending::SetListColumnWidths()
{
    if (m_pList->columnCount() != ColumnCount)
        return;
    // Two pixels are held back from the viewport width, and column c gets shares[c] / 49 of the
    // rest, since 49 is the sum 6 + 20 + 10 + 10 + 3. For a 492-pixel viewport, 490 remain: column
    // 1 gets 20 * 490 / 49 = 200 and column 0 gets 60. A share of 0 hides its column.
    const int width = m_pList->viewport()->width() - 2;
    const int shares[ColumnCount] = {6, 20, 10, 10, 3, 0};
    for (int c = 0; c < ColumnCount; ++c) {
        m_pList->setColumnWidth(c, shares[c] * width / 49);
        m_pList->setColumnHidden(c, shares[c] == 0);
    }
}

// Columns are rebuilt first if the count is wrong. The ratio, colour and symbol columns are passed
// in their role slots, and the unused slots get -1. The symbol strip is a function-local static,
// so it is painted once and reused on every later call.
void CPageTrending::SetColumnRoles()
{
    if (m_pList->columnCount() != ColumnCount)
        SetupListColumns();
    m_pList->SetInfoColumn(ColName);
    m_pList->SetColumnRoles(-1, ColRatio, -1, -1, -1, ColColor, ColSymbol);
    static const QPixmap strip = symbolStrip();
    m_pList->SetImageList(strip);
}

// Returns the current row count while the rows plus the pending ones stay below MaxRows. Otherwise
// it logs the limit and returns MaxRows, so reaching MaxRows exactly already counts as full.
int CPageTrending::GetCountItemsForLimit(int pending)
{
    const int rows = m_pList->rowCount();
    if (rows + pending < MaxRows)
        return rows;
    Log(true, 0, 2, "GetCountItemsForLimit", __LINE__,
        TranslateString(QStringLiteral("You can add limited count of the items to list:")) + u' '
            + QString::number(MaxRows));
    return MaxRows;
}

// Adds the checked items under the current tree item and then flushes the tree selection. With no
// current item, only the controls are refreshed.
void CPageTrending::OnBnClickedButtonAdd()
{
    if (QTreeWidgetItem *item = m_pTree->currentItem()) {
        m_pTree->AddCheckedItems(this, item, true, true);
        m_pTree->FlushSelection(this);
    }
    UpdateControls();
}

// The request carries the page's window handle. On a failed request, the selection is flushed here
// so that the tree moves on.
void CPageTrending::InsertItems(int number, int index)
{
    if (!m_frame.GetParamValue(handle(), number, index)) {
        Log(false, 0, 1, "InsertItems", __LINE__,
            QStringLiteral("The value of %1[%2] could not be asked for.").arg(number).arg(index));
        // The next collected parameter is asked for all the same.
        m_pTree->FlushSelection(this);
    }
}

// The payload is taken over, and an empty one is ignored. The descriptor is fetched, and the tree
// finds the matching item and its record. The item is checked and its row inserted or updated. The
// selection flush and LoadRecordBody run whether or not an item was found.
platform::LResult CPageTrending::OnParamValue(platform::Message &message)
{
    const std::unique_ptr<CParamData> data = message.payload.take<CParamData>();
    if (!data)
        return 0;
    CParamInfo info;
    m_frame.GetParamInfo(data->nParNr, &info, data->nParIdx);
    tTreeItemData *record = nullptr;
    if (QTreeWidgetItem *item = m_pTree->GetParamValue(&record, &info, data.get(), true)) {
        m_pTree->SetItemCheck(item, 1);
        InsertItem(item, record);
    }
    m_pTree->FlushSelection(this);
    LoadRecordBody();
    return 0;
}

// Password parameters show the fixed password text instead of their value. Other values are
// formatted by type and resolution, both narrowed to signed char, converted to wide text and
// trimmed of surrounding blanks.
QString CPageTrending::FormatPlainValue(const tTreeItemData &record, int value) const
{
    if (CAutomat::IsPasswordParameter(record.nParNr))
        return QString::fromLatin1(CAutomat::PasswordText);
    return ConvertToWide(FormatValue(value, static_cast<signed char>(record.nType),
                                     static_cast<signed char>(record.nResolution)))
        .trimmed();
}

// A row is looked up by parameter number and index. A new row is appended with the tree item
// pointer as its data, a name, ratio "1" centred and a trend colour; its value cells are filled
// only when online. An existing row only gets its value and plain text updated, whatever the
// online state.
void CPageTrending::InsertItem(QTreeWidgetItem *item, tTreeItemData *record)
{
    if (!item || !record)
        return;
    const bool online = IsOnline();
    int row = FindListRow(record->nParNr, record->nParIdx, m_pList);
    QString value;
    if (row < 0) {
        row = m_pList->rowCount();
        m_pList->insertRow(row);
        m_pList->SetItemData(row, reinterpret_cast<quintptr>(item));
        m_pList->SetColorSymbol(1, row);
        m_pList->SetItemText(row, ColName,
                             GetParamText(static_cast<unsigned>(record->nParNr), record->nParIdx, true, true, true,
                                          false));
        if (online) {
            FormatCellValue(record->nValue, record->sRawValue, record, &value, true);
            m_pList->SetItemText(row, ColValue, value);
            m_pList->SetItemText(row, ColPlain, FormatPlainValue(*record, record->nValue));
        }
        m_pList->SetItemText(row, ColRatio, QStringLiteral("1"));
        if (QTableWidgetItem *cell = m_pList->item(row, ColRatio))
            cell->setTextAlignment(Qt::AlignCenter);
        m_pList->SetItemText(row, ColColor, QString::number(m_pList->GetTrendColor(row)));
    } else {
        FormatCellValue(record->nValue, record->sRawValue, record, &value, true);
        m_pList->SetItemText(row, ColValue, value);
        m_pList->SetItemText(row, ColPlain, FormatPlainValue(*record, record->nValue));
    }
    UpdateControls();
}

// Repaints are off while the rows go, and every tree check is cleared from the root so the tree
// matches the empty list. Curves are cleared and the chart refreshed even when the list was
// already empty.
void CPageTrending::RemoveAllRows()
{
    if (m_pList->rowCount() > 0) {
        m_pList->setUpdatesEnabled(false);
        m_pList->setRowCount(0);
        m_pTree->SetCheckRecursive(nullptr, false);
        m_pList->setUpdatesEnabled(true);
    }
    ClearCurves();
    ApplyListToChart();
}

void CPageTrending::OnBnClickedButtonRemoveAll()
{
    RemoveAllRows();
    UpdateControls();
}

// Selected rows are sorted ascending, and each removal shifts the later rows up by one, so listed
// minus removed is the row's current position. Selecting rows 2 and 5 removes row 2 and then row
// 4. Each row's tree item is unchecked before the row goes.
void CPageTrending::OnBnClickedButtonRemove()
{
    std::vector<int> rows;
    for (const QModelIndex &index : m_pList->selectionModel()->selectedRows())
        rows.push_back(index.row());
    std::sort(rows.begin(), rows.end());
    int removed = 0;
    int last = -1;
    for (const int listed : rows) {
        const int row = listed - removed;
        if (auto *item = reinterpret_cast<QTreeWidgetItem *>(m_pList->GetItemData(row)))
            m_pTree->SetItemCheck(item, 0);
        m_pList->removeRow(row);
        ++removed;
        last = row;
    }
    // After the loop, last holds the position of the last removed row, which is now the row that
    // followed it. That row is selected only if it exists.
    if (last >= 0 && last < m_pList->rowCount()) {
        m_pList->clearSelection();
        m_pList->setCurrentCell(last, ColName, QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    ClearCurves();
    ApplyListToChart();
    UpdateControls();
}

// Only the ratio column offers choices. These are the powers of ten from -2 to 3, each with as
// many decimals as its negative exponent: 0.01, 0.1, 1, 10, 100, 1000. Other columns get an empty
// list. The posted -1 makes OnTrendSelect refresh the chart without applying a row ratio.
void CPageTrending::OnListClick(int row, int column)
{
    QStringList choices;
    if (column == ColRatio) {
        for (int power = -2; power <= 3; ++power)
            choices << QString::number(std::pow(10.0, power), 'f', power < 0 ? -power : 0);
    }
    m_pList->SetChoices(choices);
    m_pRemove->setEnabled(!m_pStart->isChecked() && IsOnline() && row >= 0
                          && !m_pList->selectionModel()->selectedRows().isEmpty());
    platform::postMessage(handle(), WM_TRENDSELECT, static_cast<platform::WParam>(-1), 0);
}

// The row comes through an unsigned parameter. Casting it back through intptr_t restores -1, which
// skips ApplyRatioToCurve. An empty list does nothing.
platform::LResult CPageTrending::OnTrendSelect(platform::WParam row)
{
    if (m_pList->rowCount() == 0)
        return 0;
    ApplyListToChart();
    const auto r = static_cast<int>(static_cast<std::intptr_t>(row));
    if (r >= 0)
        ApplyRatioToCurve(r);
    return 0;
}

// A cell reading "10" gives 10.0, while "0", "-5" or an empty cell give 1.0.
double CPageTrending::RowRatio(int row) const
{
    bool ok = false;
    const double ratio = m_pList->GetItemText(row, ColRatio).toDouble(&ok);
    // A ratio that is not a positive number draws the row as it stands.
    return ok && ratio > 0 ? ratio : 1.0;
}

// Returns the nMarker of the row's record, or 0 when the row has no record.
int CPageTrending::RowKind(int row) const
{
    const tTreeItemData *record
        = CTreeCtrlIn::GetItemData(reinterpret_cast<QTreeWidgetItem *>(m_pList->GetItemData(row)));
    return record ? record->nMarker : 0;
}
