#pragma once

#include "platform/settings_store.h"

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

#include <map>

namespace app_testing {

// A user of the program of its own for one test: HOME, the XDG folders (settings, data, cache,
// runtime) and a working folder in a fresh temporary folder, set for the whole process while
// the sandbox lives, so that the program under test never touches the real user's settings and
// tests run side by side. The working folder sees the repository's DATA/ (language and
// parameter-description workbooks, status files) as the program's own.
class AppSandbox {
public:
    AppSandbox();
    ~AppSandbox();
    AppSandbox(const AppSandbox &) = delete;
    AppSandbox &operator=(const AppSandbox &) = delete;

    QString root() const { return m_dir.path(); }
    QString home() const { return root() + QStringLiteral("/home"); }
    QString workDir() const { return root() + QStringLiteral("/work"); }
    QString configDir() const { return root() + QStringLiteral("/config"); }
    QString runtimeDir() const { return root() + QStringLiteral("/runtime"); }
    // The program's settings file and its folder of COM links.
    QString settingsFile() const;
    QString comPortFolder() const;

    // A setting written before the program starts (or read after).
    void setSetting(const QString &section, const QString &name, const platform::SettingsStore::Value &value);
    std::optional<platform::SettingsStore::Value> setting(const QString &section, const QString &name) const;
    // Binds COM<number> to a device path, as a user does with ln -s.
    bool bindComPort(int number, const QString &path);

    // Everything the program has logged in this sandbox so far.
    QString logText() const;
    // The environment of a program started as a process of its own in this sandbox.
    QStringList processEnvironment() const;

private:
    QTemporaryDir m_dir;
    std::map<QByteArray, std::optional<QByteArray>> m_savedEnvironment;
    QString m_savedWorkDir;
};

} // namespace app_testing
