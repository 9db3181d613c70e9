#pragma once

#include "platform/message.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

// What the main frame asks of single pages beyond their window messages. The pages sit above
// the frame; each implements the interface of its kind, and the frame reaches it through the
// page host (CDialogSheet::PageAs). A page that does not implement one is simply not asked.

// The information page.
class IInfoPageServices {
public:
    virtual ~IInfoPageServices() = default;
    // Empties the two page-information lists (after a lost link).
    virtual void ClearPageInfoLists() = 0;
    // The text of the device's current error for the status bar; with the Vut diagnosis.
    virtual QString GetLastErrorText(bool vut) const = 0;
};

// The coupling page.
class ICouplingPageServices {
public:
    virtual ~ICouplingPageServices() = default;
    virtual void ClearFuelLegCombo() = 0;
    // A later shutdown does not wait for the page to close itself.
    virtual void SetCloseDone() = 0;
    // The page has stopped its work and lets the program close.
    virtual bool IsCloseDone() const = 0;
    // The first row holding a point that is not saved; -1 without one.
    virtual int FindChangedRow() = 0;
    // Puts the stored values back into the edited row; withRedraw: shows them at once.
    virtual void RestoreRowValues(bool withRedraw) = 0;
    // Writes the edited point into the device's working memory; the page gets the device's
    // answer as the reply message.
    virtual void SaveToRam(platform::MessageId reply) = 0;
};

// The triggering dialog of the trending page.
class ITriggeringServices {
public:
    virtual ~ITriggeringServices() = default;
    virtual QString RecordFilePath() const = 0;
    virtual bool HasTriggerEvent() const = 0;
    // 0 while no trigger time is set.
    virtual double TriggerTime() const = 0;
    virtual void ClearTriggParamData() = 0;
    // Ends the record file with its trailer at the time given.
    virtual void FinishRecordFile(const QDateTime &end) = 0;
};

// The trending page.
class ITrendingPageServices {
public:
    virtual ~ITrendingPageServices() = default;
    virtual bool IsTrendRunning() const = 0;
    // keepBoxes: leave the record-to-file and trigger boxes and their files as they are;
    // otherwise untick both, finishing a running record file.
    virtual void StopTrend(bool keepBoxes, bool closing) = 0;
    virtual void ClearParamLists() = 0;
    virtual bool IsRecordToFile() const = 0;
    virtual bool IsTriggerOn() const = 0;
    virtual QString RecordFilePath() const = 0;
    virtual void FinishRecordFile(const QDateTime &end) = 0;
    // Null while the page has no triggering dialog.
    virtual ITriggeringServices *Triggering() = 0;
};

// The backup and restore page.
class IBackupPageServices {
public:
    virtual ~IBackupPageServices() = default;
    // The backup file being written and the unload file beside it.
    virtual QStringList CurrentBackupFiles() const = 0;
    // A backup or restore runs (false) or has ended (true): "&Backup" follows, "&Restore" only
    // for a selected row that has a backup file.
    virtual void EnableBackupButtons(bool enable) = 0;
};

// The change-parameter page.
class IChangeParameterPageServices {
public:
    virtual ~IChangeParameterPageServices() = default;
    // The first row holding a changed value that is not saved; -1 without one.
    virtual int FindChangedRow() = 0;
    // Writes of the current save that have not been answered yet.
    virtual int PendingWrites() const = 0;
    // Hands the next value of the save to the device; false when nothing was handed over.
    virtual bool WriteNextParam() = 0;
    // A device error ended the save: the parameter's value is marked failed, the other values
    // of the save go back to changed.
    virtual void MarkParamFailed(int nParNr, int nIx) = 0;
    // Drops the values of the save not written yet.
    virtual void ResetPendingWrites() = 0;
    virtual void EnableControls(bool enable) = 0;
};
