/*
 * Gives one test a private user. The constructor makes the folder tree in a temporary folder,
 * limits the runtime folder to its owner, and links the repository's DATA into the working folder.
 * It then points HOME and the XDG variables at the sandbox, remembering their old values, and
 * makes the working folder current. The destructor puts the working folder and each variable back
 * before the temporary folder is removed. Settings go through a SettingsStore opened on the
 * settings file for each call, and logText joins the program's log files.
 */
#include "tests/app/harness/app_sandbox.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcessEnvironment>

#ifndef TORVA_SOURCE_DIR
#error "the harness needs TORVA_SOURCE_DIR"
#endif

namespace app_testing {

namespace {

// Paired by index with the values array in the constructor; both must stay in the same order.
const QByteArray kVariables[] = {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR"};

} // namespace

AppSandbox::AppSandbox()
{
    QDir dir(root());
    for (const char *folder : {"home", "work", "config", "data", "cache", "runtime"})
        dir.mkpath(QString::fromLatin1(folder));
    // Owner-only access for the runtime folder.
    QFile::setPermissions(runtimeDir(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QFile::link(QStringLiteral(TORVA_SOURCE_DIR "/DATA"), workDir() + QStringLiteral("/DATA"));

    const QString values[] = {home(), configDir(), root() + QStringLiteral("/data"), root() + QStringLiteral("/cache"),
                              runtimeDir()};
    for (std::size_t i = 0; i < std::size(kVariables); ++i) {
        const QByteArray &name = kVariables[i];
        // An unset variable is remembered as nullopt, so the destructor unsets it instead of
        // setting it to empty.
        m_savedEnvironment[name] =
            qEnvironmentVariableIsSet(name.constData()) ? std::optional(qgetenv(name.constData())) : std::nullopt;
        qputenv(name.constData(), QFile::encodeName(values[i]));
    }
    m_savedWorkDir = QDir::currentPath();
    QDir::setCurrent(workDir());
}

AppSandbox::~AppSandbox()
{
    // The body runs before m_dir is destroyed, so the process leaves the temporary folder before
    // it is deleted.
    QDir::setCurrent(m_savedWorkDir);
    for (const auto &[name, value] : m_savedEnvironment) {
        if (value)
            qputenv(name.constData(), *value);
        else
            qunsetenv(name.constData());
    }
}

QString AppSandbox::settingsFile() const
{
    return configDir() + QStringLiteral("/VELTRON/Torva/settings.conf");
}

QString AppSandbox::comPortFolder() const
{
    return configDir() + QStringLiteral("/VELTRON/Torva/ports");
}

void AppSandbox::setSetting(const QString &section, const QString &name, const platform::SettingsStore::Value &value)
{
    platform::SettingsStore(settingsFile()).setValue(section, name, value);
}

std::optional<platform::SettingsStore::Value> AppSandbox::setting(const QString &section, const QString &name) const
{
    return platform::SettingsStore(settingsFile()).value(section, name);
}

bool AppSandbox::bindComPort(int number, const QString &path)
{
    QDir().mkpath(comPortFolder());
    const QString link = comPortFolder() + QStringLiteral("/COM%1").arg(number);
    // QFile::link does not overwrite an existing entry, so an earlier binding is removed first.
    QFile::remove(link);
    return QFile::link(path, link);
}

QString AppSandbox::logText() const
{
    QString text;
    // All *Log.txt files under LOG are read in sorted path order. Files that cannot be opened are
    // skipped, and a missing folder gives an empty text.
    QDirIterator files(workDir() + QStringLiteral("/LOG"), {QStringLiteral("*Log.txt")}, QDir::Files);
    QStringList names;
    while (files.hasNext())
        names << files.next();
    names.sort();
    for (const QString &name : names) {
        QFile file(name);
        if (file.open(QIODevice::ReadOnly))
            text += QString::fromUtf8(file.readAll());
    }
    return text;
}

QStringList AppSandbox::processEnvironment() const
{
    // The system environment is read at call time, so it already carries the sandbox's HOME and
    // XDG values.
    return QProcessEnvironment::systemEnvironment().toStringList();
}

} // namespace app_testing
