#pragma once

#include <QMap>
#include <QString>

namespace platform {

// The program names its serial ports COM1, COM2, ... This map binds such a number to a device
// through a folder of symbolic links named after the port: "COM7 -> /dev/serial/by-id/usb-...".
// The folder is the whole state, so the numbers survive restarts and re-plugging, a person reads
// them with `ls -l`, and anyone binds any device (a pseudo-terminal, a by-id name) with `ln -s`.
class ComPortMap {
public:
    explicit ComPortMap(QString folder);

    const QString &folder() const { return m_folder; }

    // Port number -> the path its link names, for every COMn link of the folder.
    QMap<int, QString> entries() const;
    // The number bound to a device known by its stable path and its node; 0 when none is.
    int numberOf(const QString &stablePath, const QString &devicePath) const;
    // The device's number, binding the lowest free one to its stable path when it has none yet;
    // 0 when the folder cannot be written.
    int bind(const QString &stablePath, const QString &devicePath);

private:
    QString m_folder;
};

// "COM7" for 7.
QString comPortName(int number);
// 7 for "COM7"; 0 for any text that is not "COM" followed by a positive number.
int comPortNumber(const QString &portName);

} // namespace platform
