#pragma once

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QTemporaryDir>

namespace testing_support {

// A sysfs and /dev of our own in a temporary folder, with the links the kernel and udev make.
class FakeSerialTree {
public:
    FakeSerialTree()
    {
        QDir(root()).mkpath(QStringLiteral("sys/class/tty"));
        QDir(root()).mkpath(QStringLiteral("dev/serial/by-id"));
    }

    QString root() const { return m_dir.path(); }
    QString sysfs() const { return root() + QStringLiteral("/sys"); }
    QString dev() const { return root() + QStringLiteral("/dev"); }
    QString comMap() const { return root() + QStringLiteral("/config/ports"); }

    // A USB serial adapter; empty product or manufacturer leave those files out.
    void addUsbPort(const QString &name, const QString &vendor, const QString &product,
                    const QString &productName = {}, const QString &manufacturer = {},
                    const QString &driver = QStringLiteral("ftdi_sio"))
    {
        const QString usb = QStringLiteral("devices/pci0000:00/usb1/1-%1").arg(++m_usbCount);
        write(usb + QStringLiteral("/idVendor"), vendor);
        write(usb + QStringLiteral("/idProduct"), product);
        if (!productName.isEmpty())
            write(usb + QStringLiteral("/product"), productName);
        if (!manufacturer.isEmpty())
            write(usb + QStringLiteral("/manufacturer"), manufacturer);
        addTty(name, usb + QStringLiteral("/1-%1:1.0/%2").arg(m_usbCount).arg(name), driver, {});
    }

    // A port of the machine itself; uartType "0" is an empty slot.
    void addUartPort(const QString &name, const QString &uartType = QStringLiteral("4"))
    {
        addTty(name, QStringLiteral("devices/platform/serial8250/tty/") + name, QStringLiteral("serial8250"), uartType);
    }

    // A terminal without a device, as virtual consoles are.
    void addVirtualTerminal(const QString &name)
    {
        QDir(sysfs()).mkpath(QStringLiteral("devices/virtual/tty/") + name);
        QFile::link(sysfs() + QStringLiteral("/devices/virtual/tty/") + name,
                    sysfs() + QStringLiteral("/class/tty/") + name);
        createNode(name);
    }

    // The udev by-id name of a node.
    QString addById(const QString &name, const QString &id)
    {
        const QString path = dev() + QStringLiteral("/serial/by-id/") + id;
        QFile::link(dev() + QLatin1Char('/') + name, path);
        return path;
    }

    // Points a node at another file (a pseudo-terminal) instead of a plain file.
    void replaceNode(const QString &name, const QString &target)
    {
        QFile::remove(dev() + QLatin1Char('/') + name);
        QFile::link(target, dev() + QLatin1Char('/') + name);
    }

private:
    void write(const QString &relative, const QString &text)
    {
        const QString path = sysfs() + QLatin1Char('/') + relative;
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        if (file.open(QIODevice::WriteOnly))
            file.write(text.toUtf8() + '\n');
    }

    void addTty(const QString &name, const QString &deviceFolder, const QString &driver, const QString &uartType)
    {
        QDir(sysfs()).mkpath(deviceFolder);
        QDir(sysfs()).mkpath(QStringLiteral("bus/drivers/") + driver);
        QFile::link(sysfs() + QStringLiteral("/bus/drivers/") + driver, sysfs() + QLatin1Char('/') + deviceFolder + QStringLiteral("/driver"));
        const QString ttyFolder = sysfs() + QStringLiteral("/class/tty/") + name;
        QDir().mkpath(ttyFolder);
        QFile::link(sysfs() + QLatin1Char('/') + deviceFolder, ttyFolder + QStringLiteral("/device"));
        if (!uartType.isEmpty())
            write(QStringLiteral("class/tty/") + name + QStringLiteral("/type"), uartType);
        createNode(name);
    }

    void createNode(const QString &name)
    {
        QFile node(dev() + QLatin1Char('/') + name);
        if (node.open(QIODevice::WriteOnly))
            node.close();
    }

    QTemporaryDir m_dir;
    int m_usbCount = 0;
};

} // namespace testing_support
