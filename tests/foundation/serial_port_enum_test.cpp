/*
 * Exercises serial-port enumeration and adapter detection against a fake sysfs and dev tree that
 * each test builds for itself. The fixture points a SerialPortSystem at the tree's roots and
 * COM-map folder. Its probe lambda records every opened path and returns the errno listed for that
 * path in failures, or 0 when the path is not listed. Its report lambda collects user-facing
 * messages. Tests fill the tree, bind COM numbers by placing COMn symlinks in the map folder, then
 * call EnumSerialPorts or IsAdapterComPort and check the records, the probe log and the reports.
 * Two tests use real pseudo-terminals from openpty so that a live device node exists behind a
 * binding.
 */
#include "foundation/serial_port_enum.h"
#include "platform/serial_port.h"
#include "tests/common/fake_serial_tree.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <pty.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

using testing_support::FakeSerialTree;

namespace {

// A vendor id unlike the adapter's, so ports carrying it must never be flagged as the adapter.
constexpr char otherVendor[] = "2341";

class SerialPortEnumTest : public ::testing::Test {
protected:
    SerialPortEnumTest()
    {
        system.roots = {tree.sysfs(), tree.dev()};
        system.comMapFolder = tree.comMap();
        // Returning 0 means the port opened. Every call is logged in probed, so a test can prove
        // that no port was opened at all.
        system.probe = [this](const QString &path) {
            probed << path;
            return failures.value(path, 0);
        };
        // Collects the messages enumeration reports to the user, such as a port refused for lack
        // of permission.
        system.report = [this](const QString &text) { reports << text; };
    }

    // Creates the map folder on demand, then links COM<number> to the target. QFile::link does not
    // replace an existing link and its result is ignored here, so each test binds a number only
    // once.
    void bind(int number, const QString &target)
    {
        QDir().mkpath(tree.comMap());
        QFile::link(target, tree.comMap() + QStringLiteral("/COM") + QString::number(number));
    }

    // Path of a device inside the fake dev folder, e.g. node("ttyS0") gives "<dev>/ttyS0".
    QString node(const char *name) const { return tree.dev() + QLatin1Char('/') + QLatin1String(name); }

    // Records are default-constructed, so slots the enumeration does not fill keep an empty
    // portName. The return value is the total count, which can exceed capacity, so it is handed
    // back through count instead of being inferred from the vector.
    std::vector<tSerialPortInfo> enumerate(int capacity, bool probe, int *count = nullptr)
    {
        std::vector<tSerialPortInfo> records(static_cast<std::size_t>(capacity));
        const int n = EnumSerialPorts(records.data(), capacity, probe, system);
        if (count)
            *count = n;
        return records;
    }

    FakeSerialTree tree;
    SerialPortSystem system;
    QStringList probed;
    QStringList reports;
    // Device path to errno for the probe lambda; paths not listed probe as openable.
    QHash<QString, int> failures;
};

} // namespace

TEST_F(SerialPortEnumTest, NoPortsCountsNothingAndFindsNoAdapter)
{
    // A null buffer with zero capacity only counts.
    EXPECT_EQ(EnumSerialPorts(nullptr, 0, false, system), 0);
    // With probing on and nothing to find, the first of four slots stays default.
    EXPECT_EQ(enumerate(4, true)[0].portName, QString());
    EXPECT_FALSE(IsAdapterComPort(1, system));
    // A negative capacity with a null buffer also returns 0 here.
    EXPECT_EQ(EnumSerialPorts(nullptr, -1, false, system), 0);
}

TEST_F(SerialPortEnumTest, TheAdapterAtCom7AnswersForSevenOnly)
{
    // The product id is written in upper case here, yet COM7 is still recognised as the adapter
    // below.
    tree.addUsbPort(QStringLiteral("ttyUSB0"), QStringLiteral("1209"), QStringLiteral("6C78"), QStringLiteral("Bus adapter"));
    tree.addUsbPort(QStringLiteral("ttyUSB1"), QLatin1String(otherVendor), QStringLiteral("0043"), QStringLiteral("Other"));
    // COM7 reaches ttyUSB0 through a by-id link, so the link chain has to be followed back to the
    // USB device and its ids.
    bind(7, tree.addById(QStringLiteral("ttyUSB0"), QStringLiteral("usb-adapter")));
    bind(3, node("ttyUSB1"));

    EXPECT_TRUE(IsAdapterComPort(7, system));
    EXPECT_FALSE(IsAdapterComPort(3, system));
    EXPECT_FALSE(IsAdapterComPort(1, system));
    // Adapter detection works from the tree alone and never calls the probe.
    EXPECT_TRUE(probed.isEmpty()) << "the adapter test does not open ports";
    // Records come out in COM-number order: COM3 (other vendor) first, COM7 (adapter) second.
    const auto records = enumerate(2, false);
    EXPECT_FALSE(records[0].adapter);
    EXPECT_TRUE(records[1].adapter);
}

TEST_F(SerialPortEnumTest, APseudoTerminalBoundByHandIsTheAdaptersPortAndNothingElseBoundIs)
{
    // Both ends stay open until the end of the test so the slave node named in name keeps
    // existing.
    int master = -1, slave = -1;
    char name[128] = {};
    ASSERT_EQ(::openpty(&master, &slave, name, nullptr, nullptr), 0);
    // The simulator's own link in front of the terminal, as a user binds it.
    const QString simulatorLink = tree.root() + QStringLiteral("/sim-port");
    // The COM binding points at this link, not at the terminal, so detection has to see through
    // one more hop.
    ASSERT_TRUE(QFile::link(QString::fromLocal8Bit(name), simulatorLink));
    QFile plainFile(tree.root() + QStringLiteral("/not-a-port"));
    ASSERT_TRUE(plainFile.open(QIODevice::WriteOnly));
    tree.addUartPort(QStringLiteral("ttyS0"));
    bind(2, simulatorLink);
    bind(3, plainFile.fileName());
    bind(4, QStringLiteral("/dev/null"));
    bind(5, node("ttyS0"));
    // Nothing is ever created at this path, so COM6 is a dangling link.
    bind(6, tree.root() + QStringLiteral("/gone"));

    const struct {
        int port;
        bool adapter;
    } cases[] = {{2, true}, {3, false}, {4, false}, {5, false}, {6, false}, {1, false}};
    for (const auto &c : cases)
        EXPECT_EQ(IsAdapterComPort(c.port, system), c.adapter) << "COM" << c.port;
    // COM2 is the lowest bound number, so it is the first record; it counts as the adapter without
    // being USB.
    const auto records = enumerate(4, false);
    EXPECT_EQ(records[0].portName, QStringLiteral("COM2"));
    EXPECT_TRUE(records[0].adapter);
    EXPECT_FALSE(records[0].usb);
    EXPECT_TRUE(records[0].hardwareId.isEmpty()) << "no USB id is made up for it";
    ::close(slave);
    ::close(master);
}

TEST_F(SerialPortEnumTest, RecordsAreOrderedByNumberAndFilledFromTheDevice)
{
    tree.addUsbPort(QStringLiteral("ttyUSB0"), QStringLiteral("1209"), QStringLiteral("6c78"), QStringLiteral("Bus adapter"));
    tree.addUartPort(QStringLiteral("ttyS0"));
    bind(5, node("ttyUSB0"));

    int count = 0;
    // Two ports exist and capacity is two, so both slots are filled and count equals capacity.
    const auto records = enumerate(2, false, &count);
    ASSERT_EQ(count, 2);
    // ttyS0 had no number yet and got the lowest free one.
    EXPECT_EQ(records[0].portName, QStringLiteral("COM1"));
    EXPECT_EQ(records[0].devicePath, node("ttyS0"));
    EXPECT_FALSE(records[0].usb);
    // For the UART the description is the driver name the fake tree gives it; for the USB port
    // below it is the product text.
    EXPECT_EQ(records[0].description, QStringLiteral("serial8250"));
    // The friendly name is the device's own name followed by the COM number in parentheses.
    EXPECT_EQ(records[0].friendlyName, QStringLiteral("ttyS0 (COM1)"));
    EXPECT_EQ(records[1].portName, QStringLiteral("COM5"));
    EXPECT_TRUE(records[1].usb);
    EXPECT_EQ(records[1].hardwareId, QStringLiteral("1209:6c78"));
    EXPECT_EQ(records[1].friendlyName, QStringLiteral("Bus adapter (COM5)"));
    EXPECT_EQ(records[1].description, QStringLiteral("Bus adapter"));
    // Enumeration writes the number it assigned back into the map folder as a COM1 link, so the
    // assignment persists.
    EXPECT_EQ(QFile::symLinkTarget(tree.comMap() + QStringLiteral("/COM1")), node("ttyS0"));
}

TEST_F(SerialPortEnumTest, APortWithoutAFriendlyNameShowsItsPortName)
{
    tree.addUsbPort(QStringLiteral("ttyACM0"), QLatin1String(otherVendor), QStringLiteral("0043"));
    // A device that only a hand-made link names has no name of its own.
    QFile node(tree.root() + QStringLiteral("/pty"));
    ASSERT_TRUE(node.open(QIODevice::WriteOnly));
    bind(9, node.fileName());
    const auto records = enumerate(2, false);
    // With no product text, the kernel name ttyACM0 stands in as the device name.
    EXPECT_EQ(records[0].friendlyName, QStringLiteral("ttyACM0 (COM1)"));
    EXPECT_EQ(records[0].description, QStringLiteral("ftdi_sio"));
    // A plain file bound by hand has no device name at all, so only the port name is shown.
    EXPECT_EQ(records[1].friendlyName, QStringLiteral("COM9"));
    EXPECT_EQ(records[1].devicePath, node.fileName());
}

TEST_F(SerialPortEnumTest, CapacityBelowTheCountFillsOnlyThatManyRecords)
{
    tree.addUartPort(QStringLiteral("ttyS0"));
    tree.addUartPort(QStringLiteral("ttyS1"));
    tree.addUartPort(QStringLiteral("ttyS2"));
    // Three slots but a capacity of two, so the third slot shows whether anything was written past
    // capacity.
    std::vector<tSerialPortInfo> records(3);
    records[2].portName = QStringLiteral("untouched");
    // The return value is the full count of three even though only two records fit.
    EXPECT_EQ(EnumSerialPorts(records.data(), 2, false, system), 3);
    EXPECT_EQ(records[0].portName, QStringLiteral("COM1"));
    EXPECT_EQ(records[1].portName, QStringLiteral("COM2"));
    EXPECT_EQ(records[2].portName, QStringLiteral("untouched"));
}

TEST_F(SerialPortEnumTest, ProbingRemovesPortsThatDoNotOpenAndNamesTheGroupOnPermission)
{
    tree.addUartPort(QStringLiteral("ttyS0"));
    tree.addUartPort(QStringLiteral("ttyS1"));
    tree.addUartPort(QStringLiteral("ttyS2"));
    // EBUSY is treated as a port in use: it is dropped without a report.
    failures.insert(node("ttyS0"), EBUSY);
    // EACCES is dropped too, but produces a report naming the dialout group and the device path.
    failures.insert(node("ttyS1"), EACCES);

    int count = 0;
    const auto records = enumerate(3, true, &count);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(records[0].devicePath, node("ttyS2"));
    // Only ttyS2 survives, so the second slot stays default.
    EXPECT_TRUE(records[1].portName.isEmpty());
    ASSERT_EQ(reports.size(), 1) << "a busy port is no news; a forbidden one is";
    EXPECT_TRUE(reports[0].contains(QLatin1String("dialout")));
    EXPECT_TRUE(reports[0].contains(node("ttyS1")));

    // Clearing the log first shows that an enumeration without probing opens nothing.
    probed.clear();
    enumerate(3, false);
    EXPECT_TRUE(probed.isEmpty());
}

TEST_F(SerialPortEnumTest, APortHeldOpenByOthersIsRemovedWhenProbing)
{
    int master = -1, slave = -1;
    char name[128] = {};
    ASSERT_EQ(::openpty(&master, &slave, name, nullptr, nullptr), 0);
    ::close(slave);
    std::error_code error;
    // Opens the slave by its name, as another program would, so that probing finds it busy.
    auto holder = platform::SerialPort::open(name, error);
    ASSERT_TRUE(holder) << error.message();
    bind(4, QString::fromLocal8Bit(name));
    // Replaces the fixture's lambdas with a default SerialPortSystem, so probing goes through the
    // real open instead of the failures table.
    system = SerialPortSystem();
    system.roots = {tree.sysfs(), tree.dev()};
    system.comMapFolder = tree.comMap();

    // Without probing, a held port is still counted.
    EXPECT_EQ(EnumSerialPorts(nullptr, 0, false, system), 1) << "a bound pseudo-terminal is a port";
    std::vector<tSerialPortInfo> records(1);
    // Probing drops the held port, so nothing is returned and the slot stays empty.
    EXPECT_EQ(EnumSerialPorts(records.data(), 1, true, system), 0);
    EXPECT_TRUE(records[0].portName.isEmpty());

    // Releasing the holder makes the same port open again, and it comes back as COM4.
    holder.reset();
    EXPECT_EQ(EnumSerialPorts(records.data(), 1, true, system), 1);
    EXPECT_EQ(records[0].portName, QStringLiteral("COM4"));
    ::close(master);
}
