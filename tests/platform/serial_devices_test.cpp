/*
 * Checks the Linux serial port listing and the COM number map against a FakeSerialTree, which
 * builds sysfs and /dev entries under its own roots. listSerialDevices reads the given sysfs and
 * dev roots and returns ports with their names, USB ids, driver and paths. ComPortMap keeps COMn
 * symbolic links in a folder: it binds a stable path to the lowest free number and finds that
 * number again on later runs. comPortNumber and comPortName convert between names and numbers.
 */
#include "platform/com_port_map.h"
#include "platform/serial_devices.h"
#include "tests/common/fake_serial_tree.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

using namespace platform;
using testing_support::FakeSerialTree;

namespace {

// Device names in list order, so that the expected order is compared in one assertion.
QStringList namesOf(const QList<SerialDevice> &devices)
{
    QStringList names;
    for (const auto &d : devices)
        names << d.name;
    return names;
}

} // namespace

TEST(SerialDevicesTest, ListsDevicePortsOnlyInNaturalOrder)
{
    FakeSerialTree tree;
    tree.addUartPort(QStringLiteral("ttyS10"));
    tree.addUartPort(QStringLiteral("ttyS2"));
    tree.addUartPort(QStringLiteral("ttyS3"), QStringLiteral("0"));
    tree.addVirtualTerminal(QStringLiteral("tty1"));
    tree.addUsbPort(QStringLiteral("ttyUSB0"), QStringLiteral("1209"), QStringLiteral("6C78"));

    const auto devices = listSerialDevices({tree.sysfs(), tree.dev()});
    // ttyS3, added with "0", and the virtual terminal tty1 are left out. ttyS2 sorts before ttyS10
    // because numbers compare by value, not as text.
    EXPECT_EQ(namesOf(devices), (QStringList{"ttyS2", "ttyS10", "ttyUSB0"}));
}

TEST(SerialDevicesTest, UsbPortsCarryTheirIdsAndNamesFromTheUsbParent)
{
    FakeSerialTree tree;
    tree.addUsbPort(QStringLiteral("ttyUSB0"), QStringLiteral("1209"), QStringLiteral("6C78"),
                    QStringLiteral("Bus adapter"), QStringLiteral("Maker"));
    tree.addUsbPort(QStringLiteral("ttyACM0"), QStringLiteral("2341"), QStringLiteral("0043"), {}, {},
                    QStringLiteral("cdc_acm"));
    tree.addUartPort(QStringLiteral("ttyS0"));

    const auto devices = listSerialDevices({tree.sysfs(), tree.dev()});
    ASSERT_EQ(namesOf(devices), (QStringList{"ttyACM0", "ttyS0", "ttyUSB0"}));
    // Sorted by name, the three ports come as ttyACM0, ttyS0, ttyUSB0.
    const SerialDevice &acm = devices[0], &uart = devices[1], &usb = devices[2];

    EXPECT_TRUE(usb.usb);
    // The product id given as "6C78" comes back in lower case, joined to the vendor id with a
    // colon.
    EXPECT_EQ(usb.usbId, QStringLiteral("1209:6c78"));
    EXPECT_EQ(usb.product, QStringLiteral("Bus adapter"));
    EXPECT_EQ(usb.manufacturer, QStringLiteral("Maker"));
    // No driver was passed for ttyUSB0, yet it reports ftdi_sio, and the UART reports serial8250;
    // the ACM port reports the cdc_acm it was given.
    EXPECT_EQ(usb.driver, QStringLiteral("ftdi_sio"));
    EXPECT_EQ(usb.devicePath, tree.dev() + QStringLiteral("/ttyUSB0"));

    EXPECT_TRUE(acm.usb);
    EXPECT_EQ(acm.usbId, QStringLiteral("2341:0043"));
    EXPECT_TRUE(acm.product.isEmpty());
    EXPECT_EQ(acm.driver, QStringLiteral("cdc_acm"));

    EXPECT_FALSE(uart.usb);
    EXPECT_TRUE(uart.usbId.isEmpty());
    EXPECT_EQ(uart.driver, QStringLiteral("serial8250"));
}

TEST(SerialDevicesTest, StablePathIsTheByIdNameWhenUdevMadeOne)
{
    FakeSerialTree tree;
    tree.addUsbPort(QStringLiteral("ttyUSB0"), QStringLiteral("1209"), QStringLiteral("6c78"));
    tree.addUartPort(QStringLiteral("ttyS0"));
    const QString byId = tree.addById(QStringLiteral("ttyUSB0"), QStringLiteral("usb-Maker_Adapter_42-if00-port0"));

    const auto devices = listSerialDevices({tree.sysfs(), tree.dev()});
    ASSERT_EQ(devices.size(), 2);
    EXPECT_EQ(devices[1].stablePath, byId);
    // Sorted by name, the UART comes first; it has no by-id link, so it keeps its device path as
    // its stable path.
    EXPECT_EQ(devices[0].stablePath, devices[0].devicePath);
}

TEST(SerialDevicesTest, EachDeviceTakesTheFirstOfItsByIdNames)
{
    FakeSerialTree tree;
    tree.addUsbPort(QStringLiteral("ttyUSB0"), QStringLiteral("1209"), QStringLiteral("6c78"));
    tree.addUsbPort(QStringLiteral("ttyUSB1"), QStringLiteral("1209"), QStringLiteral("6c78"));
    tree.addById(QStringLiteral("ttyUSB0"), QStringLiteral("usb-Maker_Adapter_42-if00-port0"));
    const QString first = tree.addById(QStringLiteral("ttyUSB0"), QStringLiteral("usb-Maker_Adapter_41-if00-port0"));
    const QString other = tree.addById(QStringLiteral("ttyUSB1"), QStringLiteral("usb-Maker_Adapter_43-if00-port0"));

    const auto devices = listSerialDevices({tree.sysfs(), tree.dev()});
    ASSERT_EQ(devices.size(), 2);
    // ttyUSB0 has two by-id names. The expected one ends in _41 and was added after the _42 one,
    // so the choice follows name order, not the order of adding.
    EXPECT_EQ(devices[0].stablePath, first);
    EXPECT_EQ(devices[1].stablePath, other);
}

TEST(SerialDevicesTest, MissingSysfsListsNothing)
{
    EXPECT_TRUE(listSerialDevices({QStringLiteral("/nonexistent/sys"), QStringLiteral("/nonexistent/dev")}).isEmpty());
}

TEST(ComPortNameTest, OnlyPlainComNumbersCount)
{
    const struct {
        const char *name;
        int number;
    } cases[] = {{"COM1", 1}, {"COM7", 7}, {"COM255", 255}, {"COM0", 0}, {"COM", 0}, {"COM07", 0},
                 {"COM+7", 0}, {"com7", 0}, {"COM7x", 0}, {"ttyUSB0", 0}, {"COM-1", 0}};
    // Leading zeros, signs, lower case, trailing text and other names all give 0, the same value
    // as COM0, so 0 means no usable number.
    for (const auto &c : cases)
        EXPECT_EQ(comPortNumber(QLatin1String(c.name)), c.number) << c.name;
    EXPECT_EQ(comPortName(12), QStringLiteral("COM12"));
}

TEST(ComPortMapTest, BindsTheLowestFreeNumberOnceAndKeepsIt)
{
    FakeSerialTree tree;
    tree.addUsbPort(QStringLiteral("ttyUSB0"), QStringLiteral("1209"), QStringLiteral("6c78"));
    tree.addUartPort(QStringLiteral("ttyS0"));
    const QString byId = tree.addById(QStringLiteral("ttyUSB0"), QStringLiteral("usb-adapter"));
    QDir().mkpath(tree.comMap());
    // A number the user bound by hand to something else stays taken.
    QFile::link(QStringLiteral("/dev/null"), tree.comMap() + QStringLiteral("/COM1"));

    ComPortMap map(tree.comMap());
    // COM1 points to /dev/null, not to any port here, so the first bind skips it and gets 2, and
    // the next bind gets 3.
    EXPECT_EQ(map.bind(byId, tree.dev() + QStringLiteral("/ttyUSB0")), 2);
    EXPECT_EQ(map.bind(tree.dev() + QStringLiteral("/ttyS0"), tree.dev() + QStringLiteral("/ttyS0")), 3);
    // The link records the by-id path, not the current node, so the number follows the adapter.
    EXPECT_EQ(QFileInfo(tree.comMap() + QStringLiteral("/COM2")).symLinkTarget(), byId);

    // A later run, with the adapter plugged in under another node name, finds the same number.
    ComPortMap again(tree.comMap());
    // The same by-id path with the new node ttyUSB1 finds COM2 again. entries counts COM1 to COM3,
    // the hand-made link included.
    EXPECT_EQ(again.bind(byId, tree.dev() + QStringLiteral("/ttyUSB1")), 2);
    EXPECT_EQ(again.numberOf(tree.dev() + QStringLiteral("/ttyS0"), tree.dev() + QStringLiteral("/ttyS0")), 3);
    EXPECT_EQ(again.entries().size(), 3);
}

TEST(ComPortMapTest, AnUnpluggedDeviceKeepsItsNumber)
{
    FakeSerialTree tree;
    ComPortMap map(tree.comMap());
    const QString gone = tree.dev() + QStringLiteral("/serial/by-id/usb-unplugged");
    // The by-id path does not exist in the tree, yet the device is bound, and it keeps COM1 when
    // asked under another node name.
    EXPECT_EQ(map.bind(gone, tree.dev() + QStringLiteral("/ttyUSB3")), 1);
    EXPECT_EQ(map.bind(QStringLiteral("/dev/other"), QStringLiteral("/dev/other")), 2);
    EXPECT_EQ(map.numberOf(gone, tree.dev() + QStringLiteral("/ttyUSB0")), 1);
}

TEST(ComPortMapTest, AHandMadeLinkToAnyNodeIsFoundThroughTheNode)
{
    FakeSerialTree tree;
    tree.addUartPort(QStringLiteral("ttyS0"));
    QDir().mkpath(tree.comMap());
    QFile::link(tree.dev() + QStringLiteral("/ttyS0"), tree.comMap() + QStringLiteral("/COM7"));
    // The same node reached by another path is the same port.
    QFile::link(tree.dev() + QStringLiteral("/ttyS0"), tree.dev() + QStringLiteral("/alias"));

    ComPortMap map(tree.comMap());
    // Looked up through /alias, the port still finds the hand-made COM7, because both paths lead
    // to the same node.
    EXPECT_EQ(map.numberOf(tree.dev() + QStringLiteral("/alias"), tree.dev() + QStringLiteral("/alias")), 7);
    // A port with no link in the map gets 0.
    EXPECT_EQ(map.numberOf(QStringLiteral("/dev/zero"), QStringLiteral("/dev/zero")), 0);
}

TEST(ComPortMapTest, AnUnwritableFolderBindsNothing)
{
    FakeSerialTree tree;
    QFile blocker(tree.root() + QStringLiteral("/file"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // A plain file stands where the map folder's parent should be, so the folder cannot be made
    // and bind returns 0.
    ComPortMap map(tree.root() + QStringLiteral("/file/ports"));
    EXPECT_EQ(map.bind(QStringLiteral("/dev/ttyS0"), QStringLiteral("/dev/ttyS0")), 0);
}
