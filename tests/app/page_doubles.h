#pragma once

#include "app/page_services.h"

#include "pages/page_set.h"
#include "ui/prop_page.h"

#include <QFile>

#include <vector>

namespace app_testing {

// A page that notes every message it gets.
class RecordingPage : public CPropPage {
public:
    RecordingPage(int templateId, QWidget *parent, platform::WindowHandle parentWindow)
        : CPropPage(templateId, parent, parentWindow)
    {
    }

    // Holds the message id and both parameters exactly as they arrived, with no decoding.
    struct Received {
        platform::MessageId id;
        platform::WParam wParam;
        platform::LParam lParam;
    };
    std::vector<Received> received;

    // Counts by a linear scan of everything received so far. It returns 0 for an id never seen.
    int count(platform::MessageId id) const
    {
        return static_cast<int>(std::count_if(received.begin(), received.end(), [id](const Received &r) { return r.id == id; }));
    }

protected:
    platform::LResult windowProc(platform::Message &message) override
    {
        // The message is stored before it is forwarded, so a message the base class handles is
        // still counted.
        received.push_back({message.id, message.wParam, message.lParam});
        return CPropPage::windowProc(message);
    }
};

// A record file that a double finishes: it appends the trailer.
inline void finishRecord(const QString &path)
{
    // Append mode creates a missing file, which then holds only the trailer. If the folder is
    // missing, the open fails and nothing is written.
    QFile file(path);
    if (file.open(QIODevice::Append))
        file.write("End date: now\n");
}

class TriggeringDouble : public ITriggeringServices {
public:
    QString record;
    bool event = false;
    double triggerTime = 0;
    int cleared = 0;
    int finished = 0;

    // Each getter returns the public field as the test set it. triggerTime stays 0 unless a test
    // changes it.
    QString RecordFilePath() const override { return record; }
    bool HasTriggerEvent() const override { return event; }
    double TriggerTime() const override { return triggerTime; }
    void ClearTriggParamData() override { ++cleared; }
    void FinishRecordFile(const QDateTime &) override
    {
        // Clearing comes before the trailer.
        finishedAfterClear = cleared > 0;
        ++finished;
        finishRecord(record);
    }
    // Starts false, so a record that is never finished reads as "not finished after a clear".
    bool finishedAfterClear = false;
};

class TrendingPageDouble : public RecordingPage, public ITrendingPageServices {
public:
    using RecordingPage::RecordingPage;

    bool running = false;
    bool recordToFile = false;
    bool triggerOn = false;
    QString record;
    // Held by value, so the pointer from Triggering() lives as long as the page. A test reaches
    // the same object through trending().triggering.
    TriggeringDouble triggering;
    std::vector<std::pair<bool, bool>> stops;
    int listsCleared = 0;
    int finished = 0;

    bool IsTrendRunning() const override { return running; }
    void StopTrend(bool keepBoxes, bool closing) override
    {
        // Every stop is appended in call order. Setting running to false makes IsTrendRunning
        // report the stop, so a second check by the frame would see no running trend.
        stops.emplace_back(keepBoxes, closing);
        running = false;
    }
    void ClearParamLists() override { ++listsCleared; }
    bool IsRecordToFile() const override { return recordToFile; }
    bool IsTriggerOn() const override { return triggerOn; }
    QString RecordFilePath() const override { return record; }
    void FinishRecordFile(const QDateTime &) override
    {
        // Counts and appends the trailer. Unlike TriggeringDouble, it does not record whether
        // anything was cleared first.
        ++finished;
        finishRecord(record);
    }
    ITriggeringServices *Triggering() override { return &triggering; }
};

class InfoPageDouble : public RecordingPage, public IInfoPageServices {
public:
    using RecordingPage::RecordingPage;
    int cleared = 0;
    // The default text is returned until a test replaces it. The bool argument is ignored.
    QString errorText = QStringLiteral("no error");
    void ClearPageInfoLists() override { ++cleared; }
    QString GetLastErrorText(bool) const override { return errorText; }
};

// Only records messages. It has no service interface for the frame to call.
class StatusPageDouble : public RecordingPage {
public:
    using RecordingPage::RecordingPage;
};

// A change-parameter page in the middle of a save of `pending` values.
class ChangeParameterPageDouble : public RecordingPage, public IChangeParameterPageServices {
public:
    using RecordingPage::RecordingPage;
    int changedRow = -1;
    int pending = 0;
    int written = 0;
    std::vector<std::pair<int, int>> failed;
    bool controlsEnabled = false;

    int FindChangedRow() override { return changedRow; }
    int PendingWrites() const override { return pending; }
    bool WriteNextParam() override
    {
        // Each call writes one pending value and returns false once none are left. For example,
        // with pending 3, three calls return true and the fourth returns false, leaving written at
        // 3.
        if (pending == 0)
            return false;
        --pending;
        ++written;
        return true;
    }
    void MarkParamFailed(int nParNr, int nIx) override { failed.emplace_back(nParNr, nIx); }
    // Drops the remaining values without counting them as written, so written shows how many went
    // out before the reset.
    void ResetPendingWrites() override { pending = 0; }
    void EnableControls(bool enable) override { controlsEnabled = enable; }
};

class CouplingPageDouble : public RecordingPage, public ICouplingPageServices {
public:
    using RecordingPage::RecordingPage;
    int combosCleared = 0;
    bool closeDone = false;
    int changedRow = -1;
    int restored = 0;
    // Reply message ids, one per SaveToRam call, in call order.
    std::vector<platform::MessageId> savedToRam;
    void ClearFuelLegCombo() override { ++combosCleared; }
    void SetCloseDone() override { closeDone = true; }
    bool IsCloseDone() const override { return closeDone; }
    int FindChangedRow() override { return changedRow; }
    void RestoreRowValues(bool) override { ++restored; }
    void SaveToRam(platform::MessageId reply) override { savedToRam.push_back(reply); }
};

class BackupPageDouble : public RecordingPage, public IBackupPageServices {
public:
    using RecordingPage::RecordingPage;
    QStringList files;
    // Returned as set. A test may list paths that were never created.
    QStringList CurrentBackupFiles() const override { return files; }
    // One entry per EnableBackupButtons call, so a test sees the whole enable and disable
    // sequence, not just the last state.
    std::vector<bool> buttonStates;
    void EnableBackupButtons(bool enable) override { buttonStates.push_back(enable); }
};

// Doubles of every page the frame asks for services, the real classes elsewhere.
inline QWidget *MakePageDouble(int tab, QWidget *parent, platform::WindowHandle parentWindow)
{
    switch (tab) {
    case 0:
        return new InfoPageDouble(131, parent, parentWindow);
    case 1:
        return new ChangeParameterPageDouble(4594, parent, parentWindow);
    case 2:
        return new CouplingPageDouble(138, parent, parentWindow);
    case 3:
        return new StatusPageDouble(134, parent, parentWindow);
    case 4:
        return new TrendingPageDouble(135, parent, parentWindow);
    case 5:
        return new BackupPageDouble(137, parent, parentWindow);
    default:
        // Tabs 0 to 5 get doubles. Any other tab, such as 6, gets the real page from MakePage.
        return MakePage(tab, parent, parentWindow);
    }
}

} // namespace app_testing
