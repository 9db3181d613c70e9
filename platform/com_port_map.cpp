#include "platform/com_port_map.h"

#include "platform/private_folders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace platform {

namespace {

const QLatin1String prefix("COM");

bool sameFile(const QString &a, const QString &b)
{
    const QString canonical = QFileInfo(a).canonicalFilePath();
    return !canonical.isEmpty() && canonical == QFileInfo(b).canonicalFilePath();
}

int numberIn(const QMap<int, QString> &map, const QString &stablePath, const QString &devicePath)
{
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        // A link to an unplugged device keeps its number: its text still names the device.
        if (it.value() == stablePath || it.value() == devicePath || sameFile(it.value(), devicePath))
            return it.key();
    }
    return 0;
}

} // namespace

ComPortMap::ComPortMap(QString folder)
    : m_folder(std::move(folder))
{
}

QMap<int, QString> ComPortMap::entries() const
{
    QMap<int, QString> map;
    // A looser folder of ours is tightened when it is read too, not only when a link is made.
    if (QFileInfo(m_folder).isDir())
        makePrivateFolders(m_folder);
    const QDir dir(m_folder);
    const QStringList names = dir.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot);
    for (const QString &name : names) {
        const int number = comPortNumber(name);
        const QFileInfo link(dir.filePath(name));
        if (number > 0 && link.isSymLink())
            map.insert(number, link.symLinkTarget());
    }
    return map;
}

int ComPortMap::numberOf(const QString &stablePath, const QString &devicePath) const
{
    return numberIn(entries(), stablePath, devicePath);
}

int ComPortMap::bind(const QString &stablePath, const QString &devicePath)
{
    const QMap<int, QString> map = entries();
    if (const int known = numberIn(map, stablePath, devicePath))
        return known;
    if (!makePrivateFolders(m_folder))
        return 0;
    int number = 1;
    while (map.contains(number) || QFileInfo::exists(QDir(m_folder).filePath(comPortName(number))))
        ++number;
    const QString target = stablePath.isEmpty() ? devicePath : stablePath;
    return QFile::link(target, QDir(m_folder).filePath(comPortName(number))) ? number : 0;
}

QString comPortName(int number)
{
    return prefix + QString::number(number);
}

int comPortNumber(const QString &portName)
{
    if (!portName.startsWith(prefix) || portName.size() == prefix.size())
        return 0;
    bool ok = false;
    const int number = portName.mid(prefix.size()).toInt(&ok);
    // Only the plain decimal form: "COM07" or "COM+7" would let two links claim one number.
    return ok && number > 0 && comPortName(number) == portName ? number : 0;
}

} // namespace platform
