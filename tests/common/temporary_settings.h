#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <QtGlobal>

namespace testing_support {

// Points the user's settings store ($XDG_CONFIG_HOME) at a fresh, empty folder while it
// lives, so that a test starts from an empty store and never touches a real one.
class TemporarySettings {
public:
    TemporarySettings()
        : m_previous(qgetenv("XDG_CONFIG_HOME"))
        , m_hadPrevious(qEnvironmentVariableIsSet("XDG_CONFIG_HOME"))
    {
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_dir.path()));
    }
    ~TemporarySettings()
    {
        if (m_hadPrevious)
            qputenv("XDG_CONFIG_HOME", m_previous);
        else
            qunsetenv("XDG_CONFIG_HOME");
    }
    TemporarySettings(const TemporarySettings &) = delete;
    TemporarySettings &operator=(const TemporarySettings &) = delete;

    QString root() const { return m_dir.path(); }
    // The store file of the program's company and application.
    QString programFile() const { return m_dir.path() + QStringLiteral("/VELTRON/Torva/settings.conf"); }

private:
    QTemporaryDir m_dir;
    QByteArray m_previous;
    bool m_hadPrevious;
};

} // namespace testing_support
