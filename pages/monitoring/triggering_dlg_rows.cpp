// The trigger rows: parameters from the tree into the list with their values, and out again.
#include "pages/monitoring/triggering_dlg.h"

#include "device/param_data.h"
#include "device/param_info.h"
#include "foundation/translation.h"
#include "foundation/window_messages.h"
#include "pages/common/page_frame.h"
#include "ui/list_ctrl_cb.h"
#include "ui/tree_ctrl_in.h"

#include <algorithm>
#include <memory>

namespace {

// The translation drops the text's trailing blank.
QString LimitText()
{
    // The translated sentence is trimmed and exactly one blank is put back, so the limit always
    // follows ": " whatever the translation ends with.
    return TranslateString(QStringLiteral("You can add limited count of the items in trending and triggering together: "))
               .trimmed()
           + QLatin1Char(' ') + QString::number(CTriggeringDlg::MaxRows);
}

} // namespace

// The selected cell is cleared before the rows go, and the cell states are reset after, so both
// match an empty list.
void CTriggeringDlg::DeleteAllRows()
{
    SelectCell(-1, -1);
    m_pList->setRowCount(0);
    ResetCellStates();
}

void CTriggeringDlg::OnBnClickedAdd()
{
    // The same FlushSelection call also follows each value handled in OnParamValue and each failed
    // request in InsertItems.
    m_pTree->AddCheckedItems(this, m_pTree->currentItem(), true, true);
    m_pTree->FlushSelection(this);
    EnableControls(true);
}

int CTriggeringDlg::GetCountItemsForLimit(int pending)
{
    // The rows already listed plus the pending ones must stay below MaxRows. With MaxRows - 1 rows
    // and 1 pending, the sum reaches MaxRows and the limit is logged. 0 means there is room, and
    // any other return means the limit is reached.
    if (m_pList->rowCount() + pending < MaxRows)
        return 0;
    Log(true, 0, 2, "GetCountItemsForLimit", __LINE__,
        LimitText());
    return 9;
}

void CTriggeringDlg::InsertItems(int number, int index)
{
    // A successful request gets no further handling here. On failure the flush is posted to the
    // event queue, so it runs after this call has returned.
    if (!Frame()->GetParamValue(handle(), number, index)) {
        Log(false, 0, 1, "InsertItems", __LINE__,
            QStringLiteral("The value of %1[%2] could not be asked for.").arg(number).arg(index));
        // The rest of the collection goes on without this one.
        QMetaObject::invokeMethod(this, [this] { m_pTree->FlushSelection(this); }, Qt::QueuedConnection);
    }
}

platform::LResult CTriggeringDlg::OnParamValue(platform::Message &message)
{
    // The payload is taken into a unique_ptr and freed when the handler returns. An empty payload
    // returns 0 and leaves the tree untouched.
    const std::unique_ptr<CParamData> data = message.payload.take<CParamData>();
    if (!data)
        return 0;
    CParamInfo info;
    Frame()->GetParamInfo(data->nParNr, &info, data->nParIdx);
    tTreeItemData *record = nullptr;
    // The tree fills record for the item it returns, and a row is added only when an item comes
    // back; the flush follows either way.
    if (QTreeWidgetItem *item = m_pTree->GetParamValue(&record, &info, data.get(), true))
        InsertItem(item, record);
    m_pTree->FlushSelection(this);
    return 1;
}

QString CTriggeringDlg::ValueText(const tTreeItemData &record, int value) const
{
    QString text;
    FormatCellValue(value, record.sFirstRawValue, &record, &text, true);
    return text;
}

int CTriggeringDlg::CompareValue(int row) const
{
    // The compare value lives in the value cell's UserRole, apart from its shown text, and a row
    // without a value cell gives 0.
    const QTableWidgetItem *cell = m_pList->item(row, ColumnValue);
    return cell ? cell->data(Qt::UserRole).toInt() : 0;
}

void CTriggeringDlg::SetCompareValue(int row, int value)
{
    // Without a value cell this does nothing.
    if (QTableWidgetItem *cell = m_pList->item(row, ColumnValue))
        cell->setData(Qt::UserRole, value);
}

void CTriggeringDlg::InsertItem(QTreeWidgetItem *item, tTreeItemData *record)
{
    if (!item || !record)
        return;
    // Rows are always appended. Every row after the first gets "&" as its connective, and the
    // first gets none.
    const int row = m_pList->rowCount();
    m_pList->insertRow(row);
    m_pList->SetItemText(row, ColumnConnective, row > 0 ? QStringLiteral("&") : QString());
    m_pList->SetItemText(row, ColumnParameter,
                         GetParamText(static_cast<unsigned>(record->nParNr), record->nParIdx,
                                      record->cIndexElement != 0, true, true, true));
    m_pList->SetItemText(row, ColumnEvent, QStringLiteral(">"));
    // The compare value starts as the parameter's first value, shown formatted and kept raw in
    // UserRole.
    m_pList->SetItemText(row, ColumnValue, ValueText(*record, record->nFirstValue));
    SetCompareValue(row, record->nFirstValue);
    // The tree item's pointer is kept as the row's data so that RemoveRow can uncheck it later.
    m_pList->SetItemData(row, reinterpret_cast<quintptr>(item));
    EnableControls(true);
}

void CTriggeringDlg::RemoveRow(int row)
{
    // The item and the parameter text are read before the row is removed.
    auto *item = reinterpret_cast<QTreeWidgetItem *>(m_pList->GetItemData(row));
    const QString text = m_pList->GetItemText(row, ColumnParameter);
    m_pList->removeRow(row);
    // The row's cell states go with it, which keeps them aligned with the rows that moved up.
    DeleteRowCellStates(row);
    bool shownElsewhere = false;
    // The tree item is unchecked only when no remaining row shows the same parameter text, so two
    // rows for one parameter keep it checked until both are gone.
    for (int other = 0; other < m_pList->rowCount(); ++other)
        shownElsewhere = shownElsewhere || m_pList->GetItemText(other, ColumnParameter) == text;
    if (item && !shownElsewhere)
        m_pTree->SetItemCheck(item, 0);
}

void CTriggeringDlg::OnBnClickedDel()
{
    // Each click removes only the highest selected row; with rows 1 and 3 selected, row 3 goes.
    int last = -1;
    for (const QModelIndex &index : m_pList->selectionModel()->selectedRows())
        last = std::max(last, index.row());
    if (last < 0)
        return;
    SelectCell(-1, -1);
    RemoveRow(last);
    if (m_pList->rowCount() > 0) {
        // Whichever row is now first loses its "&" connective.
        m_pList->SetItemText(0, ColumnConnective, QString());
        // The selection moves to the row that took the removed one's place, or to the new last
        // row. Removing row 3 of rows 0 to 3 selects row 2.
        const int next = std::min(last, m_pList->rowCount() - 1);
        m_pList->clearSelection();
        m_pList->selectRow(next);
        m_pList->setFocus();
    }
    // This refreshes the slider for the new selection, or clears it when the list is empty.
    SelectValueCell(0);
    EnableControls(true);
}

void CTriggeringDlg::OnBnClickedRemAll()
{
    DeleteAllRows();
    // The tree's checks are cleared after the rows, and the slider group is then reset for the
    // empty list.
    m_pTree->SetCheckRecursive(nullptr, false);
    SelectValueCell(0);
    EnableControls(true);
}
