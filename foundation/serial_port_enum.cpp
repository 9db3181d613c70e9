/*
 * Lists serial ports by joining the kernel's serial devices with the COM links in the user's port
 * folder, giving each a COM number through platform::ComPortMap and turning them into
 * tSerialPortInfo records sorted by that number. EnumSerialPorts copies this list into a caller's
 * array. With probe set, it first opens each port through SerialPortSystem::probe and drops the
 * ones that fail. IsAdapterComPort uses the same list to test one number. OpenComPort finds a
 * number through the same link folder, opens the device and turns the errno into a text for the
 * user. A default SerialPortSystem binds all of this to the real folder, an exclusive open and the
 * application log.
 */
#include "foundation/serial_port_enum.h"

#include "foundation/log.h"
#include "foundation/string_ids.h"
#include "platform/serial_port.h"
#include "platform/settings_store.h"
#include "res/string_table.h"

#include <QFile>
#include <QFileInfo>
#include <QList>

#include <algorithm>
#include <cerrno>
#include <system_error>

#include <sys/stat.h>
#include <sys/sysmacros.h>

namespace {

// Every text field of a record is cut to this many characters through cut().
constexpr qsizetype maxTextLength = 127;

QString cut(const QString &text)
{
    return text.left(maxTextLength);
}

int openExclusively(const QString &devicePath)
{
    std::error_code error;
    auto port = platform::SerialPort::open(devicePath.toStdString(), error);
    // Only the outcome of the open counts; the port object is dropped at return. A failure that
    // carries no error code is answered as EIO, so a failed probe never answers 0.
    return port ? 0 : (error.value() ? error.value() : EIO);
}

// Unix98 pseudo-terminal slaves have the character majors 136..143.
bool isPseudoTerminal(const QString &node)
{
    struct stat status {};
    // A failed stat, or a node that is not a character device, is never taken for a
    // pseudo-terminal.
    if (::stat(QFile::encodeName(node).constData(), &status) != 0 || !S_ISCHR(status.st_mode))
        return false;
    const unsigned int major = ::major(status.st_rdev);
    return major >= 136 && major <= 143;
}

// Every port with its number: the kernel's serial devices, then devices that only a COM link
// names (a pseudo-terminal, a port the user bound by hand), sorted by number.
QList<tSerialPortInfo> collectPorts(const SerialPortSystem &system)
{
    platform::ComPortMap map(system.comMapFolder);
    QList<std::pair<int, tSerialPortInfo>> ports;
    QStringList listed;
    for (const platform::SerialDevice &device : platform::listSerialDevices(system.roots)) {
        // bind gives the device its COM number, or 0 or less when there is none. The canonical
        // path is recorded even for an unnumbered device, so the link pass below does not add it
        // again.
        const int number = map.bind(device.stablePath, device.devicePath);
        listed << QFileInfo(device.devicePath).canonicalFilePath();
        if (number <= 0)
            continue; // without a number nothing can name the port
        tSerialPortInfo info;
        info.devicePath = cut(device.devicePath);
        info.portName = cut(platform::comPortName(number));
        info.usb = device.usb;
        info.hardwareId = cut(device.usbId);
        // The port counts as the adapter only when its USB id matches kAdapterUsbId exactly.
        info.adapter = device.usbId == QLatin1String(kAdapterUsbId);
        info.description = cut(device.product.isEmpty() ? device.driver : device.product);
        // The kernel's name tells a Linux user which device it is when USB gives no product.
        const QString shown = device.product.isEmpty() ? device.name : device.product;
        info.friendlyName = cut(shown + QStringLiteral(" (") + info.portName + QLatin1Char(')'));
        ports.append({number, info});
    }
    const QMap<int, QString> links = map.entries();
    for (auto it = links.cbegin(); it != links.cend(); ++it) {
        // Links are followed to their target. A dangling link gives an empty canonical path and is
        // skipped, and so is a link whose target the kernel pass already listed.
        const QString node = QFileInfo(it.value()).canonicalFilePath();
        if (node.isEmpty() || listed.contains(node))
            continue;
        // A number already held by a kernel device wins over a link with the same number.
        if (std::any_of(ports.cbegin(), ports.cend(), [&](const auto &p) { return p.first == it.key(); }))
            continue;
        tSerialPortInfo info;
        info.devicePath = cut(it.value());
        info.portName = cut(platform::comPortName(it.key()));
        // A pseudo-terminal is bound only by hand, to reach a unit without the adapter's USB
        // port: the simulator, or a bridge to an adapter elsewhere. It stands for the adapter.
        info.adapter = isPseudoTerminal(node);
        ports.append({it.key(), info});
    }
    // Orders the records by number; for example, kernel devices bound as COM3 and COM1 plus a link
    // COM2 come out as COM1, COM2, COM3.
    std::stable_sort(ports.begin(), ports.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    QList<tSerialPortInfo> result;
    for (const auto &p : ports)
        result.append(p.second);
    return result;
}

QString openErrorText(const QString &portName, const QString &devicePath, int error)
{
    // EACCES and EPERM both get the dialout advice; any other code falls back to the C library's
    // message for it.
    if (error == EACCES || error == EPERM)
        return QStringLiteral("Cannot open %1 (%2): permission denied. Serial ports belong to the group "
                              "'dialout'; add your user to it (sudo usermod -aG dialout $USER) and log in again.")
            .arg(portName, devicePath);
    if (error == EBUSY)
        return QStringLiteral("Cannot open %1 (%2): the port is in use by another program.").arg(portName, devicePath);
    return QStringLiteral("Cannot open %1 (%2): %3.")
        .arg(portName, devicePath, QString::fromStdString(std::generic_category().message(error)));
}

} // namespace

QString ComPortFolder()
{
    const QString settings =
        platform::SettingsStore::userFilePath(res::stringText(ids::CompanyName), res::stringText(ids::AppTitle));
    return QFileInfo(settings).path() + QLatin1String("/ports");
}

std::unique_ptr<platform::SerialPort> OpenComPort(int port, QString &error)
{
    // The number is looked up only among the links in ComPortFolder(); a number without a link
    // there fails with a text that names that folder.
    const platform::ComPortMap map(ComPortFolder());
    const QString path = map.entries().value(port);
    if (path.isEmpty()) {
        error = QStringLiteral("%1 is bound to no device (no link in %2).").arg(platform::comPortName(port), map.folder());
        return nullptr;
    }
    std::error_code code;
    auto serial = platform::SerialPort::open(path.toStdString(), code);
    // As in the probe, a failure without an error code is worded as EIO.
    if (!serial)
        error = openErrorText(platform::comPortName(port), path, code.value() ? code.value() : EIO);
    return serial;
}

SerialPortSystem::SerialPortSystem()
    : comMapFolder(ComPortFolder())
    , probe(openExclusively)
    , report([](const QString &text) {
        // Reports go to the log at level 1 without a message box, and are dropped while no
        // application log is set.
        if (CLog *log = AppLog())
            log->WriteEntry(false, 0, 1, QStringLiteral("EnumSerialPorts"), __LINE__, text);
    })
{
}

int EnumSerialPorts(tSerialPortInfo *records, int capacity, bool probe)
{
    return EnumSerialPorts(records, capacity, probe, SerialPortSystem());
}

int EnumSerialPorts(tSerialPortInfo *records, int capacity, bool probe, const SerialPortSystem &system)
{
    if (capacity < 0)
        return 0;
    // All capacity records are reset first, so slots past the ports found come back as default
    // records.
    for (int i = 0; records && i < capacity; ++i)
        records[i] = tSerialPortInfo();

    const QList<tSerialPortInfo> ports = collectPorts(system);
    int count = static_cast<int>(ports.size());
    // With no array only the count is wanted, and it is the full count without any probing, even
    // when probe is set.
    if (!records || count == 0)
        return count;

    int filled = 0;
    for (const tSerialPortInfo &port : ports) {
        // Ports past capacity are neither probed nor subtracted, so the answer can exceed the
        // number filled. With 5 ports, capacity 3 and one failing probe among the first three, 3
        // records are filled and 4 is returned.
        if (filled >= capacity)
            break;
        if (probe) {
            const int error = system.probe(port.devicePath);
            if (error != 0) {
                // Only permission failures are reported; a busy port or any other error drops the
                // port silently.
                if ((error == EACCES || error == EPERM) && system.report)
                    system.report(openErrorText(port.portName, port.devicePath, error));
                --count;
                continue;
            }
        }
        records[filled] = port;
        // collectPorts gives a link-only port no friendly name, so here it shows its port name,
        // such as COM7.
        if (records[filled].friendlyName.isEmpty())
            records[filled].friendlyName = records[filled].portName;
        ++filled;
    }
    return count;
}

bool IsAdapterComPort(int port)
{
    return IsAdapterComPort(port, SerialPortSystem());
}

bool IsAdapterComPort(int port, const SerialPortSystem &system)
{
    // Builds the whole port list again for each query, without probing, and matches the number
    // read back from each port name.
    const QList<tSerialPortInfo> ports = collectPorts(system);
    return std::any_of(ports.cbegin(), ports.cend(), [port](const tSerialPortInfo &record) {
        return record.adapter && platform::comPortNumber(record.portName) == port;
    });
}
