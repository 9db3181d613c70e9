// A run of the trigger: the page checks its fields and hands the rows, its numbers and the
// data stream's messages to its recorder.
#include "pages/monitoring/triggering_dlg.h"

#include "foundation/log.h"
#include "foundation/translation.h"
#include "ui/edi.h"
#include "ui/list_ctrl_cb.h"
#include "ui/tree_item_data.h"

namespace {

// These are text numbers: the first two go to WriteResEntry, and the third is translated through
// TranslateText.
constexpr std::uint16_t kValueRequired = 65152;
constexpr std::uint16_t kListEmpty = 405;
constexpr unsigned kCannotExecute = 396;

} // namespace

// Each list row becomes one input holding the text of all kTriggerColumns columns. The parameter
// number, index and compare value are filled only when the row has tree data; otherwise they keep
// tTriggerRowInput's defaults.
std::vector<tTriggerRowInput> CTriggeringDlg::Rows()
{
    std::vector<tTriggerRowInput> rows;
    for (int row = 0; row < m_pList->rowCount(); ++row) {
        tTriggerRowInput input;
        for (int column = 0; column < kTriggerColumns; ++column)
            input.cells[static_cast<std::size_t>(column)] = m_pList->GetItemText(row, column);
        if (const tTreeItemData *record = GetParamInfo(row, m_pList)) {
            input.nParNr = record->nParNr;
            input.nParIdx = record->nParIdx;
            input.nCompareValue = CompareValue(row);
        }
        rows.push_back(input);
    }
    return rows;
}

int CTriggeringDlg::CheckOutOfRange()
{
    // The recorder checks a fresh snapshot of the rows.
    return m_recorder.CheckOutOfRange(Rows());
}

bool CTriggeringDlg::CheckFields()
{
    // The four number fields are validated in this order, and the first failure stops the check.
    for (const int id : {IDC_BEFORE, IDC_AFTER, IDC_RECORD_COUNT, IDC_ACTIVATE_AFTER}) {
        if (!ValidateNumber(id))
            return false;
    }
    // For an empty record name the error is logged, focus goes back to the name box, and show()
    // makes sure the page is visible so it can be filled in.
    if (m_pRecordName->text().isEmpty()) {
        if (CLog *log = AppLog())
            log->WriteResEntry(true, 0, 1, QStringLiteral("CTriggeringDlg::CheckFields"), __LINE__, kValueRequired,
                               QString());
        m_pRecordName->setFocus();
        show();
        return false;
    }
    // An empty list is logged and fails without moving focus.
    if (m_pList->rowCount() == 0) {
        if (CLog *log = AppLog())
            log->WriteResEntry(true, 0, 1, QStringLiteral("CTriggeringDlg::CheckFields"), __LINE__, kListEmpty,
                               QString());
        return false;
    }
    return true;
}

platform::LResult CTriggeringDlg::OnStartTrigg()
{
    // started stays 0 when mail is being sent or the checks fail. Start gets the rows and the
    // numbers in the order activate-after, record count, before, after.
    platform::LResult started = 0;
    // The previous record is still being mailed: a new run would write over it.
    if (m_mail.IsSending())
        Log(true, 0, 1, "OnStartTrigg", __LINE__, TranslateText(kCannotExecute));
    else if (CheckFields())
        started = m_recorder.Start(Rows(), {m_nActivateAfter, m_nRecordCount, m_nBefore, m_nAfter});
    // The controls are refreshed whether or not a run started.
    EnableControls(true);
    return started;
}

platform::LResult CTriggeringDlg::OnStopTrigg()
{
    const platform::LResult result = m_recorder.Stop();
    // While the recorder waits for an unload, the controls are left as they are.
    if (!m_recorder.IsUnloadWaiting())
        EnableControls(true);
    return result;
}
