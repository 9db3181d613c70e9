#pragma once

#include "platform/com_port_map.h"
#include "platform/serial_devices.h"
#include "platform/serial_port.h"

#include <QString>

#include <functional>
#include <memory>

// One serial port as the settings page and the device search see it. Port names are "COM"
// and a number (platform/com_port_map.h binds the numbers to devices); texts are cut at 127
// characters.
struct tSerialPortInfo {
    QString devicePath;   // the device node or the path a COM link names
    QString friendlyName; // "<USB product or kernel name> (COM7)"; the port name when there is neither
    QString portName;     // "COM7"
    QString description;  // the USB product, else the kernel driver
    bool usb = false;
    QString hardwareId;   // "vvvv:pppp" of a USB port, else empty
    bool adapter = false; // the interface adapter's port: its USB id, or a pseudo-terminal bound by hand
};

// The interface adapter's USB vendor and product id, as the hardware id of its port shows it.
inline constexpr char kAdapterUsbId[] = "1209:6c78";

// The folder of the user's COM links, beside the settings file.
QString ComPortFolder();

// Opens COMn exclusively, as the link and the probe do. On failure error says why in words a
// Linux user understands (an unbound number, the dialout group, a port in use).
std::unique_ptr<platform::SerialPort> OpenComPort(int port, QString &error);

// Where the enumeration looks and how it opens a port; tests replace every part.
struct SerialPortSystem {
    platform::SerialDeviceRoots roots;
    QString comMapFolder;
    // Opens the port as the link does (exclusively) and closes it again: 0, or the errno.
    std::function<int(const QString &devicePath)> probe;
    // Where a port that the user may not open is reported (the log, at warning level).
    std::function<void(const QString &text)> report;

    SerialPortSystem();
};

// Counts the serial ports and fills up to capacity records (none: count only). With probe set
// every filled port is opened once; a port that does not open (held by another program, no
// permission) is removed and not counted. A negative capacity gives 0.
int EnumSerialPorts(tSerialPortInfo *records, int capacity, bool probe);
int EnumSerialPorts(tSerialPortInfo *records, int capacity, bool probe, const SerialPortSystem &system);

// True when COM<port> is a port of the interface adapter (tSerialPortInfo::adapter).
bool IsAdapterComPort(int port);
bool IsAdapterComPort(int port, const SerialPortSystem &system);
