#pragma once

#include <QList>
#include <QString>

namespace platform {

// A serial device the kernel knows, as read from sysfs.
struct SerialDevice {
    QString name;        // kernel name, for example "ttyUSB0"
    QString devicePath;  // the node under the device folder, for example "/dev/ttyUSB0"
    QString stablePath;  // a name that survives re-plugging ("/dev/serial/by-id/..."), else devicePath
    QString driver;      // for example "ftdi_sio", "serial8250"; empty when unknown
    bool usb = false;
    QString usbId;       // "vvvv:pppp", vendor and product id in lower-case hex, for USB devices
    QString product;     // the USB product string, when the device gives one
    QString manufacturer;
};

// Where the lists are read; tests point both at a tree of their own.
struct SerialDeviceRoots {
    QString sysfs = QStringLiteral("/sys");
    QString dev = QStringLiteral("/dev");
};

// Every tty of <sysfs>/class/tty that belongs to a device, sorted by name as a person would
// (ttyS2 before ttyS10). Virtual terminals and pseudo-terminals have no device and are not
// listed, nor are legacy UART slots that hold no UART.
QList<SerialDevice> listSerialDevices(const SerialDeviceRoots &roots = {});

} // namespace platform
