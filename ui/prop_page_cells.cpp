/*
 * Keeps the state of each main-list cell in a map keyed by row and column, and finds rows in item
 * views. SetCellState is the only member here that changes a stored state; RemoveCellState and
 * SelectCell go through it. Every change it makes redraws that row of the main list. SelectCell
 * deselects the former cell through the stored selection before it stores and selects the new one.
 */
#include "ui/item_view_cells.h"
#include "ui/prop_page.h"
#include "ui/tree_item_data.h"

namespace {

constexpr int kSelect = 0;
constexpr int kDeselect = -1;
constexpr int kRemove = -2;
constexpr int kReset = -3;
// The mark that a deselected cell in state 1 turns into.
constexpr int kChangedBefore = 2;

} // namespace

int CPropPage::GetCellState(int row, int column) const
{
    const auto it = m_mapCellStates.find({row, column});
    return it == m_mapCellStates.end() ? -1 : it->second;
}

int CPropPage::GetBaseState(int state)
{
    // A selected state is its base times 10, so 20 gives 2, while 3 stays 3.
    return state < 10 ? state : state / 10;
}

void CPropPage::SetCellState(int row, int column, int code)
{
    // The selection starts at -1, so deselecting before any cell was selected does nothing.
    if (row < 0 || column < 0)
        return;
    const CellKey key{row, column};
    bool changed = false;
    const auto it = m_mapCellStates.find(key);
    if (it != m_mapCellStates.end()) {
        int &state = it->second;
        // A selected state is brought back to its base first, and that alone counts as a change;
        // for example, 30 with code -1 becomes 3 and stays 3.
        if (state >= 10) {
            state /= 10;
            changed = true;
        }
        switch (code) {
        case kDeselect:
            if (state == 0) {
                m_mapCellStates.erase(it);
                changed = true;
            } else if (state == 1) {
                // Deselecting state 1 turns it into 2, state 0 is dropped, and any other mark
                // stays as it is.
                state = kChangedBefore;
                changed = true;
            }
            break;
        case kRemove:
            m_mapCellStates.erase(it);
            changed = true;
            break;
        case kSelect:
            // Base states 0..9 are multiplied by 10, so 2 becomes 20; a negative state becomes 0.
            state = state >= 0 && state <= 9 ? state * 10 : 0;
            changed = true;
            break;
        case kReset:
            state = 0;
            changed = true;
            break;
        default:
            // A code equal to the current state is no change, so the row is not redrawn.
            if (code != state) {
                state = code;
                changed = true;
            }
            break;
        }
    } else {
        // Without an entry every code is stored as it is, even the ones that mean an action.
        m_mapCellStates[key] = code == kReset ? 0 : code;
        changed = true;
    }
    if (changed)
        RedrawListRow(GetMainList(), row);
}

void CPropPage::RemoveCellState(int row, int column)
{
    SetCellState(row, column, kRemove);
}

void CPropPage::SelectCell(int row, int column)
{
    SetCellState(m_nSelectedRow, m_nSelectedColumn, kDeselect);
    m_nSelectedRow = row;
    m_nSelectedColumn = column;
    SetCellState(row, column, kSelect);
}

bool CPropPage::HasSelectedCell() const
{
    return m_nSelectedRow != -1 && m_nSelectedColumn != -1;
}

void CPropPage::ResetCellStates()
{
    m_mapCellStates.clear();
}

void CPropPage::DeleteRowCellStates(int row)
{
    std::map<CellKey, int> moved;
    // Rows above the deleted one keep their keys, rows below it move up by one, and the deleted
    // row's own states are left out; for example, deleting row 2 moves (3,1) to (2,1).
    for (const auto &[key, state] : m_mapCellStates) {
        if (key.first > row)
            moved[{key.first - 1, key.second}] = state;
        else if (key.first < row)
            moved[key] = state;
    }
    m_mapCellStates = std::move(moved);
}

int CPropPage::FindMarkedColumn(QString &columns)
{
    columns.clear();
    QAbstractItemView *list = GetMainList();
    if (!list)
        return -1;
    const int rows = ListRowCount(list);
    const int columnCount = ListColumnCount(list);
    for (int row = 0; row < rows; ++row) {
        // Column 0 is never checked; only columns from 1 on can count as marked.
        for (int column = 1; column < columnCount; ++column) {
            const int state = GetCellState(row, column);
            // Only raw states count, so a selected mark (10..30) is not found.
            if (state >= 1 && state <= 3)
                columns += QString::number(column);
        }
        if (!columns.isEmpty())
            return row;
    }
    return -1;
}

int CPropPage::FindListRow(int number, int index, QAbstractItemView *list)
{
    int found = -1;
    const int rows = ListRowCount(list);
    for (int row = 0; row < rows; ++row) {
        const tTreeItemData *record = GetParamInfo(row, list);
        // The loop does not stop at a match, so the last matching row wins.
        if (record && record->nParNr == number && record->nParIdx == index)
            found = row;
    }
    return found;
}
