// The change-parameter page's save: the confirmation, the values one at a time through the main
// frame with the Warm ramp of Qen78 devices, the check of every read-back, the end of the save
// with the pages read again, and what device errors and time-outs leave behind.
#include "pages/params/page_change_parameter.h"

#include "device/automat.h"
#include "device/device_state.h"
#include "device/vut/automat_status.h"
#include "foundation/ansi_text.h"
#include "foundation/configuration.h"
#include "foundation/message_box_style.h"
#include "foundation/translation.h"
#include "foundation/window_messages.h"
#include "pages/params/change_par_info_dlg.h"
#include "pages/params/param_page_frame.h"
#include "pages/params/warm_ramp.h"
#include "ui/butt.h"
#include "ui/list_ctrl_cb.h"
#include "ui/tree_ctrl_in.h"
#include "ui/tree_item_data.h"

namespace {

// Highest requested value for which a type-8 parameter on a Vut device is still shown as entered
// in the save dialog, even when it lies outside the parameter's min/max.
constexpr int kVutType8Limit = 10008;
// Status words that mirror parameters written on a Vut device.
constexpr int kStatusParam54 = 8;
constexpr int kStatusParam112 = 20;
constexpr int kStatusParam107 = 21;

// The bytes of a raw value up to its first zero byte, as the device's strings end.
QByteArray untilZero(const QByteArray &bytes)
{
    // indexOf gives -1 when there is no zero byte, and then the whole array is kept; for example
    // "AB\0C" gives "AB".
    const qsizetype zero = bytes.indexOf('\0');
    return zero < 0 ? bytes : bytes.left(zero);
}

} // namespace

// Returns true at the first row whose requested value the device reports as out of range, after
// showing that row's parameter text; the save then stops. Only rows in the Changed, ChangedBefore
// or Saving state are checked.
bool CPageChangeParameter::RangeRefused()
{
    // A value outside the parameter's range never reaches the device; the reset value of a
    // parameter (its "not set" marker) is the one value outside that is written.
    const std::shared_ptr<CAutomat> automat = Automat();
    if (!automat)
        return false;
    for (int row = 0; row < m_pList->rowCount(); ++row) {
        const int state = GetBaseState(GetCellState(row, ColumnRequested));
        const tTreeItemData *record = GetParamInfo(row, m_pList);
        // Rows of type 11 keep their request as raw bytes in sFirstRawValue, not as a number, so
        // they get no range check here.
        if ((state != Changed && state != ChangedBefore && state != Saving) || !record || record->nType == 11)
            continue;
        // The requested number is encoded as it would be written, so the device checks the same
        // bytes that would be sent.
        const CStringB raw = CAutomat::EncodeValue(record->nFirstValue, static_cast<std::uint8_t>(record->nType));
        std::int32_t value = 0;
        std::int32_t minimum = 0;
        std::int32_t maximum = 0;
        if (!automat->IsOutOfRange(record->nParNr, record->nParIdx, raw, value, minimum, maximum, true))
            continue;
        const QString text = GetParamText(static_cast<unsigned>(record->nParNr), record->nParIdx,
                                          record->cIndexElement != 0, true, true, true);
        Log(true, 0, 1, "OnBnClickedCbtnSave", __LINE__, QStringLiteral("Improper input value.\n\n") + text);
        // Stopping at the first refused row means only one message is shown, even when several
        // rows are out of range.
        return true;
    }
    return false;
}

// Runs the whole save: the trend check on Qen families, the range check, the confirmation dialog,
// the navigation lock, the Warm ramp on Qen78 devices and the first write. The remaining writes
// are started from OnParamUpdate or OnTimer.
void CPageChangeParameter::OnBnClickedCbtnSave()
{
    IParamPageFrame *frame = Frame();
    const std::shared_ptr<CAutomat> automat = Automat();
    if (!frame || !automat)
        return;
    const int code = automat->m_Ident.cAutomatType;
    const bool qen = code == device_state::AutomatCode(device_state::FamilyQen)
                     || code == device_state::AutomatCode(device_state::FamilyQen78);
    // Neither Qen family accepts a save while a trend is running.
    if (qen && frame->IsTrendRunning()) {
        Log(true, 0, 2, "OnBnClickedCbtnSave", __LINE__, QStringLiteral("Trending is running."));
        return;
    }
    if (RangeRefused())
        return;
    CChangeParInfoDlg dialog(this);
    // AddChangedRow fills m_aPending and the dialog rows side by side, so the queue is emptied
    // first.
    m_aPending.clear();
    for (int row = 0; row < m_pList->rowCount(); ++row)
        AddChangedRow(row, dialog.m_aRows);
    // m_nPendingCount is counted down by StopParamChange once per answered write, and must match
    // the queue length.
    m_nPendingCount = static_cast<int>(dialog.m_aRows.size());
    if (m_nPendingCount != static_cast<int>(m_aPending.size()))
        Log(false, 0, 1, "OnBnClickedCbtnSave", __LINE__, QStringLiteral("Error: saved params not same as showed params."));
    dialog.SetVisibleRows(m_nPendingCount);
    // On Cancel, or when nothing qualifies, rows that AddChangedRow marked Saving go back to
    // ChangedBefore, so they are offered again at the next save.
    if (m_nPendingCount == 0 || dialog.DoModal() != IDOK) {
        m_aPending.clear();
        m_nPendingCount = 0;
        EnableRemoveAll(true);
        ResetSavingCells();
        return;
    }
    // Navigation is locked only when there is something to write; OnAllPagesRead, OnError and the
    // write time-out release it.
    if (!m_aPending.empty()) {
        frame->LockNavigation(true, PageIndex);
        EnableControls(false);
    }
    m_pSave->setEnabled(false);
    // InsertWarmRamp must run before the first write, because it reorders the queue and raises
    // m_nPendingCount.
    if (code == device_state::AutomatCode(device_state::FamilyQen78))
        InsertWarmRamp();
    // False means nothing was handed over or put on a timer. The page is then shown again so that
    // it does not stay disabled.
    if (!WriteNextParam())
        WriteNotHandedOver();
}

// Sets every row left in Saving back to ChangedBefore. This is used after a cancel or an error, so
// those rows can be saved again.
void CPageChangeParameter::ResetSavingCells()
{
    for (int row = 0; row < m_pList->rowCount(); ++row) {
        if (GetBaseState(GetCellState(row, ColumnRequested)) == Saving)
            SetCellState(row, ColumnRequested, ChangedBefore);
    }
}

// The row is marked Saving as soon as its state qualifies. The pending write and the dialog line
// are added only when the frame, the record and the automat all exist.
void CPageChangeParameter::AddChangedRow(int row, std::vector<tChangedParam> &rows)
{
    const int state = GetBaseState(GetCellState(row, ColumnRequested));
    if (state != Changed && state != ChangedBefore && state != Saving)
        return;
    SetCellState(row, ColumnRequested, Saving);
    const std::shared_ptr<CAutomat> automat = Automat();
    const tTreeItemData *record = GetParamInfo(row, m_pList);
    if (!Frame() || !record || !automat)
        return;
    const auto type = static_cast<std::uint8_t>(record->nType);
    CParamData data;
    data.nParNr = record->nParNr;
    data.nParIdx = record->nParIdx;
    // For type 11 the raw bytes are written as given; every other type is encoded from
    // nFirstValue.
    data.sValue = type == 11 ? record->sFirstRawValue : CAutomat::EncodeValue(record->nFirstValue, type);
    // MakeInverse runs after sValue is final, because SendFirstPending sends sValueInv with it and
    // CheckParamValue compares the two.
    data.MakeInverse();
    m_aPending.push_back(data);

    tChangedParam changed;
    changed.name = GetParamText(static_cast<unsigned>(record->nParNr), record->nParIdx, record->cIndexElement != 0,
                                true, true, true);
    // Password parameters show the same fixed text in both columns, so no value is displayed.
    if (CAutomat::IsPasswordParameter(record->nParNr)) {
        changed.actual = changed.changed = QString::fromLatin1(CAutomat::PasswordText);
    } else if (type == 11) {
        changed.actual = ConvertToWide(record->sRawValue);
        changed.changed = ConvertToWide(record->sFirstRawValue);
    } else {
        const auto decimals = static_cast<signed char>(record->nResolution);
        changed.actual = ConvertToWide(FormatValue(record->nValue, static_cast<signed char>(type), decimals));
        int requested = record->nFirstValue;
        // Affects only the text shown in the dialog; the queued write keeps nFirstValue. For
        // example, with min 0, max 100 and a request of 150, type 5 shows NoValue, type 7 shows
        // 150, and type 8 on a Vut device shows 150 because 150 ≤ 10008.
        const bool outside = requested < record->nMin || requested > record->nMax;
        const bool vutStage = type == 8
                              && automat->m_Ident.cAutomatType == device_state::AutomatCode(device_state::FamilyVut)
                              && requested <= kVutType8Limit;
        if (outside && type != 7 && !vutStage)
            requested = NoValue;
        changed.changed = ConvertToWide(FormatValue(requested, static_cast<signed char>(type), decimals));
    }
    rows.push_back(changed);
}

// For each queued value whose device info has StateWarm, inserts the intermediate steps from
// WarmRampValues ahead of the target value. Each step raises m_nPendingCount, so StopParamChange's
// count stays equal to the queue.
void CPageChangeParameter::InsertWarmRamp()
{
    const std::shared_ptr<CAutomat> automat = Automat();
    const CConfiguration *configuration = Frame() ? Frame()->Configuration() : nullptr;
    if (!automat || !configuration)
        return;
    // A negative step period from the configuration becomes 0, which makes WriteNextParam send
    // Warm values with no pause.
    m_nWarmPause = std::max(0, configuration->GetWarmStepPeriod());
    // The queue is copied, because m_aPending is replaced as a whole at the end.
    const std::vector<CParamData> values = m_aPending;
    std::vector<CParamData> ramped;
    for (const CParamData &value : values) {
        CParamInfo info;
        const int row = FindListRow(value.nParNr, value.nParIdx, m_pList);
        const tTreeItemData *record = GetParamInfo(row, m_pList);
        if (record && automat->GetParamInfo(value.nParNr, &info, value.nParIdx)
            && (info.cState & CParamInfo::StateWarm)) {
            const auto type = static_cast<std::uint8_t>(record->nType);
            // When the displayed number is NoValue, the current value is decoded from the raw
            // bytes, so the ramp starts from what the device holds.
            const int current =
                record->nValue != NoValue ? record->nValue : CAutomat::DecodeValue(record->sRawValue, type);
            for (const int step : WarmRampValues(current, record->nFirstValue, record->nMin, record->nMax,
                                                 configuration->GetWarmMaxStep())) {
                CParamData copy = value;
                copy.sValue = CAutomat::EncodeValue(step, type);
                copy.MakeInverse();
                ramped.push_back(copy);
                ++m_nPendingCount;
            }
        }
        // The target value always follows its steps, and values that are not Warm pass through in
        // their original order.
        ramped.push_back(value);
    }
    m_aPending = std::move(ramped);
}

// Returns true when a write or a wait is under way: a parameter lock, the link-retry timer, the
// Warm pause or a write in flight. Returns false when nothing went out.
bool CPageChangeParameter::WriteNextParam()
{
    IParamPageFrame *frame = Frame();
    if (!frame)
        return false;
    // A parameter lock asked for during the save starts now; the frame hands the writing back
    // when it has ended.
    if (frame->StartLock(2))
        return true;
    if (m_aPending.empty())
        return false;
    if (frame->IsLinkActivity()) {
        // OnTimer's TimerRetry case calls this method again until the link is free.
        platform::setWindowTimer(handle(), TimerRetry, m_times.retry);
        return true;
    }
    const std::shared_ptr<CAutomat> automat = frame->Automat();
    if (automat && automat->SupportsMultiplyParametersUpdate())
        return frame->SetParamValues(handle(), m_aPending);

    const CParamData &first = m_aPending.front();
    CParamInfo info;
    bool warm = false;
    if (automat && automat->GetParamInfo(first.nParNr, &info, first.nParIdx)) {
        frame->ShowWait(TranslateString(QStringLiteral("Saving parameter ...")) + QLatin1Char('\n')
                            + GetParamText(static_cast<unsigned>(first.nParNr), first.nParIdx, info.cElements > 1,
                                           true, true, true),
                        true);
        // The Warm flag decides both the pause below and the flag sent with the value.
        warm = (info.cState & CParamInfo::StateWarm) != 0;
    }
    // The pause before a Warm value runs on a timer; the write goes out when it has passed.
    if (warm && m_nWarmPause > 0) {
        platform::setWindowTimer(handle(), TimerWarm, std::chrono::milliseconds(m_nWarmPause));
        return true;
    }
    return SendFirstPending(warm);
}

// Starts the write time-out before sending. If no OnParamUpdate arrives in time, OnTimer abandons
// the rest of the save.
bool CPageChangeParameter::SendFirstPending(bool warm)
{
    IParamPageFrame *frame = Frame();
    if (!frame || m_aPending.empty())
        return false;
    platform::setWindowTimer(handle(), TimerWrite, m_times.write);
    const CParamData first = m_aPending.front();
    const int warmFlag = warm ? 1 : 0;
    // Each field is sent together with its bitwise complement; for example, parameter 54 goes with
    // ~54, which is -55.
    if (!frame->SetParamValue(handle(), first.sValue, first.sValueInv, first.nParNr, ~first.nParNr, first.nParIdx,
                              ~first.nParIdx, warmFlag, ~warmFlag))
        return false;
    // The value leaves the queue only after the frame has accepted it. m_InFlight keeps it, so an
    // answer without a value can still be matched to its row.
    m_aPending.erase(m_aPending.begin());
    m_InFlight = first;
    m_bInFlight = true;
    return true;
}

void CPageChangeParameter::WriteNotHandedOver()
{
    // m_bSkipRefresh is set before OnShowWindow, so that the page is shown again under that
    // setting.
    m_bSkipRefresh = true;
    OnShowWindow(true);
}

// Handles the device's answer to one write. It stops the time-out, marks the row Written or
// Failed, counts the write down and starts the next one.
platform::LResult CPageChangeParameter::OnParamUpdate(platform::Message &message)
{
    platform::killWindowTimer(handle(), TimerWrite);
    const std::unique_ptr<CParamData> data = message.payload.take<CParamData>();
    // The in-flight value is copied before the flag is cleared, for use in the branch where no
    // value came back.
    const CParamData asked = m_InFlight;
    const bool wasInFlight = m_bInFlight;
    m_bInFlight = false;
    if (data) {
        const int row = FindListRow(data->nParNr, data->nParIdx, m_pList);
        if (row >= 0) {
            CParamInfo info;
            if (IParamPageFrame *frame = Frame())
                frame->GetParamInfo(data->nParNr, &info, data->nParIdx);
            tTreeItemData *record = nullptr;
            m_pTree->GetParamValue(&record, &info, data.get(), false);
            if (const tTreeItemData *shown = GetParamInfo(row, m_pList))
                m_pList->SetItemText(row, ColumnActual, ValueText(*shown, shown->nValue, shown->sRawValue));
            // A verified write also refreshes the cached identity data and, in first-init mode,
            // drops the parameter from the first-init list. When that list becomes empty, the
            // frame leaves the first-init mode.
            if (CheckParamValue(row, info, *data)) {
                SetCellState(row, ColumnRequested, Written);
                Log(false, 0, 2, "OnParamUpdate", __LINE__,
                    QStringLiteral("The writing was successful!\n\n")
                        + GetParamText(static_cast<unsigned>(data->nParNr), data->nParIdx, false, true, true, true));
                UpdateCachedCopies(data->nParNr, info, *data);
                if (m_pFirstInit)
                    RemoveFirstInit(data->nParNr, data->nParIdx);
            } else {
                SetCellState(row, ColumnRequested, Failed);
                Log(false, 0, 1, "OnParamUpdate", __LINE__,
                    QString::asprintf("Parameter update failed! List row color set to red.\t\tnParNr=%d\tnParIdx=%d"
                                      "\tcType=%d\tcResolution=%d\tcUnit=%d\tcEdit=%d\tcPassWr=%d\tcPassRd=%d"
                                      "\tnPage=%d\tnOffset=%d\tnMin=%d\tnMax=%d",
                                      info.nParNr, info.nParIdx, info.cType, info.cResolution, info.cUnit, info.cEdit,
                                      info.cPassWr, info.cPassRd, info.nPage, info.nOffset, info.GetMin(),
                                      info.GetMax()));
            }
        }
    } else if (wasInFlight) {
        // The device answered without a value: what it holds now is unknown, so the write
        // counts as failed.
        const int row = FindListRow(asked.nParNr, asked.nParIdx, m_pList);
        if (row >= 0)
            SetCellState(row, ColumnRequested, Failed);
        Log(false, 0, 1, "OnParamUpdate", __LINE__,
            QStringLiteral("No value came back after the write of %1[%2].").arg(asked.nParNr).arg(asked.nParIdx));
    }
    // Counting down comes before the next write. SendFirstPending has already removed the answered
    // value from the queue, so the count and the queue length agree again.
    StopParamChange();
    if (!WriteNextParam())
        WriteNotHandedOver();
    return 0;
}

// Type-11 values are compared as bytes up to the first zero. Warm values skip the value
// comparison, because their ramp steps differ from nFirstValue. Every answer must also have its
// inverted bytes match its value.
bool CPageChangeParameter::CheckParamValue(int row, const CParamInfo &info, const CParamData &data)
{
    const tTreeItemData *record = GetParamInfo(row, m_pList);
    bool ok = Frame() && record;
    if (ok) {
        if (record->nType == 11)
            ok = untilZero(record->sFirstRawValue) == untilZero(data.sValue);
        else if (!(info.cState & CParamInfo::StateWarm))
            ok = CAutomat::DecodeValue(data.sValue, info.cType) == record->nFirstValue;
        ok = ok && untilZero(data.sValue) == untilZero(InvertBytes(data.sValueInv));
    }
    if (ok)
        return true;
    QString text = QStringLiteral("Error2010: The writing was not successful!");
    const QString parameter = record ? GetParamText(static_cast<unsigned>(record->nParNr), record->nParIdx,
                                                    record->cIndexElement != 0, true, true, true)
                                     : QString();
    if (!parameter.isEmpty())
        text += QStringLiteral("\n\n") + parameter;
    Log(true, 0, 1, "CheckParamValue", __LINE__, text);
    return false;
}

// Keeps the automat's identity fields and, on devices with a status block, its status words in
// step with parameters 54, 101, 107, 112 and 113 after a verified write.
void CPageChangeParameter::UpdateCachedCopies(int nParNr, const CParamInfo &info, const CParamData &data)
{
    const std::shared_ptr<CAutomat> automat = Automat();
    if (!automat)
        return;
    const std::int32_t value = CAutomat::DecodeValue(data.sValue, info.cType);
    CAutomatStatus *status = automat->m_pCouplData;
    // Only the low 16 bits are kept; for example, 70000 becomes 4464. Each status word is stored
    // with its complement.
    const auto word = static_cast<std::uint16_t>(value);
    switch (nParNr) {
    case 54:
        if (status)
            status->SetValue(kStatusParam54, word, static_cast<std::uint16_t>(~word));
        break;
    case 101:
        automat->m_Ident.sAutomatName = untilZero(data.sValue);
        break;
    case 107:
        automat->m_Ident.nAutomatNumber = word;
        if (status)
            status->SetValue(kStatusParam107, word, static_cast<std::uint16_t>(~word));
        break;
    case 112:
        automat->m_Ident.nSoftwareVersion = static_cast<std::uint32_t>(value);
        if (status)
            status->SetValue(kStatusParam112, word, static_cast<std::uint16_t>(~word));
        break;
    case 113:
        automat->m_Ident.sBurnerID = data.sValue;
        automat->m_Ident.nBurnerID = static_cast<std::uint32_t>(value);
        break;
    default:
        break;
    }
}

// Called once per answered or failed write. If the count has drifted from the queue, it is set
// back to the queue length. At zero the pages are read again, and that read ends in
// OnAllPagesRead.
void CPageChangeParameter::StopParamChange()
{
    --m_nPendingCount;
    if (m_nPendingCount != static_cast<int>(m_aPending.size())) {
        Log(false, 0, 1, "StopParamChange", __LINE__,
            QStringLiteral("Error2215: Expected number of saving values are not same as real values!"));
        m_nPendingCount = static_cast<int>(m_aPending.size());
    }
    IParamPageFrame *frame = Frame();
    if (m_nPendingCount != 0 || !frame)
        return;
    frame->ShowWait(TranslateText(65135), true);
    const std::shared_ptr<CAutomat> automat = frame->Automat();
    if (Family() == device_state::FamilyQen && automat) {
        // The reload's end comes back through the main frame; one that cannot start ends here.
        const int result = automat->GetAllPages(platform::WindowHandle::None);
        // A result of 0 means the reload has started, and its end comes back through the main
        // frame.
        if (result == 0)
            return;
        Log(false, 0, 1, "StopParamChange", __LINE__,
            QStringLiteral("The pages could not be read again (%1).").arg(result));
    }
    // Other families, or a Qen reload that could not start, reach OnAllPagesRead through this
    // posted message.
    platform::postMessage(handle(), WM_ALLPGLNG, 0, 0);
}

// On Qen families, releases navigation and the wait text. In first-init mode only the tree, the
// Add button and the sliders come back. Save stays off until a new change is made.
platform::LResult CPageChangeParameter::OnAllPagesRead()
{
    const int family = Family();
    if (family == device_state::FamilyQen || family == device_state::FamilyQen78) {
        if (IParamPageFrame *frame = Frame()) {
            frame->LockNavigation(false, PageIndex);
            frame->ShowWait(QString(), false);
        }
        if (HasFirstInit()) {
            for (QWidget *control : std::initializer_list<QWidget *>{m_pTree, m_pAdd})
                control->setEnabled(true);
            EnableSliderGroup(true);
        } else {
            EnableControls(true);
        }
        m_pSave->setEnabled(false);
    }
    SelectRow(0);
    return 0;
}

platform::LResult CPageChangeParameter::OnError(platform::WParam code, platform::LParam key)
{
    // Taken before anything is reset, to tell a failed read from a failed save.
    const bool saving = m_nPendingCount > 0 || m_bInFlight;
    m_bReading = false;
    m_pTree->ClearSelection();
    EnableRemoveAll(true);
    EnableRemove(true);
    ResetSavingCells();
    IParamPageFrame *frame = Frame();
    if (!frame) {
        // Even without a frame, the failed write is still counted down.
        StopParamChange();
        return 0;
    }
    // A read that failed ends the reading; only a write has more to undo.
    if (!saving) {
        Log(false, 0, 1, "OnError", __LINE__, QStringLiteral("Reading ended by error %1.").arg(code));
        return 0;
    }
    // On Vut devices, codes 201 and 204 end here, with navigation still locked and the count
    // unchanged.
    if (Family() == device_state::FamilyVut && (code == 201 || code == 204))
        return 0;
    frame->LockNavigation(false, PageIndex);
    QString parameter;
    const std::shared_ptr<CAutomat> automat = frame->Automat();
    if (automat && key != 0) {
        int nParNr = 0;
        int nIx = 0;
        // The error key is split into a parameter number and an index, so that the failing row can
        // be marked red.
        automat->SplitParamKey(static_cast<unsigned>(key), nParNr, nIx);
        const int row = FindListRow(nParNr, nIx, m_pList);
        if (row >= 0)
            SetCellState(row, ColumnRequested, Failed);
        parameter = GetParamText(static_cast<unsigned>(nParNr), nIx, true, true, true, true);
    }
    m_bInFlight = false;
    EnableControls(true);
    QString text = QStringLiteral("The writing was not successful! Error:%1").arg(code);
    if (!parameter.isEmpty())
        text += QStringLiteral("\n\n") + parameter;
    Log(true, 0, 1, "OnError", __LINE__, text);
    StopParamChange();
    return 0;
}

// Puts all Saving rows back to ChangedBefore, then marks as Failed only the rows whose number and
// index match exactly; -1 is not treated as "any" here.
void CPageChangeParameter::MarkParamFailed(int nParNr, int nIx)
{
    ResetSavingCells();
    for (int row = 0; row < m_pList->rowCount(); ++row) {
        const tTreeItemData *record = GetParamInfo(row, m_pList);
        if (record && record->nParNr == nParNr && record->nParIdx == nIx)
            SetCellState(row, ColumnRequested, Failed);
    }
}

// Clears the queue, the count and the in-flight flag, and stops all three timers.
void CPageChangeParameter::ResetPendingWrites()
{
    m_aPending.clear();
    m_nPendingCount = 0;
    m_bInFlight = false;
    // Nothing is outstanding any more: no time-out or retry may end a save that is over.
    for (const std::uintptr_t timer : {TimerWrite, TimerRetry, TimerWarm})
        platform::killWindowTimer(handle(), timer);
}

void CPageChangeParameter::OnTimer(std::uintptr_t id)
{
    IParamPageFrame *frame = Frame();
    switch (id) {
    // The retry timer stays armed while the link is busy, and WriteNextParam arms it again in that
    // case.
    case TimerRetry:
        if (frame && !frame->IsLinkActivity())
            platform::killWindowTimer(handle(), TimerRetry);
        WriteNextParam();
        break;
    // A write time-out abandons every remaining write. The rows keep their current states, and the
    // controls and Save come back.
    case TimerWrite:
        platform::killWindowTimer(handle(), TimerWrite);
        if (frame)
            frame->ShowWait(QString(), false);
        Log(true, 0, 1, "OnTimer", __LINE__, QStringLiteral("Error2010: The writing was not successful!"));
        m_aPending.clear();
        m_nPendingCount = 0;
        m_bInFlight = false;
        if (frame)
            frame->LockNavigation(false, 0);
        EnableControls(true);
        EnableSave();
        break;
    case TimerWarm:
        platform::killWindowTimer(handle(), TimerWarm);
        // After the Warm pause, the first queued value is sent with the Warm flag. If it cannot be
        // handed over, the page is shown again.
        if (!m_aPending.empty() && !SendFirstPending(true))
            WriteNotHandedOver();
        break;
    default:
        break;
    }
}
