#include "platform/serial_devices.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <algorithm>
#include <utility>

namespace platform {

namespace {

QString readAttribute(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // sysfs attributes are a line of text; a few hundred bytes is more than any of ours.
    return QString::fromUtf8(file.read(512)).trimmed();
}

// A serial_core port whose slot holds no UART reports the type 0 (PORT_UNKNOWN).
bool isEmptyUartSlot(const QString &ttyFolder)
{
    const QString type = readAttribute(ttyFolder + QStringLiteral("/type"));
    return !type.isEmpty() && type == QLatin1String("0");
}

// Walks up from the tty's device to the USB device that carries idVendor and idProduct,
// never above the sysfs root.
void readUsbParent(const QString &sysfsRoot, const QString &deviceFolder, SerialDevice &device)
{
    const QString root = QFileInfo(sysfsRoot).canonicalFilePath();
    QDir dir(deviceFolder);
    while (dir.absolutePath().startsWith(root) && dir.absolutePath() != root) {
        const QString vendor = readAttribute(dir.filePath(QStringLiteral("idVendor")));
        const QString product = readAttribute(dir.filePath(QStringLiteral("idProduct")));
        if (!vendor.isEmpty() && !product.isEmpty()) {
            device.usb = true;
            device.usbId = vendor.toLower() + QLatin1Char(':') + product.toLower();
            device.product = readAttribute(dir.filePath(QStringLiteral("product")));
            device.manufacturer = readAttribute(dir.filePath(QStringLiteral("manufacturer")));
            return;
        }
        if (!dir.cdUp())
            return;
    }
}

// Device node -> its by-id name, for every node udev made one for; the first link by name wins.
QHash<QString, QString> byIdNames(const QString &devRoot)
{
    QHash<QString, QString> names;
    const QDir byId(devRoot + QStringLiteral("/serial/by-id"));
    const QStringList links = byId.entryList(QDir::System | QDir::Files | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString &link : links) {
        const QString path = byId.filePath(link);
        const QString node = QFileInfo(path).canonicalFilePath();
        if (!node.isEmpty() && !names.contains(node))
            names.insert(node, path);
    }
    return names;
}

// "ttyS10" sorts as ("ttyS", 10), so that it follows "ttyS2".
std::pair<QString, qulonglong> naturalKey(const QString &name)
{
    qsizetype digits = name.size();
    while (digits > 0 && name.at(digits - 1).isDigit())
        --digits;
    return {name.left(digits), name.mid(digits).toULongLong()};
}

} // namespace

QList<SerialDevice> listSerialDevices(const SerialDeviceRoots &roots)
{
    QList<SerialDevice> devices;
    const QDir ttyClass(roots.sysfs + QStringLiteral("/class/tty"));
    const QStringList names = ttyClass.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::System);
    const QHash<QString, QString> stableNames = byIdNames(roots.dev);
    for (const QString &name : names) {
        const QString folder = ttyClass.filePath(name);
        const QFileInfo deviceLink(folder + QStringLiteral("/device"));
        if (!deviceLink.exists())
            continue;
        if (isEmptyUartSlot(folder))
            continue;
        SerialDevice device;
        device.name = name;
        device.devicePath = roots.dev + QLatin1Char('/') + name;
        const QString driver = QFileInfo(deviceLink.canonicalFilePath() + QStringLiteral("/driver")).canonicalFilePath();
        if (!driver.isEmpty())
            device.driver = QFileInfo(driver).fileName();
        readUsbParent(roots.sysfs, deviceLink.canonicalFilePath(), device);
        device.stablePath = stableNames.value(QFileInfo(device.devicePath).canonicalFilePath(), device.devicePath);
        devices.append(device);
    }
    std::sort(devices.begin(), devices.end(),
              [](const SerialDevice &a, const SerialDevice &b) { return naturalKey(a.name) < naturalKey(b.name); });
    return devices;
}

} // namespace platform
