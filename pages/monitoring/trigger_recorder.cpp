/*
 * Runs a trigger recording for the triggering page. Start validates the settings, compiles the
 * rows into events, writes the record head and starts the frame's parameter stream. OnParamData
 * evaluates each packet, counts rising edges of the combined condition, buffers samples in the
 * page, and writes a time window once nAfter seconds passed without a new event. Stop writes what
 * remains, then starts or schedules an unload of the device data beside the record; its end
 * arrives through OnParamValueInfo or OnUnloadFailed. m_bRunning, m_bUnloadWaiting and
 * m_bUnloading together refuse a new Start until the previous unload has ended.
 */
#include "pages/monitoring/trigger_recorder.h"

#include "device/automat.h"
#include "device/param_data.h"
#include "device/param_info.h"
#include "device/unload_passwords.h"
#include "foundation/ansi_text.h"
#include "foundation/log.h"
#include "foundation/text_helpers.h"
#include "foundation/translation.h"
#include "foundation/window_messages.h"
#include "platform/message_window.h"
#include "ui/prop_page.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <chrono>
#include <cmath>

namespace {

// The operation passed to SetLinkActivity while the unload holds the link.
constexpr int kOperationUnload = 7;
constexpr unsigned kCannotExecute = 396;
constexpr unsigned kListEmpty = 405;
constexpr unsigned kBackupRunning = 65160;
constexpr unsigned kStartFailed = 65189;
// A sample's time and the window edges are compared with this much slack.
constexpr double kSlack = 0.4;
// The key of a parameter stays within 32 bits: number x 255 + index.
constexpr int kMaxParNr = 0xFFFF;
// With the key formula above, the largest key is 0xFFFF x 255 + 254 = 16,711,679.
constexpr int kMaxParIdx = 254;

// Translation drops a text's trailing blank, so the blank before the limit is added after it.
QString limitText()
{
    return TranslateString(QStringLiteral("You can add limited count of the items in trending and triggering together:"))
        + QStringLiteral(" 7");
}

void writeLog(bool show, int level, const char *source, int line, const QString &text)
{
    if (CLog *log = AppLog())
        log->WriteEntry(show, 0, level, QString::fromLatin1(source), line, text);
}

// One clock shared by every recorder built without its own clock; it stays empty until
// SetProgramClock sets it.
CTriggerRecorder::Clock &programClock()
{
    static CTriggerRecorder::Clock clock;
    return clock;
}

// Without a program clock, this gives seconds since the epoch with millisecond resolution; for
// example, 1500 ms gives 1.5.
double programTime()
{
    if (programClock())
        return programClock()();
    return static_cast<double>(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
}

char firstChar(const QString &text)
{
    // Returns the first character as Latin-1, or 0 for an empty text; QChar::toLatin1 also gives 0
    // for characters outside Latin-1.
    return text.isEmpty() ? 0 : static_cast<char>(text.at(0).toLatin1());
}

} // namespace

// An empty clock falls back to programTime, which checks the shared program clock on every call.
CTriggerRecorder::CTriggerRecorder(CPropPage &page, ITriggerFrame &frame, Clock clock)
    : m_page(page)
    , m_frame(frame)
    , m_clock(clock ? std::move(clock) : Clock(programTime))
{
}

void CTriggerRecorder::SetProgramClock(Clock clock)
{
    programClock() = std::move(clock);
}

CTriggerRecorder::~CTriggerRecorder()
{
    // Stops a pending unload retry, so the timer no longer fires for this page.
    platform::killWindowTimer(m_page.handle(), UnloadTimerId);
}

void CTriggerRecorder::AddKey(std::uint32_t key)
{
    // Each key is kept once, so a parameter used in several rows counts once toward MaxKeys.
    if (std::find(m_aKeys.begin(), m_aKeys.end(), key) == m_aKeys.end())
        m_aKeys.push_back(key);
}

// Returns 1 when the keys already held plus those of rows fit within MaxKeys, and 0 otherwise or
// without a device. The keys stay added in either case, so later checks and Start count them too.
int CTriggerRecorder::CheckOutOfRange(const std::vector<tTriggerRowInput> &rows)
{
    const std::shared_ptr<CAutomat> automat = m_frame.Automat();
    if (!automat)
        return 0;
    for (const tTriggerRowInput &row : rows)
        AddKey(static_cast<std::uint32_t>(automat->GetParamKey(row.nParNr, row.nParIdx)));
    if (m_aKeys.size() <= MaxKeys)
        return 1;
    writeLog(false, 2, "CTriggeringDlg::CheckOutOfRange", __LINE__, limitText());
    return 0;
}

bool CTriggerRecorder::CompileRows(const std::vector<tTriggerRowInput> &rows, std::vector<tDlgTriggEvent> &out)
{
    // The accepted event characters: comparisons, the edge events '0' and '1', and the bit tests
    // '&' and '!'.
    static const QByteArray events = QByteArrayLiteral("><=10&!");
    std::vector<tDlgTriggEvent> compiled;
    compiled.reserve(rows.size());
    for (const tTriggerRowInput &row : rows) {
        // One row out of bounds rejects the whole list, and out is left untouched.
        if (row.nParNr < 0 || row.nParNr > kMaxParNr || row.nParIdx < 0 || row.nParIdx > kMaxParIdx)
            return false;
        tDlgTriggEvent event;
        event.nParNr = row.nParNr;
        event.nParIdx = row.nParIdx;
        event.cConnective = firstChar(row.cells[0]);
        event.cEvent = firstChar(row.cells[2]);
        // An empty event cell or a character outside the list rejects the whole list.
        if (event.cEvent == 0 || !events.contains(event.cEvent))
            return false;
        // A text that is neither a number nor an enumeration entry (a load stage "P0") was
        // chosen in a dialog, which set the row's compare value.
        const QString &value = row.cells[3];
        // A numeric text skips the enumeration lookup. For example, "12.5" gives no entry, so
        // nCompareValue is used, just as when the enumeration has no match.
        const std::optional<int> entry = IsFloatText(value) ? std::nullopt
            : CPropPage::GetEnumValue(static_cast<unsigned>(row.nParNr), row.nParIdx, value);
        event.nValue = entry.value_or(row.nCompareValue);
        compiled.push_back(event);
    }
    // out is replaced only when every row compiled.
    out = std::move(compiled);
    return true;
}

bool CTriggerRecorder::SettingsInRange(const tTriggerSettings &settings)
{
    // nActivateAfter <= MaxEventCount - nRecordCount expresses activate + count <= MaxEventCount
    // without risking an overflowing sum. For example, activate 2 with count 3 needs MaxEventCount
    // of at least 5.
    return settings.nActivateAfter >= 0 && settings.nRecordCount > 0
        && settings.nActivateAfter <= MaxEventCount - settings.nRecordCount && settings.nBefore >= 0
        && settings.nBefore <= MaxSpanSeconds && settings.nAfter >= 0 && settings.nAfter <= MaxSpanSeconds;
}

int CTriggerRecorder::Start(const std::vector<tTriggerRowInput> &rows, const tTriggerSettings &settings)
{
    static const char source[] = "CTriggeringDlg::OnStartTrigg";
    // The previous record and its unload file are still in use until their unload ended.
    if (m_bRunning || m_bUnloadWaiting || m_bUnloading) {
        writeLog(true, 1, source, __LINE__, TranslateText(kCannotExecute));
        return 0;
    }
    // A new start, even a refused one past this point, drops any unload marked pending by an
    // earlier run.
    m_bUnloadPending = false;
    if (rows.empty()) {
        writeLog(true, 1, "CTriggeringDlg::CheckFields", __LINE__, TranslateText(kListEmpty));
        return 0;
    }
    std::vector<tDlgTriggEvent> compiled;
    if (!SettingsInRange(settings) || !CompileRows(rows, compiled)) {
        writeLog(true, 1, source, __LINE__, TranslateString(QStringLiteral("Error2232: A trigger setting is out of range!")));
        return 0;
    }
    // The key count is known before the head is written, so that a refused start leaves the
    // previous record of the same name as it is.
    const std::shared_ptr<CAutomat> automat = m_frame.Automat();
    // These keys join those already collected, for example by CheckOutOfRange, so the limit
    // applies to their union.
    if (automat)
        for (const tDlgTriggEvent &event : compiled)
            AddKey(static_cast<std::uint32_t>(automat->GetParamKey(event.nParNr, event.nParIdx)));
    if (m_aKeys.size() > MaxKeys) {
        writeLog(true, 2, "CTriggeringDlg::StartParamData", __LINE__, limitText());
        return 0;
    }
    // The start time is rounded down to a whole second for the record head.
    const double start = std::floor(m_clock());
    if (!m_page.WriteTrHeadToFile(CPropPage::PageTriggering, start))
        return 0;
    // The run's files keep this path whatever the name field says later.
    m_sRecordPath = m_page.GetRecordFilePath(1, CPropPage::PageTriggering);

    // Run state is reset only after the head was written; every earlier refusal keeps the previous
    // values.
    m_settings = settings;
    m_dPrevWindowEnd = 0;
    m_dLastEventTime = 0;
    m_dWindowStart = 0;
    m_nEventCount = 0;
    m_bFired = false;
    m_page.ClearTriggParamData();
    m_aEvents = std::move(compiled);
    m_bInEvent = false;
    // The frame receives every collected key, including ones added by earlier checks.
    const int result = m_frame.StartParamData(m_page.handle(), m_aKeys);
    if (result != 0) {
        writeLog(true, 1, "CTriggeringDlg::StartParamData", __LINE__, TranslateText(kStartFailed) + QString::number(result));
        // A run that never started leaves no record.
        DeleteRecordFiles();
        return 0;
    }
    // m_bRunning is set only after the stream started, so after a failure Stop does nothing.
    m_frame.TriggerRuns(true);
    m_bRunning = true;
    return 1;
}

// The edge events keep the previous value in the row, so row is non-const and each call advances
// it. For '0', the value 1 holds only right after a 0; for '1', the value 0 holds only right after
// a 1.
bool CTriggerRecorder::RowHolds(tDlgTriggEvent &row, int value)
{
    const int compare = row.nValue;
    switch (row.cEvent) {
    case '>':
        return value > compare;
    case '<':
        return value < compare;
    case '=':
        return value == compare;
    case '&':
        // Holds only when every compare bit is set; with compare 4, value 6 holds and value 2 does
        // not.
        return (value & compare) == compare;
    case '!': {
        // For '!', a compare of zero or below never holds.
        if (compare <= 0)
            return false;
        // compare > 0: its bits lie below bit 31.
        return (value & compare) == 0;
    }
    case '0': {
        const bool holds = row.nLastValue == 0 && value == 1;
        row.nLastValue = value;
        return holds;
    }
    case '1': {
        const bool holds = row.nLastValue == 1 && value == 0;
        row.nLastValue = value;
        return holds;
    }
    default:
        return false;
    }
}

// Duplicates are removed first, and hits keeps each row once in first-seen order for the caller.
// Rows combine strictly left to right without precedence: row 0's flag starts the result and each
// later row joins by its connective. Any other connective makes the result false, which a later
// '|' can still turn true. For example, flags T, F, T joined by & then | give (T && F) || T =
// true.
bool CTriggerRecorder::CombinedCondition(const std::vector<tDlgTriggEvent> &rows, std::vector<std::uint16_t> &hits)
{
    std::vector<std::uint16_t> unique;
    for (std::uint16_t hit : hits)
        if (std::find(unique.begin(), unique.end(), hit) == unique.end())
            unique.push_back(hit);
    hits = std::move(unique);
    const auto flag = [&hits](std::size_t row) {
        return std::find(hits.begin(), hits.end(), static_cast<std::uint16_t>(row)) != hits.end();
    };
    if (rows.empty())
        return false;
    bool result = flag(0);
    for (std::size_t row = 1; row < rows.size(); ++row) {
        switch (rows[row].cConnective) {
        case '&':
            result = result && flag(row);
            break;
        case '|':
            result = result || flag(row);
            break;
        default:
            result = false;
            break;
        }
    }
    return result;
}

platform::LResult CTriggerRecorder::OnParamData(const std::vector<CParamData> &packet, platform::LParam lParam)
{
    // The record is closed once fired: a packet queued before the stop adds nothing to it.
    if (lParam != 0 || !m_bRunning || m_bFired)
        return 0;
    const std::shared_ptr<CAutomat> automat = m_frame.Automat();
    if (!automat)
        return 0;
    // One time stamp per packet; every edge, window and buffer test below uses it.
    const double now = m_clock();
    const double before = m_settings.nBefore;
    const double after = m_settings.nAfter;
    const int activateAfter = m_settings.nActivateAfter;
    const int lastRecorded = activateAfter + m_settings.nRecordCount;

    std::map<std::uint32_t, std::int32_t> values;
    std::vector<std::uint16_t> hits;
    // A sample whose parameter info cannot be read is skipped entirely: it matches no row and is
    // not buffered.
    for (const CParamData &data : packet) {
        CParamInfo info;
        if (!m_frame.GetParamInfo(data.nParNr, &info, data.nParIdx))
            continue;
        const std::int32_t value = CAutomat::DecodeValue(data.sValue, info.cType);
        for (std::size_t row = 0; row < m_aEvents.size(); ++row) {
            tDlgTriggEvent &event = m_aEvents[row];
            if (event.nParNr == data.nParNr && event.nParIdx == data.nParIdx && RowHolds(event, value))
                hits.push_back(static_cast<std::uint16_t>(row));
        }
        // A later sample of the same key in one packet overwrites the earlier value.
        values[static_cast<std::uint32_t>(automat->GetParamKey(data.nParNr, data.nParIdx))] = value;
    }

    const bool holds = CombinedCondition(m_aEvents, hits);
    // Only the rising edge of the combined condition counts as an event. While the condition stays
    // true, samples are stored without hits.
    if (holds && m_bInEvent) {
        hits.clear();
    } else if (holds) {
        m_bInEvent = true;
        QString text;
        // Hit rows become 1-based text; for example, hits {0, 2} give "1,3".
        for (std::uint16_t row : hits)
            text += QString::number(row + 1) + u',';
        text.chop(1);
        ++m_nEventCount;
        // Events 1 to nActivateAfter are counted but not recorded. For example, activate 2 with
        // count 3 records events 3, 4 and 5.
        if (m_nEventCount > activateAfter && m_nEventCount <= lastRecorded) {
            if (m_triggerPoint)
                m_triggerPoint(text, now);
            // A window starts nBefore seconds before its first event. Later events in the same
            // window only move m_dLastEventTime.
            if (m_dWindowStart == 0)
                m_dWindowStart = now - before;
            m_dLastEventTime = now;
        } else {
            hits.clear();
        }
    } else {
        hits.clear();
        m_bInEvent = false;
    }

    // With no event pending, the buffer keeps nAfter + nBefore + kSlack seconds; for example,
    // before 5 and after 10 keep 15.4 s.
    if (m_dLastEventTime == 0)
        m_page.RemoveTriggParamDataBefore(now - (after + before + kSlack));

    bool written = true;
    // A window closes at the first packet more than nAfter + kSlack seconds after its last event.
    // For example, with after 10 and the last event at 100, it closes at a packet later than
    // 110.4.
    if (m_dLastEventTime > 0 && m_nEventCount > activateAfter && now - m_dLastEventTime - kSlack > after) {
        // Joins when this window's first event lies between prev + after - kSlack and prev + after
        // + before - kSlack. For example, with prev 100, after 10 and before 5, a first event
        // between 109.6 and 114.6 joins.
        const bool join = m_dPrevWindowEnd > 0 && m_dPrevWindowEnd + after + before > m_dWindowStart + before + kSlack
            && m_dWindowStart + before + kSlack > m_dPrevWindowEnd + after;
        // This holds the last event's time, not its time plus nAfter; both join tests add nAfter
        // themselves.
        m_dPrevWindowEnd = m_dLastEventTime;
        m_page.RemoveTriggParamDataBefore(m_dWindowStart - kSlack);
        // A zero result marks a failed write. The stop is posted only after this packet has been
        // stored.
        written = m_page.WriteTrBodyToFile(CPropPage::PageTriggering, 0, join, false) != 0;
        m_page.ClearTriggParamData();
        m_dWindowStart = 0;
        m_dLastEventTime = 0;
        // After the window of the last recorded event, the end section is written at the current
        // whole second. The stop is posted rather than run here, and m_bFired makes later packets
        // be ignored. The return also keeps this packet out of the cleared buffer.
        if (m_nEventCount >= lastRecorded) {
            m_page.WriteTrBodyToFile(CPropPage::PageTriggering, std::floor(now), false, false);
            writeLog(false, 3, "CTriggeringDlg::OnParamData", __LINE__, QStringLiteral("Trigger fired."));
            m_bFired = true;
            Post(WM_STOPTRIGG);
            return 0;
        }
    }
    // Every packet is buffered; hits are attached only on a recorded rising edge.
    m_page.AddTriggParamData(now, std::move(values), m_nEventCount, std::move(hits));
    if (!written)
        Post(WM_STOPTRIGG);
    return 0;
}

platform::LResult CTriggerRecorder::Stop()
{
    if (!m_bRunning)
        return 0;
    const double now = m_clock();
    // An open window is written first. WriteOpenWindowOnStop empties the buffer before the end
    // section is written.
    if (!m_page.TriggParamData().empty()) {
        WriteOpenWindowOnStop(now);
        m_page.WriteTrBodyToFile(CPropPage::PageTriggering, std::floor(now), false, false);
        m_page.ClearTriggParamData();
    }
    const platform::LResult result = m_frame.StopParamData();
    m_frame.TriggerRuns(false);
    // Cleared so the next Start or CheckOutOfRange counts keys from zero.
    m_aKeys.clear();

    // Without a device, neither an unload nor a deletion happens, and the record files stay as
    // they are.
    if (m_frame.Automat()) {
        if (m_nEventCount > 0) {
            m_sPendingUnloadPath = CPropPage::GetUnloadFilePath(m_sRecordPath);
            m_bUnloadPending = true;
            // While the link is busy, the unload is retried every second through the timer and
            // OnUnloadTimer.
            if (m_frame.IsLinkActivity()) {
                m_bUnloadWaiting = true;
                platform::setWindowTimer(m_page.handle(), UnloadTimerId, std::chrono::milliseconds(1000));
                writeLog(false, 0, "CTriggeringDlg::OnStopTrigg", __LINE__, TranslateText(kCannotExecute));
            } else {
                StartUnload();
            }
        } else {
            // A run without events leaves no record.
            DeleteRecordFiles();
        }
    }
    // Cleared last, after the unload or deletion has been set up.
    m_bRunning = false;
    return result;
}

void CTriggerRecorder::DeleteRecordFiles()
{
    // Covers the record and its unload file. An empty path or a missing file is skipped, and a
    // failed removal is only logged.
    for (const QString &path : {m_sRecordPath, CPropPage::GetUnloadFilePath(m_sRecordPath)})
        if (!path.isEmpty() && QFileInfo::exists(path) && !QFile::remove(path))
            writeLog(false, 1, "CTriggeringDlg::OnStopTrigg", __LINE__, QStringLiteral("Can not delete ") + path);
}

void CTriggerRecorder::WriteOpenWindowOnStop(double now)
{
    // Writes a window only when the condition still holds at stop and a recorded event beyond
    // nActivateAfter opened it.
    const bool inEvent = m_dLastEventTime > 0 && m_nEventCount > m_settings.nActivateAfter && m_bInEvent
        && m_dWindowStart > 0;
    if (inEvent) {
        m_page.RemoveTriggParamDataBefore(m_dWindowStart - kSlack);
        // Here join compares only now against the previous end plus nAfter and nBefore. For
        // example, with prev 100, after 10 and before 5, the window joins when now + 0.4 > 115.
        const bool join = m_dPrevWindowEnd > 0 && now + kSlack > m_dPrevWindowEnd + m_settings.nAfter + m_settings.nBefore;
        m_page.WriteTrBodyToFile(CPropPage::PageTriggering, 0, join, false);
    }
    // Written or dropped, the samples must not go into the end section a second time.
    m_page.ClearTriggParamData();
}

// When IsWindowOpen reports a window, only samples before its start minus kSlack are dropped;
// otherwise the buffer is emptied. Then the end section is written at end's whole second, and
// WriteTrBodyToFile's result is returned.
int CTriggerRecorder::FinishRecord(double end)
{
    if (!IsWindowOpen())
        m_page.ClearTriggParamData();
    else
        m_page.RemoveTriggParamDataBefore(m_dWindowStart - kSlack);
    const int written = m_page.WriteTrBodyToFile(CPropPage::PageTriggering, std::floor(end), false, false);
    m_page.ClearTriggParamData();
    return written;
}

void CTriggerRecorder::OnUnloadTimer()
{
    StartUnload();
}

// A busy link returns before the timer is killed, so the next tick tries again.
void CTriggerRecorder::StartUnload()
{
    if (m_frame.IsLinkActivity())
        return;
    platform::killWindowTimer(m_page.handle(), UnloadTimerId);
    m_bUnloadWaiting = false;
    const std::shared_ptr<CAutomat> automat = m_frame.Automat();
    // Without a device, the pending unload is dropped with a log entry. The timer is already
    // stopped, so no retry follows.
    if (!automat) {
        writeLog(false, 1, "CTriggeringDlg::OnTimer", __LINE__,
                 QStringLiteral("No device to unload into ") + m_sPendingUnloadPath);
        return;
    }
    m_frame.ShowWait(TranslateText(kBackupRunning), true);
    m_frame.SetLinkActivity(true, kOperationUnload);
    m_frame.EnableLoginMenu(false);
    m_bUnloading = true;
    // The device reports to the page with WM_PARAMVALUEINFO, which ends in OnParamValueInfo or
    // OnUnloadFailed.
    automat->UnloadData(WideToAnsi(m_sPendingUnloadPath), m_page.handle(), static_cast<int>(WM_PARAMVALUEINFO));
}

bool CTriggerRecorder::OnParamValueInfo(platform::LParam lParam)
{
    // lParam 1 marks the unload's end. Any other value while unloading only shows the wait text
    // again, and false is returned.
    if (lParam != 1 || !m_bUnloading) {
        if (m_bUnloading)
            m_frame.ShowWait(TranslateText(kBackupRunning), true);
        return false;
    }
    m_bUnloading = false;
    m_frame.SetLinkActivity(false, 0);
    m_frame.EnableLoginMenu(true);
    writeLog(false, 3, "CTriggeringDlg::OnParamValueInfo", __LINE__, QStringLiteral("Unload was succesfully ended."));
    m_frame.ShowWait(QString(), false);
    // Passwords are masked before the copy, so the trend copy also holds the masked file.
    MaskPasswords("CTriggeringDlg::OnParamValueInfo");
    // The copy path serves once: an existing copy is replaced, and the path is cleared whatever
    // the outcome of the copy.
    if (!m_sTrendCopyPath.isEmpty()) {
        if (QFileInfo::exists(m_sTrendCopyPath))
            QFile::remove(m_sTrendCopyPath);
        if (!QFile::copy(m_sPendingUnloadPath, m_sTrendCopyPath))
            writeLog(false, 1, "CTriggeringDlg::OnParamValueInfo", __LINE__,
                     QStringLiteral("Can not copy ") + m_sPendingUnloadPath + QStringLiteral(" to ") + m_sTrendCopyPath);
        m_sTrendCopyPath.clear();
    }
    return true;
}

void CTriggerRecorder::OnUnloadFailed()
{
    // Ignored unless an unload runs. Otherwise it releases the link and the login menu as a
    // successful end does, and still masks the file written so far.
    if (!m_bUnloading)
        return;
    m_bUnloading = false;
    m_frame.SetLinkActivity(false, 0);
    m_frame.EnableLoginMenu(true);
    m_frame.ShowWait(QString(), false);
    writeLog(true, 1, "CTriggeringDlg::OnError", __LINE__,
             TranslateString(QStringLiteral("The device data could not be unloaded:")) + u' ' + m_sPendingUnloadPath);
    MaskPasswords("CTriggeringDlg::OnError");
}

void CTriggerRecorder::MaskPasswords(const char *source)
{
    // The record's copy of the unit's data is mailed: it keeps no password.
    if (const QString error = MaskUnloadPasswords(m_sPendingUnloadPath); !error.isEmpty())
        writeLog(true, 1, source, __LINE__,
                 TranslateString(QStringLiteral("The passwords could not be masked in the unload file:")) + u' '
                     + error);
}

void CTriggerRecorder::Post(platform::MessageId id)
{
    // Posted to the page, so its handler runs only after the current message has returned.
    platform::postMessage(m_page.handle(), id, 0, 0);
}
