// Driving the burner from point to point, and driving changed values in small parts.
#include "pages/coupling/page_coupling.h"

#include "device/automat.h"
#include "device/param_data.h"
#include "device/param_info.h"
#include "device/vut/automat_status.h"
#include "foundation/translation.h"
#include "foundation/window_messages.h"
#include "pages/coupling/coupling_texts.h"
#include "ui/butt.h"
#include "ui/list_ctrl_cb.h"
#include "ui/slider.h"

#include <QApplication>

#include <cmath>
#include <utility>

using namespace coupling_text;
using namespace coupling;
using S = CAutomatStatus;

namespace {

// Fill colour for the row a drive or a drive in parts is heading to. The row is repainted with
// kColorReached on arrival, or with kNoColor when the drive ends without arriving.
constexpr int kColorDriven = 0xC8C8FF;
constexpr int kColorReached = 0xFFB4B4;
// Passed to PaintRow where a row's drive marking is taken away.
constexpr int kNoColor = -1;
// The only two negative targets DriveToPoint accepts besides row indexes. Any other negative
// target is refused before anything is sent.
constexpr int kPointOff = -1;
constexpr int kPointZero = -2;
// A chart position counts as the point within this.
constexpr double kReachedTolerance = 0.05;

} // namespace

// Rows outside the list are ignored, so callers may pass m_nDrivenRow while it still holds -1.
void CPageCoupling::PaintRow(int row, int colorRef)
{
    if (row >= 0 && row < m_pList->rowCount())
        m_pList->SetRowColor(row, colorRef);
}

// Without an automat, for an out-of-range row, or for a row the automat reports as not drivable,
// the answer is false. In stages mode every other row is drivable. In modulating mode the row and
// every row below it must be set: with points 0, 1 and 3 set but point 2 unset, row 3 is not
// drivable.
bool CPageCoupling::IsRowDrivable(int row)
{
    const std::shared_ptr<CAutomat> automat = Automat();
    if (!automat || row < 0 || row >= m_pList->rowCount() || automat->GetCouplNoDrive(row))
        return false;
    if (m_bStages)
        return true;
    for (int r = 0; r <= row; ++r)
        if (!IsPointSet(r))
            return false;
    return true;
}

// The target is checked through IsRowDrivable first. In stages mode the loop condition is false
// from the start, so only the target counts. In modulating mode the rows between both ends are
// checked, with the lower end clamped at 0. For example, from 5 to 2 checks rows 2 to 5, and from
// -1 to 3 checks rows 0 to 3.
bool CPageCoupling::IsWayDrivable(int from, int to)
{
    if (!IsRowDrivable(to))
        return false;
    // A modulating curve is walked point by point: every point on the way must be complete.
    for (int row = std::max(std::min(from, to), 0); !m_bStages && row <= std::max(from, to); ++row)
        if (!IsPointSet(row))
            return false;
    return true;
}

// The automat reports a fractional chart position, which is rounded to the nearest row: 2.6 gives
// 3, and 2.4 gives 2. Without an automat the result is -1.
int CPageCoupling::BurnerPoint()
{
    const std::shared_ptr<CAutomat> automat = Automat();
    return automat ? static_cast<int>(std::lround(automat->GetCurrentPoint())) : -1;
}

// Every condition must hold: burner on, phase 60, no drive and no drive in parts running, and the
// current fuel equal to the fuel the curve belongs to.
bool CPageCoupling::MayDrive()
{
    return m_bBurnerOn && Phase() == 60 && m_nDriving == 0 && !m_bInParts && CurrentFuel() == m_nCurveFuel;
}

// The drive controls are enabled only for a selected row that is set and drivable, and only while
// MayDrive holds.
void CPageCoupling::SetDriveOnClick()
{
    const int row = SelectedRow();
    EnableDriveControls(row >= 0 && IsPointSet(row) && IsRowDrivable(row) && MayDrive());
}

// Nothing happens offline. Each set row loses its reached mark in m_Path and gets state 2 in
// column 0.
void CPageCoupling::MarkSetPointsUndriven()
{
    if (!IsOnline())
        return;
    for (int row = 0; row < m_pList->rowCount(); ++row) {
        if (!IsPointSet(row))
            continue;
        m_Path.SetReached(row, false);
        SetCellState(row, 0, 2);
    }
}

// Nothing happens while any row holds an unsaved change. The next unset point and the row it
// starts from are chosen, and the curves are then requested from the unit with a mode.
void CPageCoupling::SetNextPoint()
{
    if (FindChangedRow() >= 0)
        return;
    const std::shared_ptr<CAutomat> automat = Automat();
    if (!automat)
        return;
    Log(false, 0, 3, "SetNextPoint", __LINE__, QStringLiteral("SetNextPoint"));
    ShowBusy(TranslateText(TextLoadingPoint));
    int from = -1;
    int to = -1;
    int mode = 1;
    // In stages mode a table of (point, source row, mode) entries is walked in order, and the
    // first unset point that exists in the list wins. For curve kind 2 only point 3, taken from
    // point 2, follows the first three entries. Otherwise points 5, 7, 3 and 6 follow.
    if (m_bStages) {
        const int kind = StatusValue(CurrentFuel() == 1 ? S::CurveTypeFuel1 : S::CurveTypeFuel0);
        std::vector<std::array<int, 3>> order = {{1, 0, 101}, {2, 1, 102}, {4, 2, 104}};
        if (kind == 2)
            order.push_back({3, 2, 103});
        else
            order.insert(order.end(), {{5, 4, 105}, {7, 5, 107}, {3, 2, 103}, {6, 5, 106}});
        for (const auto &[point, source, m] : order) {
            if (point < m_pList->rowCount() && !IsPointSet(point)) {
                to = point;
                from = source;
                mode = m;
                break;
            }
        }
    } else if (m_nPointCount - 1 > 3) {
        for (int row = 2; row < m_nPointCount - 1; ++row) {
            if (!IsPointSet(row)) {
                to = row;
                from = row - 1;
                break;
            }
        }
    }
    // Every candidate point is already set: the busy indication shown above is taken away, and
    // nothing is requested.
    if (to < 0) {
        HideBusy();
        return;
    }
    CopyRowP0ToP1(from, to);
    automat->GetCouplCurves(handle(), WM_COUPLP2007, mode);
    // If the request left no changed row, the target cell is marked with state 2 in the edit
    // column, or in column 1 when no edit column is set, and saving is enabled.
    if (FindChangedRow() < 0) {
        const int column = m_nEditColumn > 0 ? m_nEditColumn : 1;
        SetCellState(to, column, 2);
        EnableSaveControls(true);
    }
}

// ---- the drive button and the walk --------------------------------------------------------------

void CPageCoupling::OnBnClickedBtnMDrive()
{
    // The conditions are checked here in a fixed order, so the first that fails decides the
    // message shown.
    const char *method = "OnBnClickedBtnMDrive";
    if (IsLocked())
        return;
    // The button may have been enabled under other conditions: the drive checks them itself.
    const int row = SelectedRow();
    const int changed = FindChangedRow();
    // In modulating mode a changed row that is the row the burner stands at is driven in parts
    // instead of whole. This case needs no selected row and no way check.
    const bool inParts = changed >= 0 && changed == BurnerPoint() && !m_bStages;
    if (m_nDriving != 0 || m_bInParts) {
        Log(false, 0, 1, method, __LINE__, QStringLiteral("OnBnClickedBtnMDrive: a drive runs already."));
        return;
    }
    // Holds the text id of the first failed condition, with 0 meaning none failed. The phase and
    // burner check comes first, then the fuel, then the way from the burner's point to the
    // selected row.
    unsigned refused = 0;
    if (!m_bBurnerOn || Phase() != 60)
        refused = TextNotInPhase60;
    else if (CurrentFuel() != m_nCurveFuel)
        refused = TextFuelChanged;
    else if (!inParts && (row < 0 || !IsWayDrivable(BurnerPoint(), row)))
        refused = TextEmptyPoint;
    if (refused != 0) {
        Log(true, 0, 1, method, __LINE__, TranslateText(refused));
        SetMaskOnClick(true);
        return;
    }
    // The step counter and its complement are set as a pair, because OnDrivingInParts rejects any
    // message whose step does not equal the complement of m_nDIPStepInv. The message carries the
    // changed row in wParam and action 0 in lParam. That action makes OnCouplButton only call
    // SetMaskOnClick(true) at the end.
    if (inParts) {
        m_nDIPStep = 0;
        m_nDIPStepInv = ~0;
        m_bPartsFromDrive = true;
        platform::postMessage(handle(), WM_DRIVINGINPARTS, static_cast<platform::WParam>(changed), 0);
        return;
    }
    // All controls and the page navigation are locked, and the row is marked, before the point is
    // written. Each of these is undone on the failing branch below, in EndDrive, or when the drive
    // ends.
    EnableCalcControls(false);
    EnableSaveControls(false);
    EnableSliderControls(false);
    m_pDrive->setEnabled(false);
    DisableCtrlsAtWork(true, false);
    m_frame.LockNavigation(true, PageIndex);
    m_nDrivenRow = row;
    PaintRow(row, kColorDriven);
    // SaveToRamRow returning 0 means nothing had to be written. OnPointSetRam is then called at
    // once with lParam 1, its marker for that case. Returning 1 means the write went out, and its
    // answer is expected later as WM_POINTSETRAM. Any other result means the write could not
    // start, and the locks and the row marking are undone.
    switch (SaveToRamRow(WM_POINTSETRAM)) {
    case 0: {
        platform::Message direct;
        direct.id = WM_POINTSETRAM;
        direct.lParam = 1;
        OnPointSetRam(direct);
        return;
    }
    case 1:
        m_bBurnerOn = true;
        return;
    default:
        m_nDriving = 0;
        DisableCtrlsAtWork(false, false);
        PaintRow(row, kNoColor);
        m_nDrivenRow = -1;
        m_frame.LockNavigation(false, PageIndex);
        Log(false, 0, 0, method, __LINE__, QStringLiteral("OnBnClickedBtnMDrive: Error - SaveToRam failed!"));
        return;
    }
}

// Reached after the point was written to the unit's RAM, or directly from the drive button when
// nothing had to be written. Only once the unit holds the point does the burner drive to
// m_nDrivenRow.
platform::LResult CPageCoupling::OnPointSetRam(platform::Message &message)
{
    const char *method = "OnPointSetRam";
    // lParam 1: nothing had to be written.
    if (message.lParam != 1 && !message.payload.get<const CParamData>()) {
        // The unit did not take the point into its RAM: the burner is not driven to it.
        Log(true, 0, 0, method, __LINE__, TranslateText(TextWriteFailed));
        EndDrive(QString());
        return 0;
    }
    if (DriveToPoint(m_nDrivenRow)) {
        Log(false, 0, 2, method, __LINE__, QStringLiteral("drive-Sequence started ..."));
        return 0;
    }
    HideBusy();
    SelectCell(-1, -1);
    Log(true, 0, 0, method, __LINE__, TranslateText(TextDriveNotStarted));
    EndDrive(QString());
    return 0;
}

// Starts a walk to target: a row index, or one of kPointOff and kPointZero. A false result means
// nothing was sent.
bool CPageCoupling::DriveToPoint(int target)
{
    const std::shared_ptr<CAutomat> automat = Automat();
    if (!automat)
        return false;
    // Where the burner would go is decided before anything is sent.
    const int last = automat->GetLastCouplingPoint();
    // A row target may not lie beyond the last coupling point or the list's end. For example, with
    // last point 8 and ten rows, target 9 is refused.
    if ((target >= 0 && (target > last || target >= m_pList->rowCount()))
        || (target < 0 && target != kPointOff && target != kPointZero)) {
        Log(true, 0, 0, "DriveToPoint", __LINE__,
            TranslateText(TextTargetRefused) + QStringLiteral(" (%1, 0..%2)").arg(target).arg(last));
        return false;
    }
    // Unlike BurnerPoint, the position is truncated here: 2.6 gives 2.
    const int current = static_cast<int>(automat->GetCurrentPoint());
    if (target >= 0 && !IsWayDrivable(current, target)) {
        Log(true, 0, 0, "DriveToPoint", __LINE__,
            TranslateText(TextEmptyPoint) + QStringLiteral(" (%1 -> %2)").arg(current).arg(target));
        return false;
    }
    // When a drive is already running, only the path is restarted toward the new target. The
    // running drive carries on, and its next arrival in OnDriveProgress continues along the new
    // path.
    if (m_nDriving != 0) {
        m_Path.Begin(current, target, m_bStages);
        return true;
    }
    m_Path.Begin(current, target, m_bStages);
    // Negative targets are driven to in one go, without walking through the rows.
    if (target < 0)
        return StartDriving(target);
    // A negative result from NextPoint refuses the walk. The callback given to it clears column 0
    // state of the points it is called for.
    const int next = m_Path.NextPoint(m_nStatusCurveSetting, [this](int point) { RemoveCellState(point, 0); });
    if (next < 0) {
        Log(true, 0, 0, "DriveToPoint", __LINE__, TranslateText(TextInverse));
        m_nDriving = 0;
        SetMaskOnClick(false);
        return false;
    }
    // m_nDriving is 1 while a drive has started but no progress has arrived yet, 2 once progress
    // has arrived, and 0 when no drive runs.
    m_nDriving = 1;
    if (!StartDriving(m_Path.Current())) {
        m_nDriving = 0;
        return false;
    }
    return true;
}

// The point is sent together with its bitwise complement, and answers come back as
// WM_DRIVEPROGRESS and WM_DRIVEEND. Any nonzero result from the automat is a refusal.
// m_bLoadCommanded is set only when the command went out.
bool CPageCoupling::StartDriving(int point)
{
    const std::shared_ptr<CAutomat> automat = Automat();
    Log(false, 0, 2, "StartDriving", __LINE__, QStringLiteral("Driving to point %1 ...").arg(point));
    if (!automat || automat->DriveToPoint(handle(), WM_DRIVEEND, point, ~point, WM_DRIVEPROGRESS) != 0)
        return false;
    m_bLoadCommanded = true;
    return true;
}

platform::LResult CPageCoupling::OnDriveProgress(platform::WParam load, platform::LParam code)
{
    const char *method = "OnDriveProgress";
    Log(false, 0, 3, method, __LINE__, QStringLiteral("OnDriveProgress: nLParam=%1, nWParam=%2").arg(code).arg(load));
    const std::shared_ptr<CAutomat> automat = Automat();
    if (!automat)
        return 0;
    // Progress arrives as a load, which is turned into a chart position. In modulating mode the
    // load is first divided by ten to the resolution of the parameter referenced by 29, and the
    // result is truncated. For example, resolution 1 and load 455 give 45. When that parameter or
    // its info is not available, the resolution is 0.
    double position = 0;
    if (m_bStages) {
        position = automat->GetPointFromLoad(static_cast<int>(load));
    } else {
        CParamInfo info;
        const int number = automat->GetParaNrRef(29);
        const int resolution = number > 0 && automat->GetParamInfo(number, &info, 0) ? info.cResolution : 0;
        position = automat->GetPointFromLoad(static_cast<int>(load / std::pow(10.0, resolution)));
    }
    // The cursor follows the reported load even after the page has ended the drive.
    PlaceCursor(position);
    if (m_nDriving == 0)
        return 0; // a drive the page has already ended
    // The first progress of a drive clears the selection and the mask, once.
    if (m_nDriving == 1) {
        SelectCell(-1, -1);
        SetMaskOnClick(false);
    }
    m_nDriving = 2;
    // Only code 1 reports that the unit considers the point reached. Any other code is progress
    // alone.
    if (code != 1)
        return 0;
    // A drive ended by the unit's watchdog also says "done": only the point's own load counts
    // as arrival; the end message tells what happened.
    const double expected = m_Path.Target() < 0 ? 0.0 : m_Path.Current();
    if (std::fabs(position - expected) > kReachedTolerance && !(m_Path.Target() < 0 && load == 0)) {
        Log(false, 0, 1, method, __LINE__,
            QStringLiteral("OnDriveProgress: load %1 is not the load of point %2: not arrived.").arg(load).arg(m_Path.Current()));
        return 0;
    }
    // A drive to a negative target always finishes here. Otherwise NextPoint says whether to go
    // on: 1 drives the next point on the path, a negative value refuses, and any other value ends
    // the walk.
    const int next = m_Path.Target() < 0 ? 0 : m_Path.NextPoint(m_nStatusCurveSetting, [this](int point) {
        RemoveCellState(point, 0);
    });
    if (next < 0) {
        Log(true, 0, 0, method, __LINE__, TranslateText(TextInverse));
        EndDrive(QString());
        return 0;
    }
    if (next == 1) {
        if (!StartDriving(m_Path.Current())) {
            Log(true, 0, 0, method, __LINE__, TranslateText(TextDriveNotStarted));
            EndDrive(QString());
        }
        return 0;
    }
    Log(false, 0, 3, method, __LINE__, QStringLiteral("OnDriveProgress: Done"));
    Log(false, 0, 3, method, __LINE__, QStringLiteral("OnDriveProgress done."));
    m_nDriving = 0;
    PaintRow(m_nDrivenRow, kColorReached);
    // In load limit mode the walk ends here, and the driven point is not read back.
    if (m_bLoadLimitMode) {
        DisableCtrlsAtWork(false, false);
        EnableLoadLimitControls(false);
        return 0;
    }
    // OnReadDrivenPoint is called directly, so the usual end-of-drive handling still runs.
    if (m_Path.Target() < 0) {
        // Driven away from the curve: there is no point to read back.
        OnReadDrivenPoint();
        return 0;
    }
    const int point = m_Path.Current();
    // A result of 0 means the unit's answer will come as WM_READDRIVENPOINT. A result of 1 means
    // the answer is already at hand, so the message is posted at once. Any other result is a
    // failure, and the page is unlocked here.
    const int started = automat->GetCouplPoint(handle(), WM_READDRIVENPOINT, point, ~point, true, true);
    if (started == 0)
        m_Trace.AppendByte('B');
    else if (started == 1)
        platform::postMessage(handle(), WM_READDRIVENPOINT, 0, 0);
    else {
        Log(true, 0, 0, method, __LINE__, TranslateText(TextReadPointFailed));
        DisableCtrlsAtWork(false, false);
        m_frame.LockNavigation(false, PageIndex);
    }
    return 0;
}

// Code 0, or an end message when no drive runs, is ignored. A normal arrival has already set
// m_nDriving to 0 before the unit's end message comes.
platform::LResult CPageCoupling::OnDriveEnd(platform::LParam code)
{
    Log(false, 0, 3, "OnDriveEnd", __LINE__, QStringLiteral("OnDriveEnd: code=%1, driving=%2").arg(code).arg(m_nDriving));
    if (code == 0 || m_nDriving == 0)
        return 0;
    // The unit ended the drive without arriving (stuck, or the link failed).
    EndDrive(TranslateText(TextDriveEnded));
    return 0;
}

// Shared teardown after a failed or broken-off drive: the driven row loses its colour, and every
// lock is lifted. The text is logged only when it is not empty.
void CPageCoupling::EndDrive(const QString &text)
{
    m_nDriving = 0;
    PaintRow(m_nDrivenRow, kNoColor);
    m_nDrivenRow = -1;
    HideBusy();
    DisableCtrlsAtWork(false, false);
    m_frame.LockNavigation(false, PageIndex);
    SetControlsStatus(-1);
    EnableBurnerOnControls(true);
    SetMaskOnClick(false);
    if (!text.isEmpty())
        Log(true, 0, 1, "EndDrive", __LINE__, text);
}

// Runs after a drive has ended and its point has been read back, or directly after a drive to a
// negative target.
platform::LResult CPageCoupling::OnReadDrivenPoint()
{
    const char *method = "OnReadDrivenPoint";
    DisableCtrlsAtWork(false, false);
    m_frame.LockNavigation(false, PageIndex);
    const int changed = FindChangedRow();
    if (changed >= 0)
        EnableSaveControls(true);
    SetCurveNewVal();
    SelectCell(-1, -1);
    m_nDriving = 0;
    // A pending automatic save turns the curve state into StateAllDriven once, and the flag is
    // then cleared.
    if (m_bSavePendingAuto) {
        m_bSavePendingAuto = false;
        ConvertCurvStatus(StateAllDriven);
    }
    // IsPointSet(-1) gives allSet, and m_Path tells whether each of the m_nPointCount points was
    // reached.
    const bool allSet = IsPointSet(-1);
    const bool allDriven = m_Path.EveryReached(m_nPointCount);
    Log(false, 0, 3, method, __LINE__,
        QStringLiteral("OnReadDrivenPoint: bAllPointsSet=%1, bAllPoinsDriven=%2, nUnsavedPoint=%3, m_nStatusCurveSetting=%4")
            .arg(allSet)
            .arg(allDriven)
            .arg(changed)
            .arg(m_nStatusCurveSetting));
    // Only a state in which every point was seen reached in phase 60, or one the page set itself,
    // hands the curve on: the running state says nothing of where the burner stands.
    if (CurveStatus() == 2 && (m_nStatusCurveSetting == StateBeforeStop || m_nStatusCurveSetting == StateAllDriven)) {
        // The curve state moves to 5 only with every point set, every point reached and no unsaved
        // row. m_bLoading stays true while the request is out, and is reset if the request cannot
        // be sent.
        if (allSet && allDriven && changed < 0) {
            Log(false, 0, 3, method, __LINE__, QStringLiteral("All Points are OK. Status can change."));
            m_bLoading = true;
            if (!ChangeCurveStatus(WM_STATCHANGED5, 5)) {
                m_bLoading = false;
                Log(true, 0, 0, method, __LINE__, TranslateText(TextStatusUpdateFailed));
            } else {
                Log(false, 0, 2, method, __LINE__, TranslateText(TextLastPointOk));
            }
        } else {
            Log(false, 0, 3, method, __LINE__, QStringLiteral("Points are NOK. Status can not change."));
            Log(false, 0, 1, method, __LINE__, TranslateText(TextNotAllPointsSet));
        }
    }
    HideBusy();
    EnableBurnerOnControls(true);
    return 0;
}

// The drive state is cleared, the driven row loses its colour, and the burner controls are enabled
// again.
platform::LResult CPageCoupling::OnCouplError()
{
    m_nDriving = 0;
    PaintRow(m_nDrivenRow, kNoColor);
    EnableProgramStop(false, 14);
    SetControlsStatus(-1);
    EnableBurnerOnControls(true);
    HideBusy();
    return 0;
}

// ---- driving in parts ---------------------------------------------------------------------------

bool CPageCoupling::PartsLimitsUsable(QString &refused)
{
    // Without a status, false is returned and refused stays as it was. Only channels that have a
    // column are checked, and the first one with a minimum not below its maximum is named in
    // refused.
    CAutomatStatus *status = Status();
    if (!status)
        return false;
    for (int channel = 0; channel < 3; ++channel) {
        if (ColumnOfChannel(channel) < 0)
            continue;
        // A broken pair answers the empty range.
        if (status->ChannelMin(channel) >= status->ChannelMax(channel)) {
            refused = ChannelCaption(channel);
            return false;
        }
    }
    return true;
}

int CPageCoupling::PartsRefused(int step, int channel)
{
    // Tears down a drive in parts refused at step, without posting WM_ERROR. The result is -step,
    // and m_nDIPStep keeps its value.
    const QString name = ChannelCaption(channel);
    m_asPartsTrace << QStringLiteral("refused: %1 has no step").arg(name);
    Log(true, 0, 0, "OnDrivingInParts", __LINE__, TranslateText(TextPartsRefused) + QStringLiteral(" (") + name + u')');
    m_bInParts = false;
    PaintRow(m_nPartsRow, kNoColor);
    HideBusy();
    DisableCtrlsAtWork(false, false);
    m_frame.LockNavigation(false, PageIndex);
    SetMaskOnClick(true);
    return -step;
}

int CPageCoupling::PartsStepFailed(int step, const QString &text)
{
    // Stops the drive in parts and posts WM_ERROR. Unlike PartsRefused it leaves the row colour
    // and the locks as they are. The result is -step.
    Log(true, 0, 0, "OnDrivingInParts", __LINE__, text);
    m_asPartsTrace << QStringLiteral("step %1 failed: %2").arg(step).arg(text);
    m_bInParts = false;
    platform::postMessage(handle(), WM_ERROR, 0, 0);
    return -step;
}

platform::LResult CPageCoupling::OnDrivingInParts(platform::Message &message)
{
    const char *method = "OnDrivingInParts";
    // m_nDIPStep and m_nDIPStepInv must always be bitwise complements. A mismatch stops everything
    // with -99.
    if (m_nDIPStep != ~m_nDIPStepInv) {
        Log(true, 0, 0, method, __LINE__, TranslateText(TextInverse));
        m_bInParts = false;
        platform::postMessage(handle(), WM_ERROR, 0, 0);
        return -99;
    }
    const std::shared_ptr<CAutomat> automat = Automat();
    if (!automat)
        return 0;
    const int step = m_nDIPStep;
    // A negative step is set only after step 13. A late answer that arrives then restores the row
    // when m_bRestoreAfterPart was set, and clears the flag. When that save does not return 1,
    // OnCouplDone is called directly.
    if (step < 0) {
        // The answer of a part that a stopped drive had sent.
        if (std::exchange(m_bRestoreAfterPart, false) && SaveToRamRow(WM_COUPLDONE) != 1)
            OnCouplDone();
        return 0;
    }
    // advance changes the step and its complement together. next also posts a message so the new
    // step runs at once. readParam requests a parameter whose answer will arrive as step to, and
    // it fails the current step if the request cannot be sent.
    const auto advance = [this](int to) {
        m_nDIPStep = to;
        m_nDIPStepInv = ~to;
    };
    const auto next = [&](int to) {
        advance(to);
        platform::postMessage(handle(), WM_DRIVINGINPARTS, 0, 0);
    };
    const auto readParam = [&](int number, int index, int to) {
        advance(to);
        if (!automat->GetParamValue(handle(), WM_DRIVINGINPARTS, number, ~number, index, ~index))
            return PartsStepFailed(step, TranslateText(TextReadCommonFailed));
        return 0;
    };
    m_asPartsTrace << QStringLiteral("step %1").arg(step);
    switch (step) {
    // Step 0 takes the row from wParam and the action from lParam. It then locks the page, checks
    // the channel ranges and requests the row's point.
    case 0: {
        m_nPartsAction = static_cast<int>(message.lParam);
        m_nPartsRow = static_cast<int>(message.wParam);
        m_asPartsTrace.clear();
        m_asPartsTrace << QStringLiteral("step 0: row %1, action %2").arg(m_nPartsRow).arg(m_nPartsAction);
        m_bInParts = true;
        EnableCalcControls(false);
        EnableSaveControls(false);
        EnableSliderControls(false);
        m_pDrive->setEnabled(false);
        DisableCtrlsAtWork(true, false);
        m_frame.LockNavigation(true, PageIndex);
        QString channel;
        if (!PartsLimitsUsable(channel)) {
            // A channel without a range gives no sound step: nothing moves.
            Log(true, 0, 0, method, __LINE__, TranslateText(TextPartsRefused) + QStringLiteral(" (") + channel + u')');
            m_asPartsTrace << QStringLiteral("refused: %1").arg(channel);
            m_bInParts = false;
            DisableCtrlsAtWork(false, false);
            m_frame.LockNavigation(false, PageIndex);
            SetMaskOnClick(true);
            return -step;
        }
        m_nDrivenRow = m_nPartsRow;
        PaintRow(m_nPartsRow, kColorDriven);
        ShowBusy(TranslateText(TextLoadingPoint));
        advance(1);
        // The step is already 1, so the unit's answer is handled as step 1. A result of 1 means
        // the answer is at hand, so the message is posted at once. A result of 0 waits for the
        // answer, and a negative result fails the drive.
        const int started = automat->GetCouplPoint(handle(), WM_DRIVINGINPARTS, m_nPartsRow, ~m_nPartsRow, true, true);
        if (started < 0)
            return PartsStepFailed(step, TranslateText(TextReadPointFailed));
        if (started == 1)
            platform::postMessage(handle(), WM_DRIVINGINPARTS, 0, 0);
        return 0;
    }
    // Each channel is reset. A raw value up to 10008 is divided by ten, and any larger value is
    // taken as 0. For example, raw 455 gives 45.5, and 10009 gives 0.0.
    case 1: {
        ShowBusy(TranslateText(TextReadingPoint));
        std::int32_t fuel = 0, air = 0, vsd = 0;
        if (automat->ReadCouplPoint(static_cast<short>(m_nPartsRow), fuel, air, vsd) < 0)
            return PartsStepFailed(step, TranslateText(TextCannotReadPoint));
        const std::array<std::int32_t, 3> read = {fuel, air, vsd};
        for (int channel = 0; channel < 3; ++channel) {
            tPartsChannel &c = m_aParts[static_cast<std::size_t>(channel)];
            c = tPartsChannel{};
            c.present = ColumnOfChannel(channel) > 0;
            const std::int32_t raw = read[static_cast<std::size_t>(channel)];
            c.current = raw <= 10008 ? raw / 10.0 : 0.0;
        }
        next(2);
        return 0;
    }
    // The fuel speed is read only when the fuel channel is present and no value is cached yet. The
    // answer comes as step 3, and when nothing is read step 3 runs directly.
    case 2:
        ShowBusy(TranslateText(TextReadingFuelSpeed));
        if (m_aParts[S::ChannelFuel].present && m_nP521_0 == -1)
            return readParam(ParamNumber(63, 521), 0, 3);
        next(3);
        return 0;
    case 3:
    // Fuel handles step 3 and air handles step 5. A speed not yet cached is taken from the answer,
    // where a value below 1 becomes 5. When there is still no speed, 5 is used. The cached value
    // spares the read on later drives.
    case 5: {
        const bool fuel = step == 3;
        ShowBusy(TranslateText(fuel ? TextFuelStep : TextAirStep));
        int &speed = fuel ? m_nP521_0 : m_nP521_1;
        std::int32_t value = 0;
        if (speed == -1 && TakeValue(message, ParamNumber(63, 521), value))
            speed = value < 1 ? 5 : value;
        if (speed == -1)
            speed = 5;
        // When ActuatorStep gives no size, the channel's step is 0.
        const std::optional<double> size = ActuatorStep(speed);
        m_aParts[fuel ? S::ChannelFuel : S::ChannelAir].step = size.value_or(0);
        Log(false, 0, 3, method, __LINE__,
            QString::fromLatin1(fuel ? "OnDrivingInParts: nStepFuel=%1, Min=0, Max=90, m_nP521_1=%2"
                                     : "OnDrivingInParts: nStepAir=%1, Min=0, Max=90, m_nP521_1=%2")
                .arg(size.value_or(0), 0, 'f', 6)
                .arg(speed));
        next(fuel ? 4 : 6);
        return 0;
    }
    case 4:
        ShowBusy(TranslateText(TextReadingAirSpeed));
        if (m_aParts[S::ChannelAir].present && m_nP521_1 == -1)
            return readParam(ParamNumber(63, 521), 1, 5);
        next(5);
        return 0;
    // The VSD limit reads follow the same pattern. Steps 6 and 8 request parameters 522 and 523,
    // and steps 7 and 9 take the answers. Each is skipped when its value is cached or when no VSD
    // column is present.
    case 6:
        ShowBusy(TranslateText(TextReadingVsdMin));
        if (m_aParts[S::ChannelVSD].present && m_nP522 == -1)
            return readParam(ParamNumber(64, 522), 0, 7);
        next(7);
        return 0;
    case 7: {
        ShowBusy(TranslateText(TextLoadingVsdMin));
        std::int32_t value = 0;
        if (m_nP522 == -1 && m_aParts[S::ChannelVSD].present) {
            if (!TakeValue(message, ParamNumber(64, 522), value))
                return PartsStepFailed(step, TranslateText(TextReadCommonFailed));
            m_nP522 = value;
        }
        next(8);
        return 0;
    }
    case 8:
        ShowBusy(TranslateText(TextReadingVsdMax));
        if (m_aParts[S::ChannelVSD].present && m_nP523 == -1)
            return readParam(ParamNumber(65, 523), 0, 9);
        next(9);
        return 0;
    case 9: {
        ShowBusy(TranslateText(TextLoadingVsdMax));
        tPartsChannel &vsd = m_aParts[S::ChannelVSD];
        if (vsd.present) {
            std::int32_t value = 0;
            if (m_nP523 == -1) {
                if (!TakeValue(message, ParamNumber(65, 523), value))
                    return PartsStepFailed(step, TranslateText(TextReadCommonFailed));
                m_nP523 = value;
            }
            // VsdStep works from the cached values of 522 and 523.
            const std::optional<double> size = VsdStep(m_nP522, m_nP523);
            Log(false, 0, 3, method, __LINE__,
                QStringLiteral("OnDrivingInParts: nStepVSD=%1, max522_523=%2")
                    .arg(size.value_or(0), 0, 'f', 6)
                    .arg(std::max(m_nP522, m_nP523)));
            // The VSD would jump to its target in one part: the drive does not start.
            if (!size)
                return PartsRefused(step, S::ChannelVSD);
            vsd.step = *size;
        }
        next(10);
        return 0;
    }
    // Each channel is aimed at its cell in the row. A channel without a column is aimed at its own
    // current value. The first channel that Reachable rejects refuses the whole drive.
    case 10:
        ShowBusy(TranslateText(TextVsdStep));
        for (int channel = 0; channel < 3; ++channel) {
            tPartsChannel &c = m_aParts[static_cast<std::size_t>(channel)];
            const int column = ColumnOfChannel(channel);
            c.Aim(column > 0 ? CellNumber(m_nPartsRow, column) : c.current);
            m_asPartsTrace << QStringLiteral("channel %1: %2 -> %3").arg(channel).arg(c.current, 0, 'f', 1).arg(c.target, 0, 'f', 1);
            if (!c.Reachable())
                return PartsRefused(step, channel);
        }
        next(11);
        return 0;
    // Step 11 is entered from step 10 with nothing pending. After each write in step 12 it is
    // entered again with m_bPartsWritePending set, and the unit's answer must then carry a
    // CParamData.
    case 11: {
        if (m_bPartsWritePending) {
            // The answer of the part written before: the unit must have taken it.
            m_bPartsWritePending = false;
            if (!message.payload.get<const CParamData>())
                return PartsStepFailed(step, TranslateText(TextWriteFailed));
        }
        bool moving = false;
        for (const tPartsChannel &c : m_aParts)
            moving = moving || c.direction != 0;
        // When every channel's direction is 0, the drive in parts is finished.
        if (!moving) {
            next(13);
            return 0;
        }
        static constexpr const char *names[] = {"nFuel", "nAir", "nVSD"};
        for (int channel = 0; channel < 3; ++channel) {
            tPartsChannel &c = m_aParts[static_cast<std::size_t>(channel)];
            Log(false, 0, 4, method, __LINE__,
                QStringLiteral("OnDrivingInParts -Before CalcNewDriveValue: %1=%2").arg(QLatin1String(names[channel])).arg(c.current, 0, 'f', 6));
            // Move changes current by one part. The new value goes into the present channel's list
            // cell with one decimal.
            c.Move();
            Log(false, 0, 4, method, __LINE__,
                QStringLiteral("OnDrivingInParts -After CalcNewDriveValue: %1=%2").arg(QLatin1String(names[channel])).arg(c.current, 0, 'f', 6));
            const int column = ColumnOfChannel(channel);
            if (column > 0 && c.present)
                m_pList->SetItemText(m_nPartsRow, column, QString::asprintf("%.1f", c.current));
        }
        m_asPartsTrace << QStringLiteral("part: fuel %1, air %2, vsd %3")
                              .arg(m_aParts[S::ChannelFuel].current, 0, 'f', 1)
                              .arg(m_aParts[S::ChannelAir].current, 0, 'f', 1)
                              .arg(m_aParts[S::ChannelVSD].current, 0, 'f', 1);
        next(12);
        return 0;
    }
    // The step is set back to 11 before the write, so the unit's answer continues the loop. When
    // the write cannot start, the step is put back to 12 and the drive fails.
    case 12: {
        SetCurveNewVal();
        advance(11);
        // The next part goes out when the unit has taken this one.
        m_bPartsWritePending = true;
        if (SaveToRamRow(WM_DRIVINGINPARTS) != 1) {
            m_bPartsWritePending = false;
            advance(12);
            return PartsStepFailed(step, TranslateText(TextCannotUpdatePoint));
        }
        return 0;
    }
    // Step -1 makes any late answer take the negative branch above. The action from step 0 is then
    // carried out through WM_COUPLBUTTON.
    case 13:
        SetCurveNewVal();
        HideBusy();
        m_frame.LockNavigation(false, PageIndex);
        DisableCtrlsAtWork(false, false);
        PaintRow(m_nPartsRow, kColorReached);
        m_bInParts = false;
        m_asPartsTrace << QStringLiteral("done");
        advance(-1);
        platform::postMessage(handle(), WM_COUPLBUTTON, static_cast<platform::WParam>(m_nPartsAction), 0);
        return 0;
    default:
        return 0;
    }
}

// Action 0 sets the mask and action 1 saves the changed point. Action 2 sets m_bCancelAfterParts
// before OnBnClickedBtnMReset is called. Any other action is ignored.
platform::LResult CPageCoupling::OnCouplButton(platform::WParam action)
{
    switch (action) {
    case 0:
        SetMaskOnClick(true);
        return 0;
    case 1:
        SaveChangedPoint(true);
        return 0;
    case 2:
        m_bCancelAfterParts = true;
        OnBnClickedBtnMReset();
        return 0;
    default:
        return 0;
    }
}
