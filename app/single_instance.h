#pragma once

#include <QString>

#include <chrono>
#include <functional>

// One running program per user: a lock file held with flock for the life of the process. An
// instance that hangs in its own shutdown is ended by its successor through a private file
// beside the lock, into which the ending instance writes its process id.
class CSingleInstance {
public:
    // The folder of the lock: $XDG_RUNTIME_DIR, else the settings folder; both are the user's own.
    static QString DefaultFolder();

    explicit CSingleInstance(QString folder = DefaultFolder());
    ~CSingleInstance();
    CSingleInstance(const CSingleInstance &) = delete;
    CSingleInstance &operator=(const CSingleInstance &) = delete;

    // True when this object now holds the lock (or held it already); false while another
    // process holds it (tried again until `wait` has passed) or the lock file cannot be made.
    bool Acquire(std::chrono::milliseconds wait = std::chrono::milliseconds(0));
    bool IsHeld() const { return m_fd >= 0; }

    QString LockPath() const;
    QString PidPath() const;

    // Writes the own process id into the pid file, for a successor that finds this process
    // hanging; false when it cannot be written.
    bool PublishProcessId() const;
    // Removes the pid file when it names this process: called when the process ends normally.
    void WithdrawProcessId() const;

    using Reporter = std::function<void(const QString &text)>;
    // Ends the process the pid file names, but only when it runs this program's executable
    // and belongs to this user: SIGTERM, then SIGKILL when it has not ended after `grace`.
    // Anything else is left alone and reported. The file is removed afterwards. True when a
    // process was ended.
    bool KillPreviousInstance(const Reporter &report, std::chrono::milliseconds grace = std::chrono::milliseconds(2000)) const;

private:
    QString m_folder;
    int m_fd = -1;
};
