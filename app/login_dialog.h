#pragma once

#include "platform/message.h"

#include <QString>

// What the main frame, the application's commands and the page host ask of the login dialog.
// The frame makes the dialog on its first WM_LOGINDLG through the factory it was given and
// keeps it for the whole run; the dialog runs the start-up of a connection when the frame
// posts it WM_STARTUP.
class ILoginDlg {
public:
    virtual ~ILoginDlg() = default;

    virtual platform::WindowHandle Handle() const = 0;
    virtual void ShowDialog() = 0;
    virtual void HideDialog() = 0;

    // The user's choices: online or offline, and the access level (0 "IS", 2 "SO", 3 "OEM",
    // 4 "VLT" for an offline file without a user).
    virtual bool IsOnline() const = 0;
    // The last start-up ran without a connected device (offline, from the data file).
    virtual bool IsOfflineStart() const = 0;
    virtual int GetLevel() const = 0;
    // The device has accepted the last login.
    virtual bool IsLoginAccepted() const = 0;
    // The next start-up replaces the device object.
    virtual bool GetDeleteAutomat() const = 0;
    virtual void SetDeleteAutomat(bool on) = 0;
    // The automatic start-up backup was asked for.
    virtual bool IsAutoBackup() const = 0;
    virtual void SetAutoBackup(bool on) = 0;
    // The offline data file (its path) that the dialog loads at its next start-up.
    virtual QString GetDataFile() const = 0;
    virtual void SetDataFile(const QString &path) = 0;

    // Refills the user list, keeping the selection when asked to.
    virtual void InitUser(bool keepSelection) = 0;
    // Shows the caution notice the first time in a run.
    virtual void ShowCautionOnce() = 0;
    // After a password change: the password of the login in effect becomes the stored password,
    // with which a reconnect logs in again (kept in memory only).
    virtual void SetPassword(const QString &password) = 0;
};
