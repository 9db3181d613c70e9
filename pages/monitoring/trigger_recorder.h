#pragma once

#include "pages/monitoring/trigger_profile.h"
#include "platform/message.h"

#include <QString>

#include <climits>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class CAutomat;
class CParamData;
class CParamInfo;
class CPropPage;

// One compiled trigger row.
struct tDlgTriggEvent {
    int nParNr = 0;
    int nParIdx = 0;
    // '&', '|' or 0.
    char cConnective = 0;
    // '>', '<', '=', '1' (shown "1/0"), '0' (shown "0/1"), '&', '!'.
    char cEvent = 0;
    int nValue = 0;
    // The value of the previous packet, for the edge events; none before the first.
    int nLastValue = INT_MIN;
};

// A row of the trigger list as the page holds it: the cells as shown, and from the row's
// parameter record its number, index and compare value.
struct tTriggerRowInput {
    tTriggerRowCells cells;
    int nParNr = 0;
    int nParIdx = 0;
    int nCompareValue = 0;
};

// The four numbers of the page, already read from their edits.
struct tTriggerSettings {
    int nActivateAfter = 0;
    int nRecordCount = 1;
    int nBefore = 20;
    int nAfter = 10;
};

// What the recorder asks of the main frame; the program's frame stands behind
// ProgramTriggerFrame(), tests put a double.
class ITriggerFrame {
public:
    virtual ~ITriggerFrame() = default;
    // The current device object; empty without one.
    virtual std::shared_ptr<CAutomat> Automat() const = 0;
    virtual bool GetParamInfo(int nParNr, CParamInfo *info, int nIndex) = 0;
    // The trigger's data stream to the caller as WM_PARAMDATA; 0 when it started.
    virtual int StartParamData(platform::WindowHandle caller, const std::vector<std::uint32_t> &keys) = 0;
    virtual int StopParamData() = 0;
    // The trigger indicator of the frame (WM_TRIGRUNS).
    virtual void TriggerRuns(bool on) = 0;
    // The backup-running flag: a backup, restore or unload holds the device.
    virtual bool IsLinkActivity() const = 0;
    virtual void SetLinkActivity(bool on, int operation) = 0;
    virtual void ShowWait(const QString &text, bool show) = 0;
    virtual void EnableLoginMenu(bool enable) = 0;
};

ITriggerFrame &ProgramTriggerFrame();

// The trigger of a trend run: tests the compiled rows on every packet of the data stream,
// counts events and writes a window of samples around each recorded event into the trigger
// record, through the page's record writers and its sample array. After the last recorded
// event it closes the record and posts WM_STOPTRIGG to the page; a stop after events has the
// device unload its data beside the record.
//
// The page keeps the recorder and hands it its messages: WM_STARTTRIGG -> Start,
// WM_STOPTRIGG -> Stop, WM_PARAMDATA -> OnParamData, timer UnloadTimerId -> OnUnloadTimer,
// WM_PARAMVALUEINFO -> OnParamValueInfo. UI thread only.
class CTriggerRecorder {
public:
    static constexpr std::uintptr_t UnloadTimerId = 2;
    // At most this many distinct parameters in trend and trigger together.
    static constexpr std::size_t MaxKeys = 16;
    // Largest before and after span in seconds, so that the sample buffer stays bounded.
    static constexpr int MaxSpanSeconds = 86400;
    // The event count is 16 bits wide: activate after plus record count must fit in it.
    static constexpr int MaxEventCount = 65535;

    // Seconds since 1970 with the milliseconds as fraction.
    using Clock = std::function<double()>;
    // The trending page's trigger point: the event's rows (1-based, "1,3") and its time.
    using TriggerPointSink = std::function<void(const QString &rows, double time)>;

    // The page's window gets the posted stop and the unload's replies and timer. Without a
    // clock the program's (SetProgramClock).
    CTriggerRecorder(CPropPage &page, ITriggerFrame &frame, Clock clock = {});
    // The clock of recorders made without one: the system's unless a test sets one (none:
    // again the system's).
    static void SetProgramClock(Clock clock);
    ~CTriggerRecorder();
    CTriggerRecorder(const CTriggerRecorder &) = delete;
    CTriggerRecorder &operator=(const CTriggerRecorder &) = delete;

    void SetTriggerPointSink(TriggerPointSink sink) { m_triggerPoint = std::move(sink); }

    // The keys of the data stream; the trending page puts its trend's keys in before a run.
    void AddKey(std::uint32_t key);
    const std::vector<std::uint32_t> &Keys() const { return m_aKeys; }
    void ClearKeys() { m_aKeys.clear(); }
    // Adds the rows' keys; 1 when the list then holds at most MaxKeys, else logged and 0.
    // 0 without a device.
    int CheckOutOfRange(const std::vector<tTriggerRowInput> &rows);

    // The rows as the run tests them; false (nothing changed) when a row's number, index,
    // event or value is out of range.
    static bool CompileRows(const std::vector<tTriggerRowInput> &rows, std::vector<tDlgTriggEvent> &out);
    static bool SettingsInRange(const tTriggerSettings &settings);

    // WM_STARTTRIGG after the page checked its fields (a record name, at least one row):
    // writes the record's head, compiles the rows and starts the data stream. 1 when the run
    // started, 0 with the reason shown.
    int Start(const std::vector<tTriggerRowInput> &rows, const tTriggerSettings &settings);
    // WM_PARAMDATA: a packet with lParam other than 0 is ignored. Answers 0.
    platform::LResult OnParamData(const std::vector<CParamData> &packet, platform::LParam lParam);
    // WM_STOPTRIGG: writes what is left, stops the data stream and starts the unload after
    // events, or deletes the record without any. Answers the data stream's stop; 0 when not
    // running.
    platform::LResult Stop();
    // Timer UnloadTimerId: starts the unload once the frame is free.
    void OnUnloadTimer();
    // WM_PARAMVALUEINFO: true on the unload's completion (the page then runs its enable
    // rules and mails the record when asked to).
    bool OnParamValueInfo(platform::LParam lParam);
    // WM_ERROR while unloading: the device gave the unload up. The frame is freed and the
    // failure shown; the record stays, without its unload and without a mail.
    void OnUnloadFailed();

    // The trending page asks for the unload file to be copied to this path once done; an empty
    // path clears the request.
    void SetTrendCopyPath(const QString &path) { m_sTrendCopyPath = path; }
    // The trending page's own stop: closes the record with the end time (whole seconds), its
    // buffered samples left out unless a window is open. 1 when the end section was written.
    int FinishRecord(double end);

    bool IsRunning() const { return m_bRunning; }
    // Fired: the record is closed, the posted stop still to come.
    bool IsFired() const { return m_bFired; }
    // Events to unload after a stop (the trending page then skips its own unload).
    bool IsUnloadPending() const { return m_bUnloadPending; }
    void ClearUnloadPending() { m_bUnloadPending = false; }
    // A recorded event's window is still being collected.
    bool IsWindowOpen() const { return m_dWindowStart > 0; }
    QString PendingUnloadPath() const { return m_sPendingUnloadPath; }
    // The record of the last run, as it was named when the run started.
    QString RecordPath() const { return m_sRecordPath; }
    // The unload waits for the frame to be free (the page then leaves its controls as they are).
    bool IsUnloadWaiting() const { return m_bUnloadWaiting; }
    bool IsUnloading() const { return m_bUnloading; }
    // Neither a run nor the previous record's unload holds the record file.
    bool IsIdle() const { return !m_bRunning && !m_bUnloadWaiting && !m_bUnloading; }
    std::uint16_t EventCount() const { return m_nEventCount; }
    const std::vector<tDlgTriggEvent> &Events() const { return m_aEvents; }

    // Whether a row's condition holds for the value; updates the edge events' last value.
    static bool RowHolds(tDlgTriggEvent &row, int value);
    // The rows' combination, strictly left to right; the row numbers are made unique.
    static bool CombinedCondition(const std::vector<tDlgTriggEvent> &rows, std::vector<std::uint16_t> &hits);

private:
    void WriteOpenWindowOnStop(double now);
    void DeleteRecordFiles();
    void StartUnload();
    void MaskPasswords(const char *source);
    void Post(platform::MessageId id);

    CPropPage &m_page;
    ITriggerFrame &m_frame;
    Clock m_clock;
    TriggerPointSink m_triggerPoint;

    std::vector<std::uint32_t> m_aKeys;
    std::vector<tDlgTriggEvent> m_aEvents;
    tTriggerSettings m_settings;
    bool m_bRunning = false;
    bool m_bFired = false;
    std::uint16_t m_nEventCount = 0;
    bool m_bInEvent = false;
    double m_dWindowStart = 0;
    double m_dLastEventTime = 0;
    double m_dPrevWindowEnd = 0;
    bool m_bUnloadPending = false;
    bool m_bUnloadWaiting = false;
    bool m_bUnloading = false;
    QString m_sRecordPath;
    QString m_sPendingUnloadPath;
    QString m_sTrendCopyPath;
};
