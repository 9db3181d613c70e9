/*
 * Tests how CPropPage writes trending and triggering records: the head with its device lines,
 * parameter columns and closing vertical tab, body lines of timed samples, the trailer that closes
 * a record, and the unload tag file beside it. Also covered are record and profile paths, name
 * patterns and timestamp formatting. RecordFileTest runs each test in its own temporary working
 * folder with a fixed clock and time zone, temporary settings, a registered main window and a
 * named automat; its destructor clears the hooks and restores the previous folder. RecordPage
 * answers the record hooks from plain fields, so each test sets the name it writes to. A head is
 * written before any body, and the file is read back with contentOf.
 */
#include "ui/prop_page.h"

#include "device/tag_file.h"
#include "foundation/local_registry.h"
#include "res/string_table.h"
#include "tests/common/file_size_limit.h"
#include "tests/common/frame_double.h"
#include "tests/common/qt_printers.h"
#include "tests/common/recording_log_host.h"
#include "tests/common/temporary_settings.h"
#include "tests/ui/ui_fixture.h"
#include "ui/frame_objects.h"
#include "ui/main_window.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace {

// 2023-08-31 10:30:05 in Berlin (summer time).
constexpr double kSummer = 1693470605.0;

// A trending or triggering page: its record list is its main list, its record field a text.
class RecordPage : public ui_testing::RecordListPage {
public:
    // The same list serves as main list and record list, so the rows added by addRows are the
    // recorded columns.
    QAbstractItemView *GetRecordList() override { return &list; }
    QString GetRecordPath() override { return recordField; }
    QString GetProfilePath() override { return profileField; }
    // Column 1 holds the "number:name" text from which the Name line is built.
    int GetNameColumn() override { return 1; }
    // The description appears in a triggering head before the Data line, with its newline written
    // as CR LF.
    void WriteTriggerDesc(QString &text) override { text += QStringLiteral("Trigger 1: 12 > 50\n"); }

    QString recordField;
    QString profileField;
};

// cIndexElement is set whenever the index is not 0, and nResolution is the number of decimals a
// body line uses: 123 with one decimal is written 12.3.
tTreeItemData record(int number, int index, int type, int decimals, int unit)
{
    tTreeItemData r;
    r.nParNr = number;
    r.nParIdx = index;
    r.cIndexElement = index != 0;
    r.nType = type;
    r.nResolution = decimals;
    r.nUnit = unit;
    return r;
}

// A missing file reads as "<no file>", so a failed comparison shows it instead of matching an
// empty expectation.
QByteArray contentOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<no file>");
}

// A working folder of its own, in Berlin's time zone, at 2023-08-31 10:30:05, with the main
// window, its configuration and a device named X numbered 0x0101.
class RecordFileTest : public ::testing::Test {
protected:
    RecordFileTest()
        : zone("Europe/Berlin")
        , previousFolder(QDir::currentPath())
    {
        // The record folder "tn" is not looked for in a working folder whose path holds it.
        do
            folder = std::make_unique<QTemporaryDir>();
        while (folder->path().toUpper().contains(QLatin1String("TN")));
        // Record paths are relative, so "tn" is created inside this temporary folder and
        // disappears with it.
        QDir::setCurrent(folder->path());
        // The fixed clock makes generated record names the same in every run.
        CPropPage::SetRecordClock([] { return QDateTime(QDate(2023, 8, 31), QTime(10, 30, 5)); });
        // The body writer writes nothing without a main window, so register_ fills that role for
        // every test.
        SetMainWindow(&mainWidget, register_.handle());
        SetFrameAutomat(&automat);
        register_.family = 1;
    }
    ~RecordFileTest() override
    {
        // The steps run in reverse of the constructor's order, so no hook outlives the objects it
        // points to.
        SetFrameAutomat(nullptr);
        SetMainWindow(nullptr, platform::WindowHandle::None);
        CPropPage::SetRecordClock({});
        QDir::setCurrent(previousFolder);
    }

    // The two recorded parameters of the examples and a row without a record.
    void addRows(RecordPage &page)
    {
        // Parameter 12 has one decimal and unit 5, and element 45/2 has unit 7; the Unit line of
        // the head shows these as [mbar] and [s].
        tTreeItemData valve = record(45, 2, 9, 0, 7);
        valve.nValue = 25;
        page.addRow(record(12, 0, 0, 1, 5), {QString(), QStringLiteral("12:Fan speed"), QString(), QStringLiteral("1"),
                                             QStringLiteral("3")});
        page.addRow(valve, {QString(), QStringLiteral("45:[2]Valve\nopen"), QString(), QStringLiteral("2"),
                            QStringLiteral("4")});
        // A plain row has no record, so it adds entries to the Ratio, Color and Name lines but
        // gets no heading, no unit and no values.
        page.addPlainRow({QString(), QStringLiteral("separator"), QString(), QStringLiteral("r"), QStringLiteral("c")});
    }

    // Sample values are looked up by the automat's parameter key, so the tests build their value
    // maps with this.
    std::uint32_t key(int number, int index) { return static_cast<std::uint32_t>(automat.GetParamKey(number, index)); }

    testing_support::TemporarySettings settings;
    ui_testing::TimeZone zone;
    ui_testing::TestLog log;
    ui_testing::ParameterTexts texts;
    ui_testing::FrameDouble frame;
    testing_support::RecordingLogHost boxes;
    QString previousFolder;
    std::unique_ptr<QTemporaryDir> folder;
    QWidget mainWidget;
    testing_support::FrameDouble register_;
    ui_testing::NamedAutomat automat;
};

} // namespace

TEST_F(RecordFileTest, ATrendRecordHasItsHeadDataLinesAndTrailer)
{
    RecordPage page;
    addRows(page);
    page.recordField = QStringLiteral("run");
    ASSERT_EQ(page.WriteTrHeadToFile(CPropPage::PageTrending, 0), 1);
    // The Name line drops the number prefix and the index and turns the newline into a blank
    // ("Valve open"); the Time line lists only recorded rows, and the head ends with a vertical
    // tab.
    const QByteArray head = "Torva: V.0x0101\r\n"
                            "Automat typ: X\r\n"
                            "File: Trending file\r\n"
                            "Data\r\n"
                            "\tTime\t12:\t45:[2]\t\r\n"
                            "\tRatio\t1\t2\tr\t\r\n"
                            "\tColor\t3\t4\tc\t\r\n"
                            "\tName\tFan speed\tValve open\tseparator\t\r\n"
                            "\tUnit\t[mbar]\t[s]\t\r\n"
                            "\v";
    EXPECT_EQ(contentOf(QStringLiteral("tn/run.dtd")), head);

    // 0.25 s after the fixed time is written as .250, and 123 with one decimal as 12.3.
    page.AddTriggParamData(kSummer + 0.25, {{key(12, 0), 123}, {key(45, 2), 25}}, 0, {});
    page.AddTriggParamData(kSummer + 1, {{key(12, 0), -7}}, 0, {});
    // A time of 0 keeps the record open; the third argument replaces the last line and the fourth
    // marks the line with "M".
    ASSERT_EQ(page.WriteTrBodyToFile(CPropPage::PageTrending, 0, false, false), 1);
    // Clearing the queue leaves the file as it is; the next write only sees samples added after
    // this.
    page.ClearTriggParamData();
    const QByteArray body = "\t2023-08-31 10:30:05.250\t12.3\t5.0 s\t\r\n"
                            "\t2023-08-31 10:30:06.000\t-0.7\t0.0\t\r\n";
    EXPECT_EQ(contentOf(QStringLiteral("tn/run.dtd")), head + body);

    page.AddTriggParamData(kSummer + 2.5, {}, 0, {});
    // A non-zero time closes the record: the end date is the last line's time (10:30:07.500), not
    // the time passed in, and the trailer follows two blank lines.
    ASSERT_EQ(page.WriteTrBodyToFile(CPropPage::PageTrending, kSummer + 3, false, true), 1);
    EXPECT_EQ(contentOf(QStringLiteral("tn/run.dtd")), head + body
                                                           + "\t2023-08-31 10:30:07.500\t0.0\t0.0\tM\r\n"
                                                             "\r\n\r\nEnd date: 2023-08-31 10:30:07.500\r\n");
}

TEST_F(RecordFileTest, ATriggerRecordFramesItsSamplesWithZeroLines)
{
    RecordPage page;
    page.addRow(record(12, 0, 0, 1, 5), {QString(), QStringLiteral("12:Fan speed"), QString(), QStringLiteral("1"),
                                         QStringLiteral("3")});
    page.recordField = QStringLiteral("trip");
    // The triggering head adds the start date taken from the passed time (five seconds before
    // kSummer), the trigger description and a T.Nr. column.
    ASSERT_EQ(page.WriteTrHeadToFile(CPropPage::PageTriggering, kSummer - 5), 1);
    const QByteArray head = "Torva: V.0x0101\r\n"
                            "Automat typ: X\r\n"
                            "File: Triggering file\r\n"
                            "\r\n"
                            "Start date: 2023-08-31 10:30:00.000\r\n"
                            "\r\n"
                            "\r\n"
                            "Trigger 1: 12 > 50\r\n"
                            "Data\r\n"
                            "T.Nr.\tTime\t12:\t\r\n"
                            "\tRatio\t1\t\r\n"
                            "\tColor\t3\t\r\n"
                            "\tName\tFan speed\t\r\n"
                            "\tUnit\t[mbar]\t\r\n"
                            "\v";
    EXPECT_EQ(contentOf(QStringLiteral("tn/trip.dtg")), head);

    page.AddTriggParamData(kSummer - 4, {{key(12, 0), 100}}, 1, {0, 2});
    page.AddTriggParamData(kSummer - 3, {{key(12, 0), 200}}, 2, {});
    ASSERT_EQ(page.WriteTrBodyToFile(CPropPage::PageTriggering, 0, false, false), 1);
    // Trigger indexes are written one-based with trailing commas, so {0,2} gives "1,3,"; a zero
    // line at the first sample's time opens the block and a zero line at the last sample's time
    // ends it.
    const QByteArray block = "1,3,\t2023-08-31 10:30:01.000\t0.0\t\r\n"
                             "1,3,\t2023-08-31 10:30:01.000\t10.0\t\r\n"
                             "\t2023-08-31 10:30:02.000\t20.0\t\r\n"
                             "\t2023-08-31 10:30:02.000\t0.0\t\r\n";
    EXPECT_EQ(contentOf(QStringLiteral("tn/trip.dtg")), head + block);

    // Closing the record: the last zero line goes in before the trailer, once.
    ASSERT_EQ(page.WriteTrBodyToFile(CPropPage::PageTriggering, kSummer, false, false), 1);
    // The queue was not cleared, so the two samples are written again; this time the closing zero
    // line has no trailing tab before the trailer.
    EXPECT_EQ(contentOf(QStringLiteral("tn/trip.dtg")), head + block
                                                            + "1,3,\t2023-08-31 10:30:01.000\t0.0\t\r\n"
                                                              "1,3,\t2023-08-31 10:30:01.000\t10.0\t\r\n"
                                                              "\t2023-08-31 10:30:02.000\t20.0\t\r\n"
                                                              "\t2023-08-31 10:30:02.000\t0.0\r\n"
                                                              "\r\n\r\nEnd date: 2023-08-31 10:30:02.000\r\n");
}

TEST_F(RecordFileTest, ClosingARecordWithoutSamplesTakesTheTimeOfItsLastDataLineOnce)
{
    RecordPage page;
    addRows(page);
    page.recordField = QStringLiteral("run");
    ASSERT_EQ(page.WriteTrHeadToFile(CPropPage::PageTrending, 0), 1);
    page.AddTriggParamData(kSummer, {{key(12, 0), 5}}, 0, {});
    ASSERT_EQ(page.WriteTrBodyToFile(CPropPage::PageTrending, 0, false, false), 1);
    page.ClearTriggParamData();
    const QByteArray written = contentOf(QStringLiteral("tn/run.dtd"));

    // With an empty queue the end date comes from the last data line already in the file, not from
    // the time passed in sixty seconds later.
    ASSERT_EQ(page.WriteTrBodyToFile(CPropPage::PageTrending, kSummer + 60, false, false), 1);
    const QByteArray closed = written + "\r\n\r\nEnd date: 2023-08-31 10:30:05.000\r\n";
    EXPECT_EQ(contentOf(QStringLiteral("tn/run.dtd")), closed);
    // A second close returns 0 and leaves the file unchanged.
    EXPECT_EQ(page.WriteTrBodyToFile(CPropPage::PageTrending, kSummer + 60, false, false), 0) << "closed already";
    EXPECT_EQ(contentOf(QStringLiteral("tn/run.dtd")), closed);
}

TEST_F(RecordFileTest, ReplacingTheLastLineCutsExactlyThatLineAlsoInAShortFile)
{
    RecordPage page;
    addRows(page);
    page.recordField = QStringLiteral("run");
    ASSERT_EQ(page.WriteTrHeadToFile(CPropPage::PageTrending, 0), 1);
    const QByteArray head = contentOf(QStringLiteral("tn/run.dtd"));
    // The whole file lies within one read-back window, so cutting the last line must stop before
    // it reaches into the head.
    ASSERT_LT(head.size(), 1000) << "shorter than the read-back window";

    page.AddTriggParamData(kSummer, {{key(12, 0), 1}}, 0, {});
    ASSERT_EQ(page.WriteTrBodyToFile(CPropPage::PageTrending, 0, false, false), 1);
    page.ClearTriggParamData();
    page.AddTriggParamData(kSummer + 1, {{key(12, 0), 2}}, 0, {});
    // The replace flag cuts the line holding 0.1 and writes the line for value 2 (0.2) in its
    // place.
    ASSERT_EQ(page.WriteTrBodyToFile(CPropPage::PageTrending, 0, true, false), 1);
    EXPECT_EQ(contentOf(QStringLiteral("tn/run.dtd")), head + "\t2023-08-31 10:30:06.000\t0.2\t0.0\t\r\n");

    // Many lines later, far beyond the window: still only the last line goes.
    page.ClearTriggParamData();
    // 200 lines push the last line far past the first read-back window.
    for (int i = 0; i < 200; ++i)
        page.AddTriggParamData(kSummer + 10 + i, {{key(12, 0), i}}, 0, {});
    ASSERT_EQ(page.WriteTrBodyToFile(CPropPage::PageTrending, 0, false, false), 1);
    const QByteArray before = contentOf(QStringLiteral("tn/run.dtd"));
    ASSERT_GT(before.size(), 5000);
    page.ClearTriggParamData();
    page.AddTriggParamData(kSummer + 500, {}, 0, {});
    ASSERT_EQ(page.WriteTrBodyToFile(CPropPage::PageTrending, 0, true, false), 1);
    // The last line is i = 199 at 10+199 = 209 s past the fixed time, i.e. 10:33:34, with value
    // 19.9; its replacement at +500 s is 10:38:25.
    const QByteArray lastLine = "\t2023-08-31 10:33:34.000\t19.9\t0.0\t\r\n";
    ASSERT_TRUE(before.endsWith(lastLine));
    EXPECT_EQ(contentOf(QStringLiteral("tn/run.dtd")),
              before.left(before.size() - lastLine.size()) + "\t2023-08-31 10:38:25.000\t0.0\t0.0\t\r\n");
}

TEST_F(RecordFileTest, BodyWritesAppendAndNeverWriteTheEarlierSamplesAnew)
{
    RecordPage page;
    addRows(page);
    page.recordField = QStringLiteral("run");
    ASSERT_EQ(page.WriteTrHeadToFile(CPropPage::PageTrending, 0), 1);
    QByteArray expected = contentOf(QStringLiteral("tn/run.dtd"));
    for (int write = 0; write < 5; ++write) {
        page.AddTriggParamData(kSummer + write, {{key(12, 0), write}}, 0, {});
        ASSERT_EQ(page.WriteTrBodyToFile(CPropPage::PageTrending, 0, false, false), 1);
        page.ClearTriggParamData();
        const QByteArray now = contentOf(QStringLiteral("tn/run.dtd"));
        // Each write must keep all earlier content as a prefix and add to it.
        EXPECT_TRUE(now.startsWith(expected)) << "write " << write;
        EXPECT_GT(now.size(), expected.size());
        expected = now;
    }
}

TEST_F(RecordFileTest, ABodyTheDiskCannotTakeFailsAndLeavesTheLinesBeforeIt)
{
    RecordPage page;
    addRows(page);
    page.recordField = QStringLiteral("run");
    ASSERT_EQ(page.WriteTrHeadToFile(CPropPage::PageTrending, 0), 1);
    page.AddTriggParamData(kSummer, {{key(12, 0), 1}}, 0, {});
    ASSERT_EQ(page.WriteTrBodyToFile(CPropPage::PageTrending, 0, false, false), 1);
    page.ClearTriggParamData();
    const QByteArray before = contentOf(QStringLiteral("tn/run.dtd"));
    for (int second = 1; second <= 20; ++second)
        page.AddTriggParamData(kSummer + second, {{key(12, 0), second}}, 0, {});
    {
        // The file may only grow 30 bytes past its current content, too little for twenty lines,
        // so the write returns 0; the limit ends with this block.
        testing_support::FileSizeLimit limit(static_cast<rlim_t>(before.size()) + 30);
        EXPECT_EQ(page.WriteTrBodyToFile(CPropPage::PageTrending, 0, false, false), 0);
    }
    // The record ends in a cut line; the reader takes it up to its last whole line.
    const QByteArray after = contentOf(QStringLiteral("tn/run.dtd"));
    EXPECT_TRUE(after.startsWith(before));
    // Exactly the 30 bytes that fit are written after the earlier content.
    EXPECT_EQ(after.size(), before.size() + 30);
}

TEST_F(RecordFileTest, AVutLoadStageIsRecordedAsItsPlotLevel)
{
    register_.family = 0;
    // Fuel 0 is current with three stages, so the stage value 10003 ("P2 on") is written as level
    // 40, while a plain value such as 425 is written as it stands.
    automat.SetVutStatus(0, 3, 0);
    RecordPage page;
    page.addRow(record(946, 0, 8, 0, 2), {QString(), QStringLiteral("946:Load"), QString(), QString(), QString()});
    page.recordField = QStringLiteral("vut");
    ASSERT_EQ(page.WriteTrHeadToFile(CPropPage::PageTrending, 0), 1);
    const QByteArray head = contentOf(QStringLiteral("tn/vut.dtd"));
    page.AddTriggParamData(kSummer, {{key(946, 0), 10003}}, 0, {});
    page.AddTriggParamData(kSummer + 1, {{key(946, 0), 425}}, 0, {});
    ASSERT_EQ(page.WriteTrBodyToFile(CPropPage::PageTrending, 0, false, false), 1);
    EXPECT_EQ(contentOf(QStringLiteral("tn/vut.dtd")), head
                                                           + "\t2023-08-31 10:30:05.000\t40\t\r\n"
                                                             "\t2023-08-31 10:30:06.000\t425\t\r\n");
}

TEST_F(RecordFileTest, APasswordIsRecordedAsStars)
{
    RecordPage page;
    page.addRow(record(41, 0, 0, 0, 0), {QString(), QStringLiteral("41:Password"), QString(), QString(), QString()});
    page.addRow(record(12, 0, 0, 0, 0), {QString(), QStringLiteral("12:Fan speed"), QString(), QString(), QString()});
    page.recordField = QStringLiteral("pwd");
    ASSERT_EQ(page.WriteTrHeadToFile(CPropPage::PageTrending, 0), 1);
    const QByteArray head = contentOf(QStringLiteral("tn/pwd.dtd"));
    // The value of parameter 41 is written as *** whatever it holds; parameter 12 beside it is
    // written as 30, since it has no decimals.
    page.AddTriggParamData(kSummer, {{key(41, 0), 4711}, {key(12, 0), 30}}, 0, {});
    ASSERT_EQ(page.WriteTrBodyToFile(CPropPage::PageTrending, 0, false, false), 1);
    EXPECT_EQ(contentOf(QStringLiteral("tn/pwd.dtd")), head + "\t2023-08-31 10:30:05.000\t***\t30\t\r\n");
}

TEST_F(RecordFileTest, TheUnloadFileBesideTheRecordHoldsTheStartAndTheDevice)
{
    RecordPage page;
    // The name has two dots, and only the last extension is replaced for the unload file.
    page.recordField = QStringLiteral("tn/a.b.dtd");
    // The folder is made first so that an old unload file can be placed in it.
    QDir().mkdir(QStringLiteral("tn"));
    {
        QFile old(QStringLiteral("tn/a.b.unl"));
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("<Old>left over</Old>\r\n");
    }
    // The head replaces the old unload file with one that holds the start time as digits from year
    // to second, and the device's name and number.
    ASSERT_EQ(page.WriteTrHeadToFile(CPropPage::PageTrending, kSummer), 1);
    CTagFile unload;
    ASSERT_TRUE(unload.Load(QStringLiteral("tn/a.b.unl")));
    CStringB value;
    EXPECT_FALSE(unload.GetValue("<Old>", value)) << "an old unload file is replaced";
    ASSERT_TRUE(unload.GetValue("<LastSaveDate>", value));
    EXPECT_EQ(value, QByteArray("20230831103005"));
    ASSERT_TRUE(unload.GetValue("<AutomatName>", value));
    EXPECT_EQ(value, QByteArray("X"));
    ASSERT_TRUE(unload.GetValue("<AutomatNumber>", value));
    EXPECT_EQ(value, QByteArray("0x0101"));

    // Only a final extension is replaced: "rundtd" has none, so .unl is appended.
    EXPECT_EQ(CPropPage::GetUnloadFilePath(QStringLiteral("tn/20230831T.dtd")), QStringLiteral("tn/20230831T.unl"));
    EXPECT_EQ(CPropPage::GetUnloadFilePath(QStringLiteral("tn/a.b.dtd")), QStringLiteral("tn/a.b.unl"));
    // Never the record itself.
    EXPECT_EQ(CPropPage::GetUnloadFilePath(QStringLiteral("tn/rundtd")), QStringLiteral("tn/rundtd.unl"));
    // A dot in the folder part is no extension, so .unl is appended here too.
    EXPECT_EQ(CPropPage::GetUnloadFilePath(QStringLiteral("my.folder/run")), QStringLiteral("my.folder/run.unl"));

    // Without an automat the head's device lines stay empty and the unload file has no device
    // name.
    SetFrameAutomat(nullptr);
    page.recordField = QStringLiteral("bare");
    ASSERT_EQ(page.WriteTrHeadToFile(CPropPage::PageTrending, kSummer), 1);
    EXPECT_TRUE(contentOf(QStringLiteral("tn/bare.dtd")).startsWith("Torva: V.\r\nAutomat typ:\r\nFile: Trending file"));
    ASSERT_TRUE(unload.Load(QStringLiteral("tn/bare.unl")));
    EXPECT_FALSE(unload.GetValue("<AutomatName>", value));
}

TEST_F(RecordFileTest, NothingIsWrittenWhereTheFilesCannotBe)
{
    RecordPage page;
    page.recordField = QStringLiteral("run");
    // The record folder's name is taken by a file.
    {
        QFile blocker(QStringLiteral("tn"));
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    }
    // A file named tn keeps the folder from being made, so the head returns 0 and one box names
    // the record path.
    EXPECT_EQ(page.WriteTrHeadToFile(CPropPage::PageTrending, 0), 0);
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].text, QStringLiteral("Can not open file: tn/run.dtd"));
    QFile::remove(QStringLiteral("tn"));

    // An old unload file that cannot go keeps the record from being started.
    ASSERT_TRUE(QDir().mkpath(QStringLiteral("tn/run.unl/inside")));
    // A folder in the unload file's place cannot be deleted, so the record is not started and no
    // .dtd appears.
    EXPECT_EQ(page.WriteTrHeadToFile(CPropPage::PageTrending, 0), 0);
    ASSERT_EQ(boxes.boxes.size(), 2u);
    EXPECT_EQ(boxes.boxes[1].text, QStringLiteral("Error2011: Unable delete!tn/run.unl"));
    EXPECT_FALSE(QFile::exists(QStringLiteral("tn/run.dtd")));

    // A body for a record that was never started.
    page.AddTriggParamData(kSummer, {}, 0, {});
    // Without a started head the body cannot open the file either, and it writes nothing.
    EXPECT_EQ(page.WriteTrBodyToFile(CPropPage::PageTrending, 0, false, false), 0);
    ASSERT_EQ(boxes.boxes.size(), 3u);
    EXPECT_EQ(boxes.boxes[2].text, QStringLiteral("Can not open file: tn/run.dtd"));
    EXPECT_FALSE(QFile::exists(QStringLiteral("tn/run.dtd")));

    // A record without a name.
    CLocalRegistry registry;
    // An empty stored pattern together with an empty field gives no name; the box shows an empty
    // path and nothing is created in the working folder.
    registry.SetCompanyAndApp(res::stringText(164));
    ASSERT_TRUE(registry.WriteProfileString(QStringLiteral("Trend"), QStringLiteral("FileName"), QString()));
    page.recordField.clear();
    EXPECT_EQ(page.WriteTrHeadToFile(CPropPage::PageTrending, 0), 0);
    ASSERT_EQ(boxes.boxes.size(), 4u);
    EXPECT_EQ(boxes.boxes[3].text, QStringLiteral("Can not open file: "));
    EXPECT_EQ(QDir(QStringLiteral(".")).entryList(QDir::Files | QDir::Hidden), QStringList()) << "no unload file";

    // Without a main window nothing happens.
    page.recordField = QStringLiteral("other");
    // The head is written while the main window is still registered.
    ASSERT_EQ(page.WriteTrHeadToFile(CPropPage::PageTrending, 0), 1);
    const QByteArray head = contentOf(QStringLiteral("tn/other.dtd"));
    // With the main window removed, the next body returns 0 and leaves the head as it was.
    SetMainWindow(nullptr, platform::WindowHandle::None);
    EXPECT_EQ(page.WriteTrBodyToFile(CPropPage::PageTrending, 0, false, false), 0);
    EXPECT_EQ(contentOf(QStringLiteral("tn/other.dtd")), head);
}

TEST_F(RecordFileTest, RecordAndProfilePathsComeFromTheFieldsAndTheConfiguredPatterns)
{
    RecordPage page;
    struct Case {
        int which;
        int page;
        const char *field;
        const char *path;
    };
    // Kind 1 gives the data record (.dtd/.dtg) and kind 0 the profile (.ptd/.ptg); page 4 takes
    // the d ending and page 7 the g ending. The ending check is case-sensitive and looks at the
    // last three letters without the dot, so "run1.DTD" gains .dtd and "rundtd" gains nothing.
    const Case cases[] = {
        // An empty field takes the trending page's name pattern, for both pages.
        {1, 4, "", "tn/202308311030Trend.dtd"},
        {1, 7, "", "tn/202308311030Trend.dtg"},
        {0, 4, "", "tn/202308311030Trend.ptd"},
        {0, 7, "", "tn/202308311030Trend.ptg"},
        {1, 4, "run1", "tn/run1.dtd"},
        {1, 4, "run1.dtd", "tn/run1.dtd"},
        {1, 4, "run1.DTD", "tn/run1.DTD.dtd"},
        {1, 4, "rundtd", "tn/rundtd"},
        // A name that holds the folder already is used as it is, in the settings' form too.
        {1, 4, "/data/Tn/run1", "/data/Tn/run1.dtd"},
        {1, 4, ".\\tn\\run2.dtd", "tn/run2.dtd"},
        // A name that only holds the folder's letters goes into the folder.
        {1, 4, "Testnacht", "tn/Testnacht.dtd"},
        {0, 7, "Kitnet", "tn/Kitnet.ptg"},
        {1, 7, "tn", "tn/tn.dtg"},
        // Any other kind or page: the fallback pattern and the trending page's name.
        {1, 5, "run1", "data/202308311030Trend.dtr"},
        {2, 4, "run1", "data/202308311030Trend.dtr"},
    };
    for (const Case &c : cases) {
        // The same text goes into both fields, so the kind alone decides which field is read.
        page.recordField = page.profileField = QString::fromLatin1(c.field);
        EXPECT_EQ(page.GetRecordFilePath(c.which, c.page), QString::fromLatin1(c.path))
            << c.which << ", " << c.page << ", " << c.field;
    }
}

TEST_F(RecordFileTest, AWorkingFolderWhosePathHoldsTheFoldersLettersKeepsTheFolder)
{
    // "Chestnut" holds the letters of "tn" but is no record folder.
    ASSERT_TRUE(QDir().mkpath(QStringLiteral("Chestnut")));
    ASSERT_TRUE(QDir::setCurrent(QStringLiteral("Chestnut")));
    RecordPage page;
    page.recordField = page.profileField = QStringLiteral("run1");
    // The working path holds the letters of "tn" and the name holds neither, so the record still
    // goes into the tn folder.
    EXPECT_EQ(page.GetRecordFilePath(1, 4), QStringLiteral("tn/run1.dtd"));
    EXPECT_EQ(page.GetRecordFilePath(0, 7), QStringLiteral("tn/run1.ptg"));
}

TEST_F(RecordFileTest, RecordNamesFollowTheStoredPatternWithTheLocalTime)
{
    // Without a stored pattern the name is the date and time to the minute, followed by "Trend",
    // "Trigg" or, for any other page, "Tr".
    EXPECT_EQ(CPropPage::GetRecordFileName(4), QStringLiteral("202308311030Trend"));
    EXPECT_EQ(CPropPage::GetRecordFileName(7), QStringLiteral("202308311030Trigg"));
    EXPECT_EQ(CPropPage::GetRecordFileName(0), QStringLiteral("202308311030Tr"));

    CLocalRegistry registry;
    registry.SetCompanyAndApp(res::stringText(164));
    ASSERT_TRUE(registry.WriteProfileString(QStringLiteral("Trend"), QStringLiteral("FileName"),
                                            QStringLiteral("%Y-%M-%D_%h%m%s_%x_%y")));
    // %Y, %M, %D, %h, %m and %s take the fixed clock's fields, while unknown letters such as %x
    // and %y stay as written; the stored pattern applies to page 4 only.
    EXPECT_EQ(CPropPage::GetRecordFileName(4), QStringLiteral("2023-08-31_103005_%x_%y"));
    EXPECT_EQ(CPropPage::GetRecordFileName(7), QStringLiteral("202308311030Trigg"));
}

TEST_F(RecordFileTest, TimeStampsRoundTripToTheMillisecondInEveryLocale)
{
    // Every millisecond from 0 to 999 must parse and format back to the same text.
    const auto roundTrip = [] {
        for (int ms = 0; ms < 1000; ++ms) {
            const QString text = QStringLiteral("2023-08-31 10:30:05.%1").arg(ms, 3, 10, QLatin1Char('0'));
            const double time = CPropPage::GetFormatTime(text);
            ASSERT_EQ(CPropPage::FormatTimestamp(time), text);
        }
        EXPECT_EQ(CPropPage::GetFormatTime(QStringLiteral("2023-08-31 10:30:05")), kSummer);
        EXPECT_EQ(CPropPage::GetFormatTime(QStringLiteral("2023-08-31 10:30:05.250"))
                      - CPropPage::GetFormatTime(QStringLiteral("2023-08-31 10:30:05")),
                  0.25);
        // A time in the other half of the year checks that the zone's offset for that moment is
        // applied.
        EXPECT_EQ(CPropPage::GetFormatTime(QStringLiteral("2023-01-15 09:00:00.000")), 1673769600.0) << "winter time";
        EXPECT_EQ(CPropPage::FormatTimestamp(1673769600.0), QStringLiteral("2023-01-15 09:00:00.000"));
    };
    roundTrip();
    // The same checks run again under the German locale; ok() must hold, or the second run would
    // prove nothing.
    ui_testing::GermanLocale german;
    ASSERT_TRUE(german.ok());
    roundTrip();
}

TEST_F(RecordFileTest, AMalformedTimeStampGivesZeroAndIsLogged)
{
    // Missing seconds, a two- or four-digit fraction, month 13 and letters in the year all count
    // as malformed.
    for (const char *text : {"", "2023-08-31 10:30", "2023-08-31 10:30:05.25", "2023-08-31 10:30:05.2500",
                             "2023-13-31 10:30:05", "xxxx-08-31 10:30:05"})
        EXPECT_EQ(CPropPage::GetFormatTime(QString::fromLatin1(text)), 0.0) << text;
    // Each bad text writes one log line, six in all, the empty text included.
    EXPECT_EQ(log.linesWith("Error2160: File Format Error!").size(), 6);
    EXPECT_TRUE(boxes.boxes.empty()) << "logged, not shown";
}
