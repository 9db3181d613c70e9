// A trend run: the Start/Stop toggle with its bus probe, the unit's stream, each packet on the
// chart and in the record file, the record period's new files and unloads, and the stops.
#include "pages/monitoring/page_trending.h"

#include "device/automat.h"
#include "device/block_data.h"
#include "device/device_state.h"
#include "device/param_data.h"
#include "device/param_info.h"
#include "device/unload_passwords.h"
#include "foundation/ansi_text.h"
#include "foundation/configuration.h"
#include "foundation/log.h"
#include "foundation/message_box_style.h"
#include "foundation/translation.h"
#include "foundation/window_messages.h"
#include "link/error_handler.h"
#include "link/ping_hul.h"
#include "ui/edi.h"
#include "ui/frame_objects.h"
#include "ui/list_ctrl_cb.h"
#include "ui/main_window.h"
#include "ui/slider.h"
#include "ui/tree_ctrl_in.h"

#include <QCheckBox>
#include <QPushButton>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>

#include <chrono>

namespace {

// Text ids passed to TranslateText. kMaxStreamKeys is the most keys one stream start accepts.
// kDefaultRecordPeriodMs is 86400000 ms, one day, used when no configuration exists.
constexpr unsigned kCanNotExecute = 396;
constexpr unsigned kDiskSpace = 418;
constexpr unsigned kTriggerListEmpty = 405;
constexpr unsigned kFile = 433;
constexpr unsigned kOverwrite = 246;
constexpr unsigned kValueRequired = 65152;
constexpr unsigned kStartFailed = 65189;
constexpr unsigned kBackupMemory = 65160;
constexpr int kMaxStreamKeys = 9;
constexpr int kDefaultRecordPeriodMs = 86400000;
constexpr int kPingNode = 1;

// A single clock shared by every page through a function-local static. It is empty until SetClock
// assigns one.
CPageTrending::Clock &pageClock()
{
    static CPageTrending::Clock c;
    return c;
}

} // namespace

void CPageTrending::SetClock(Clock c)
{
    pageClock() = std::move(c);
}

// Uses the injected clock when one is set. Otherwise it returns wall-clock seconds with a
// millisecond fraction, so 1500 ms reads as 1.5.
double CPageTrending::Now()
{
    if (pageClock())
        return pageClock()();
    return static_cast<double>(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
}

QString CPageTrending::GetRecordPath()
{
    return m_pRecordName->text();
}

QString CPageTrending::GetProfilePath()
{
    return m_pProfileName->text();
}

QString CPageTrending::RecordFile()
{
    return GetRecordFilePath(1, PageTrending);
}

// RecordFile is not const, so this const accessor casts away constness to call it.
QString CPageTrending::RecordFilePath() const
{
    return const_cast<CPageTrending *>(this)->RecordFile();
}

// Empty paths and missing files are skipped. The result of the removal is not checked.
void CPageTrending::RemoveIfExists(const QString &path)
{
    if (!path.isEmpty() && QFileInfo::exists(path))
        QFile::remove(path);
}

// Builds the question from the file caption, the path and the overwrite text. Only a Yes answer
// returns true, and No is the default button.
bool CPageTrending::AskOverwrite(const QString &path) const
{
    const QString question = TranslateText(kFile) + u' ' + path + u' ' + TranslateText(kOverwrite);
    return Log(true, MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2, 1, "OnPingHul", __LINE__, question) == IDYES;
}

// Uses the configured period, or one day when the frame has no configuration.
int CPageTrending::RecordPeriodMs() const
{
    const CConfiguration *configuration = FrameConfiguration();
    return configuration ? configuration->GetMaxTrendRecordPeriod() : kDefaultRecordPeriodMs;
}

// The toggle state is read first. When starting, m_startPending stays set until the first packet
// or a refusal. Families other than FamilyQad start a fresh bus probe whose answer arrives as
// WM_PINGHUL. If the probe cannot start, the device state is reset and OnPingHul runs at once with
// status 0. FamilyQad goes straight on. Both starting and stopping end up in OnPingHul.
void CPageTrending::OnStartStop()
{
    m_running = m_pStart->isChecked();
    if (m_running) {
        m_startPending = true;
        UpdateControls();
    }
    if (Family() != device_state::FamilyQad) {
        delete m_pPing;
        m_pPing = new CPingHul;
        if (m_pPing->Start(m_frame.Broker(), kPingNode, handle(), WM_PINGHUL) < 0) {
            platform::sendMessage(MainWindowHandle(), WM_DEVICESTATE, 0, device_state::Reset);
            OnPingHul(0, 0);
        }
        return;
    }
    OnPingHul(0, 0);
}

// The probe is deleted whatever it reported, and its status goes to the main window except for
// FamilyQad. The toggle then decides the outcome: unchecked stops and closes the record, checked
// starts the run.
void CPageTrending::OnPingHul(int, int status)
{
    delete m_pPing;
    m_pPing = nullptr;
    if (Family() != device_state::FamilyQad)
        platform::sendMessage(MainWindowHandle(), WM_DEVICESTATE, static_cast<platform::WParam>(status),
                              device_state::SetStatus);
    if (!m_pStart->isChecked()) {
        StopRun(true);
        return;
    }
    StartRun();
}

// Recording needs a record name. An empty name is reported and the field gets focus.
bool CPageTrending::CheckFields()
{
    if (!m_pRecordName->text().isEmpty())
        return true;
    Log(true, 0, 1, "CheckFields", __LINE__, TranslateText(kValueRequired));
    m_pRecordName->setFocus();
    return false;
}

// The refuse lambda undoes a pending start and unchecks the toggle. The order matters: link
// activity blocks the start outright, and low disk only turns recording off. Overwrite is asked
// before anything is written, and the head is written before the stream starts, so a failed head
// aborts with no stream open.
void CPageTrending::StartRun()
{
    const auto refuse = [this] {
        m_startPending = false;
        m_pStart->setChecked(false);
        SetStartCaption();
        UpdateControls();
    };
    if (m_frame.IsLinkActivity()) {
        refuse();
        Log(true, 0, 1, "OnPingHul", __LINE__, TranslateText(kCanNotExecute));
        return;
    }
    const bool diskOk = m_frame.IsDiskSpaceOk();
    if (!diskOk) {
        m_pRecordToFile->setChecked(false);
        Log(true, 0, 1, "OnPingHul", __LINE__, TranslateText(kDiskSpace));
    }
    const bool record = m_pRecordToFile->isChecked();
    const QString recordPath = RecordFile();
    const QString unloadPath = GetUnloadFilePath(recordPath);
    if (record && QFileInfo::exists(recordPath) && !AskOverwrite(recordPath)) {
        refuse();
        m_pRecordName->setFocus();
        return;
    }
    const double now = Now();
    bool headWritten = false;
    if (record) {
        if (!CheckFields() || WriteTrHeadToFile(PageTrending, now) != 1) {
            refuse();
            return;
        }
        headWritten = true;
    }
    // The chart is reset and given a 30-second window starting now.
    ClearCurves();
    SetupChartForData(now);
    m_xStart = now;
    m_xEnd = now + 30;
    SetXSliderRange();
    ResetYSlider();

    // The stream starts only if the list has rows. If it fails, a head written just now is removed
    // together with its unload copy, and the trigger page's copy path is cleared.
    const bool started = m_pList->rowCount() > 0 && StartParamData();
    if (!started) {
        if (m_pTrigger)
            m_pTrigger->SetTrendCopyPath(QString());
        if (headWritten) {
            RemoveIfExists(recordPath);
            RemoveIfExists(unloadPath);
        }
        m_startPending = false;
    }
    if (m_pTrigger)
        m_pTrigger->ClearUnloadPending();
    // The trigger starts only with a running stream. Its checkbox is cleared when the disk is low,
    // there is no trigger page, or the trigger window answers 0.
    if (started && m_pTriggerOn->isChecked()) {
        if (!m_frame.IsDiskSpaceOk() || !m_pTrigger
            || platform::sendMessage(m_pTrigger->Window(), WM_STARTTRIGG, 0, 0) == 0)
            m_pTriggerOn->setChecked(false);
    }
    m_pStart->setChecked(started);
    UpdateControls();
    // m_recording is true only when the stream started and recording was chosen. Only then is the
    // record-period timer armed. Rotation restarts at the first file index.
    m_recording = started && record;
    if (started) {
        if (m_pTrigger)
            m_pTrigger->SetTrendCopyPath(unloadPath);
        OnFollow();
        platform::postMessage(MainWindowHandle(), WM_TRENDRUNS, 2, 0);
    }
    if (m_recording)
        m_timerSet = platform::setWindowTimer(handle(), TimerRecord, std::chrono::milliseconds(RecordPeriodMs()));
    SetStartCaption();
    m_rotateDue = false;
    m_fileIndex = 1;
}

// Keys are rebuilt from the list on each start and shared with the trigger page. Rows without a
// record are skipped. The start is refused when there are more than kMaxStreamKeys keys, when the
// trigger is on but has no rows or fails its range check, or when the user declines to overwrite
// the trigger record. A non-zero result from the frame is appended to the logged error.
bool CPageTrending::StartParamData()
{
    m_keys.clear();
    if (m_pTrigger)
        m_pTrigger->ClearKeys();
    const std::shared_ptr<CAutomat> automat = FrameAutomat();
    if (!automat)
        return false;
    for (int row = 0; row < m_pList->rowCount(); ++row) {
        const tTreeItemData *record = GetParamInfo(row, m_pList);
        if (!record)
            continue;
        const auto key = static_cast<std::uint32_t>(automat->GetParamKey(record->nParNr, record->nParIdx));
        m_keys.push_back(key);
        if (m_pTrigger)
            m_pTrigger->AddKey(key);
    }
    if (static_cast<int>(m_keys.size()) > kMaxStreamKeys) {
        Log(true, 0, 2, "StartParamData", __LINE__,
            TranslateString(QStringLiteral("You can add limited count of the items to list:")) + u' '
                + QString::number(MaxRows));
        return false;
    }
    if (m_pTriggerOn->isChecked()) {
        if (!m_pTrigger || m_pTrigger->RowCount() == 0) {
            Log(true, 0, 1, "StartParamData", __LINE__, TranslateText(kTriggerListEmpty));
            if (m_pTrigger)
                m_pTrigger->ShowDefinition();
            return false;
        }
        if (m_pTrigger->CheckOutOfRange() == 0) {
            Log(true, 0, 2, "StartParamData", __LINE__,
                TranslateString(QStringLiteral("You can add limited count of the items in trending and triggering together:"))
                    + QStringLiteral(" 7"));
            return false;
        }
        const QString triggerRecord = m_pTrigger->RecordFilePath();
        if (QFileInfo::exists(triggerRecord) && !AskOverwrite(triggerRecord)) {
            m_pTrigger->ShowDefinition();
            return false;
        }
    }
    const int result = m_frame.StartParamData(handle(), true, m_keys);
    if (result != 0) {
        Log(true, 0, 1, "StartParamData", __LINE__, TranslateText(kStartFailed) + QString::number(result));
        return false;
    }
    return true;
}

// lParam 1 marks a gap in the stream. The first packet after a start ends the pending state.
platform::LResult CPageTrending::OnParamData(platform::Message &message)
{
    const bool gap = message.lParam == 1;
    if (m_startPending) {
        m_startPending = false;
        UpdateControls();
    }
    const std::unique_ptr<std::vector<CParamData>> packet = message.payload.take<std::vector<CParamData>>();
    if (!packet)
        return 0;
    const double t = Now();
    OnFollow();
    const std::shared_ptr<CAutomat> automat = FrameAutomat();
    const bool vut = automat && automat->m_Ident.cAutomatType == device_state::AutomatCode(device_state::FamilyVut);
    std::map<std::uint32_t, std::int32_t> values;
    for (const CParamData &data : *packet) {
        CParamInfo info;
        m_frame.GetParamInfo(data.nParNr, &info, data.nParIdx);
        const std::int32_t value = CAutomat::DecodeValue(data.sValue, info.cType);
        double limited = value;
        // When vut is set and the type is 8, the value is not limited. Otherwise, with min 0 and
        // max 100, a value of 150 gives limited 100; the curve gets both 150 and 100, and the
        // record gets 100. GetMax is asked only when the value is not below min.
        if (!(vut && info.cType == 8)) {
            // A broken bound reads as the far end of the range and is reported by the descriptor.
            const int min = info.GetMin();
            if (value < min) {
                limited = min;
            } else {
                const int max = info.GetMax();
                if (value > max)
                    limited = max;
            }
        }
        // Record values are keyed by parameter key. A parameter repeated within one packet keeps
        // its last value.
        if (m_recording && automat)
            values[static_cast<std::uint32_t>(automat->GetParamKey(data.nParNr, data.nParIdx))]
                = static_cast<std::int32_t>(limited);
        tTreeItemData *record = nullptr;
        if (QTreeWidgetItem *item = m_pTree->GetParamValue(&record, &info, &data, false); item && record) {
            record->nValue = value;
            InsertItem(item, record);
        }
        SetCurveNewValForPar(data.nParNr, data.nParIdx, t, value, limited, gap, false);
    }
    // written starts at 1, so a run without recording counts as written. When a rotation is due,
    // the body write gets the current time instead of 0. The file rotates only after a good write,
    // and a failed rotation leaves m_rotateDue set so the next packet tries again.
    int written = 1;
    if (m_recording) {
        AddTriggParamData(t, std::move(values), 0, {});
        written = WriteTrBodyToFile(PageTrending, m_rotateDue ? Now() : 0, false, gap);
        ClearTriggParamData();
        if (written == 1 && m_rotateDue && RotateRecordFile())
            m_rotateDue = false;
    }
    // The x range end follows the newest packet, but the slider moves only while following.
    m_xEnd = t;
    if (m_pFollow->isChecked())
        SetXSliderRange();
    if (written != 1) {
        // What was written stays; the run ends so that nothing more is lost unnoticed.
        Log(true, 0, 0, "OnParamData", __LINE__,
            TranslateString(QStringLiteral("The record file could not be written. The trend is stopped: "))
                + RecordFile());
        // Unchecking and calling OnStartStop takes the normal stop path, which closes the record
        // and starts the unload.
        m_pStart->setChecked(false);
        OnStartStop();
    }
    return 0;
}

// When no rotation is due, a tick marks one due and starts an unload to the current record's
// unload path. While a rotation is still pending, ticks only re-arm the timer. The timer is
// re-armed on every tick with the current period.
void CPageTrending::OnRecordTimer()
{
    if (!m_rotateDue) {
        m_rotateDue = true;
        if (const std::shared_ptr<CAutomat> automat = FrameAutomat()) {
            // The run goes on meanwhile: this unload holds neither the frame nor the tabs.
            m_unloadRunning = true;
            m_unloadHoldsFrame = false;
            m_unloadPath = GetUnloadFilePath(RecordFile());
            automat->UnloadData(WideToAnsi(m_unloadPath), handle(), WM_PARAMVALUEINFO);
        }
    }
    m_timerSet = platform::setWindowTimer(handle(), TimerRecord, std::chrono::milliseconds(RecordPeriodMs()));
}

// The first rotation stores the base name, so suffixes never stack: base "run" gives "run_01" and
// then "run_02". If the new head fails, the old name comes back, but the index stays advanced.
bool CPageTrending::RotateRecordFile()
{
    const QString old = m_pRecordName->text();
    if (m_fileIndex == 1)
        m_rotateBase = old;
    const QString name = QString::asprintf("%s_%02d", m_rotateBase.toLocal8Bit().constData(), m_fileIndex);
    ++m_fileIndex;
    m_pRecordName->setText(name);
    if (WriteTrHeadToFile(PageTrending, Now()) == 1) {
        UpdateControls();
        return true;
    }
    m_pRecordName->setText(old);
    return false;
}

// finished 1 ends the unload, and it counts as written unless the result is UnloadFailed. Any
// other notice shows the wait text and unlocks navigation.
void CPageTrending::OnParamUnload(platform::WParam result, platform::LParam finished)
{
    if (finished == 1) {
        EndUnload(result != CBlockData::UnloadFailed);
    } else {
        m_frame.ShowWait(TranslateText(kBackupMemory), true);
        m_frame.LockNavigation(false, -1);
    }
}

void CPageTrending::OnUnloadError()
{
    // The device gave the unload up or refused it while another one ran.
    if (m_unloadRunning)
        EndUnload(false);
}

// All unload flags are cleared before anything else.
void CPageTrending::EndUnload(bool written)
{
    const bool heldFrame = m_unloadHoldsFrame;
    m_unloadRunning = false;
    m_unloadHoldsFrame = false;
    m_startPending = false;
    // What another operation holds stays held: only the page's own unload frees the frame.
    if (heldFrame) {
        m_frame.SetLinkActivity(false, 0);
        m_frame.EnableLoginMenu(true);
    }
    m_frame.ShowWait(QString(), false);
    m_frame.LockNavigation(false, -1);
    UpdateControls();
    if (written)
        Log(false, 0, 3, "OnParamUnload", __LINE__, QStringLiteral("Unload was succesfully ended."));
    else
        Log(true, 0, 1, "OnParamUnload", __LINE__,
            TranslateString(QStringLiteral("The device data could not be unloaded:")) + u' ' + m_unloadPath);
    // Also what a failed unload wrote: the record's copy may be mailed.
    if (const QString error = MaskUnloadPasswords(m_unloadPath); !error.isEmpty())
        Log(true, 0, 1, "OnParamUnload", __LINE__,
            TranslateString(QStringLiteral("The passwords could not be masked in the unload file:")) + u' ' + error);
}

// This unload holds the frame: it shows the wait text, marks link activity for this page, disables
// the login menu and locks navigation. EndUnload undoes all of this. Without an automat nothing
// happens.
void CPageTrending::StartUnload(const QString &unloadPath)
{
    const std::shared_ptr<CAutomat> automat = FrameAutomat();
    if (!automat)
        return;
    m_frame.ShowWait(TranslateText(kBackupMemory), true);
    m_frame.SetLinkActivity(true, PageIndex);
    m_frame.EnableLoginMenu(false);
    m_unloadRunning = true;
    m_unloadHoldsFrame = true;
    m_unloadPath = unloadPath;
    m_frame.LockNavigation(true, PageIndex);
    automat->UnloadData(WideToAnsi(unloadPath), handle(), WM_PARAMVALUEINFO);
}

// Keys are cleared and the stop result is returned through the pointer. For FamilyVut the broker's
// password counter is reset.
void CPageTrending::StopParamStream(int *result)
{
    m_keys.clear();
    *result = m_frame.StopParamData(true);
    if (Family() == device_state::FamilyVut)
        if (CErrorHandler *broker = m_frame.Broker())
            broker->SetPwdCounter(0);
}

// The steps run in order. The main window is told the run stopped (1, where a start posts 2), and
// the trigger is stopped. The record body is closed and an unload started, unless the trigger has
// one pending or the link is busy. Then the stream and the timer stop. The toggle stays checked if
// the stream stop returned non-zero.
void CPageTrending::StopRun(bool closeRecord)
{
    platform::postMessage(MainWindowHandle(), WM_TRENDRUNS, 1, 0);
    if (m_pTrigger && m_pTriggerOn->isChecked())
        platform::sendMessage(m_pTrigger->Window(), WM_STOPTRIGG, 0, 0);
    if (m_recording && closeRecord) {
        WriteTrBodyToFile(PageTrending, Now(), false, false);
        if (FrameAutomat() && !(m_pTrigger && m_pTrigger->IsUnloadPending())) {
            if (m_frame.IsLinkActivity()) {
                m_pStart->setChecked(false);
                UpdateControls();
                Log(true, 0, 1, "OnPingHul", __LINE__, TranslateText(kCanNotExecute));
            } else {
                StartUnload(GetUnloadFilePath(RecordFile()));
            }
        }
    }
    m_recording = false;
    UpdateControls();
    int stopped = 0;
    StopParamStream(&stopped);
    if (m_timerSet) {
        platform::killWindowTimer(handle(), TimerRecord);
        m_timerSet = false;
    }
    m_pStart->setChecked(stopped != 0);
    SetStartCaption();
    m_rotateDue = false;
    m_fileIndex = 1;
    UpdateControls();
}

// Does nothing when no run is on. With keepChecks, this is an ordinary stop with an unload.
// Otherwise both checkboxes are cleared and the run stops without an unload. Then, depending on
// discard, the record and trigger files are either deleted or closed, and their unload copies are
// removed.
void CPageTrending::StopTrend(bool keepChecks, bool discard)
{
    if (!m_pStart->isChecked())
        return;
    const bool recordWas = m_pRecordToFile->isChecked();
    const bool triggerWas = m_pTriggerOn->isChecked();
    m_pStart->setChecked(false);
    m_pStart->setEnabled(true);
    m_running = false;
    // The stop runs at once, without the probe: the frame calls this when the link is lost or
    // the program closes, and the files below must see the run ended.
    if (keepChecks) {
        StopRun(true);
        return;
    }
    if (triggerWas && m_pTrigger)
        platform::sendMessage(m_pTrigger->Window(), WM_STOPTRIGG, 0, 0);
    m_pRecordToFile->setChecked(false);
    m_pTriggerOn->setChecked(false);
    // m_recording is read here because StopRun clears it.
    const bool recording = m_recording;
    StopRun(false);

    const QString record = RecordFile();
    const QString unload = GetUnloadFilePath(record);
    if (discard) {
        RemoveIfExists(record);
        RemoveIfExists(unload);
    } else if (recordWas && recording) {
        if (QFileInfo::exists(record))
            WriteTrBodyToFile(PageTrending, Now(), false, false);
        RemoveIfExists(unload);
    }
    if (!m_pTrigger)
        return;
    const QString triggerRecord = m_pTrigger->RecordFilePath();
    const QString triggerUnload = GetUnloadFilePath(triggerRecord);
    if (discard) {
        RemoveIfExists(triggerRecord);
        RemoveIfExists(triggerUnload);
    } else if (triggerWas) {
        // A trigger record with events is finished. One without events is deleted.
        if (m_pTrigger->EventCount() > 0) {
            if (QFileInfo::exists(triggerRecord))
                m_pTrigger->FinishRecord(Now());
        } else {
            RemoveIfExists(triggerRecord);
        }
        RemoveIfExists(triggerUnload);
    }
}

// The end time is converted to seconds, the same unit Now returns.
void CPageTrending::FinishRecordFile(const QDateTime &end)
{
    WriteTrBodyToFile(PageTrending, static_cast<double>(end.toMSecsSinceEpoch()) / 1000.0, false, false);
}

// A default record name is filled in only when recording is checked and the name is blank.
void CPageTrending::OnRecordToFile()
{
    UpdateControls();
    if (m_pRecordToFile->isChecked() && m_pRecordName->text().trimmed().isEmpty())
        m_pRecordName->setText(GetRecordFileName(PageTrending));
}
