#pragma once

#include "device/param_data.h"
#include "device/param_info.h"
#include "foundation/window_messages.h"
#include "pages/monitoring/trigger_recorder.h"
#include "tests/common/frame_double.h"
#include "tests/common/recording_log_host.h"
#include "tests/common/temporary_settings.h"
#include "tests/ui/ui_fixture.h"
#include "ui/frame_objects.h"
#include "ui/main_window.h"
#include "ui/prop_page.h"
#include "ui/tree_item_data.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <utility>
#include <vector>

namespace trigger_testing {

// 2023-11-14 22:13:20 UTC.
constexpr double kStart = 1700000000.0;

// The trend's parameters head the record: the sample counter (number 20) and the trigger's
// input (number 12); both signed 16-bit values without decimals.
constexpr int kCounter = 20;
constexpr int kInput = 12;
constexpr int kFlags = 30;

// A device object that notes the unloads it is asked for and writes a file as the unit's
// memory would arrive.
class UnloadingAutomat : public ui_testing::NamedAutomat {
public:
    void UnloadData(const CStringB &file, Window window, int msg) override
    {
        unloads.push_back(QString::fromLatin1(file));
        replyTo = window;
        replyMessage = static_cast<platform::MessageId>(msg);
        QFile out(QString::fromLatin1(file));
        if (out.open(QIODevice::WriteOnly))
            out.write(memory);
    }

    QByteArray memory = "unit memory";
    std::vector<QString> unloads;
    Window replyTo = Window::None;
    platform::MessageId replyMessage = 0;
};

// The main frame as the recorder sees it.
class TriggerFrameDouble : public ITriggerFrame {
public:
    std::shared_ptr<CAutomat> Automat() const override { return automat; }
    bool GetParamInfo(int nParNr, CParamInfo *info, int) override
    {
        if (nParNr != kCounter && nParNr != kInput && nParNr != kFlags)
            return false;
        info->cType = nParNr == kFlags ? 4 : 3;
        return true;
    }
    int StartParamData(platform::WindowHandle caller, const std::vector<std::uint32_t> &keys) override
    {
        streamTo = caller;
        streamKeys = keys;
        return startResult;
    }
    int StopParamData() override
    {
        ++stops;
        return 0;
    }
    void TriggerRuns(bool on) override { indicator.push_back(on); }
    bool IsLinkActivity() const override { return linkActivity; }
    void SetLinkActivity(bool on, int operation) override
    {
        linkActivity = on;
        if (on)
            activity = operation;
    }
    void ShowWait(const QString &text, bool show) override { waitText = show ? text : QString(); }
    void EnableLoginMenu(bool enable) override { loginEnabled = enable; }

    std::shared_ptr<UnloadingAutomat> automat = std::make_shared<UnloadingAutomat>();
    int startResult = 0;
    platform::WindowHandle streamTo = platform::WindowHandle::None;
    std::vector<std::uint32_t> streamKeys;
    int stops = 0;
    std::vector<bool> indicator;
    bool linkActivity = false;
    int activity = 0;
    QString waitText;
    bool loginEnabled = true;
};

// The triggering page as the recorder sees it: its record list (the trend's rows), its record
// name "trip", and the stops it posts to itself.
class TriggerPage : public ui_testing::RecordListPage {
public:
    TriggerPage()
    {
        addRow(record(kCounter), {QString(), QStringLiteral("20:Counter"), QString(), QStringLiteral("1"),
                                  QStringLiteral("3")});
        addRow(record(kInput), {QString(), QStringLiteral("12:Input"), QString(), QStringLiteral("1"),
                                QStringLiteral("4")});
    }

    static tTreeItemData record(int number)
    {
        tTreeItemData r;
        r.nParNr = number;
        r.nType = 3;
        return r;
    }

    QAbstractItemView *GetRecordList() override { return &list; }
    QString GetRecordPath() override { return recordName; }
    int GetNameColumn() override { return 1; }
    void WriteTriggerDesc(QString &text) override { text += QStringLiteral("Trigger\n"); }

    QString recordName = QStringLiteral("trip");
    int stopsPosted = 0;

protected:
    platform::LResult windowProc(platform::Message &message) override
    {
        if (message.id == WM_STOPTRIGG)
            ++stopsPosted;
        return ui_testing::RecordListPage::windowProc(message);
    }
};

// One line of a record's data.
struct DataLine {
    QString rows;
    double time = 0;
    // The counter's and the input's text.
    QStringList values;
    bool operator==(const DataLine &) const = default;
};

inline void PrintTo(const DataLine &line, std::ostream *os)
{
    *os << '{' << line.rows.toStdString() << " | " << CPropPage::FormatTimestamp(line.time).toStdString() << " | "
        << line.values.join(u',').toStdString() << '}';
}

// A working folder of its own in UTC with the main window, a configuration and the device
// object; the recorder runs on a clock the test sets.
class TriggerTest : public ::testing::Test {
protected:
    TriggerTest()
        : zone("UTC")
        , previousFolder(QDir::currentPath())
    {
        // The record folder "tn" is not looked for in a working folder whose path holds it.
        do
            folder = std::make_unique<QTemporaryDir>();
        while (folder->path().toUpper().contains(QLatin1String("TN")));
        QDir::setCurrent(folder->path());
        SetMainWindow(&mainWidget, register_.handle());
        SetFrameAutomat(frame.automat.get());
        register_.family = 1;
        recorder.SetTriggerPointSink([this](const QString &rows, double time) { points.emplace_back(rows, time); });
    }
    ~TriggerTest() override
    {
        SetFrameAutomat(nullptr);
        SetMainWindow(nullptr, platform::WindowHandle::None);
        QDir::setCurrent(previousFolder);
    }

    static tTriggerRowInput row(const QString &connective, int number, const QString &event, int compare)
    {
        tTriggerRowInput r;
        r.cells = {connective, QString::number(number) + QStringLiteral(":Input"), event, QString::number(compare)};
        r.nParNr = number;
        r.nCompareValue = compare;
        return r;
    }

    static CParamData value(int number, std::int32_t v)
    {
        CParamData data;
        data.nParNr = number;
        const int size = number == kFlags ? 4 : 2;
        QByteArray raw;
        for (int i = 0; i < size; ++i)
            raw.append(static_cast<char>((static_cast<std::uint32_t>(v) >> (8 * i)) & 0xFF));
        data.sValue = CStringB(raw);
        data.MakeInverse();
        return data;
    }

    // One packet at the clock's time, then the clock moves on by the period.
    void packet(std::vector<CParamData> values, double period = 0.5)
    {
        recorder.OnParamData(values, 0);
        now += period;
    }
    // Packets with the counter running on and the input (and flags) as given.
    void packets(const std::vector<int> &inputs, double period = 0.5)
    {
        for (int input : inputs)
            packet({value(kCounter, counter++), value(kInput, input)}, period);
    }

    // Delivers what the recorder posted to the page; a posted stop is handled as the page does.
    void deliver()
    {
        const int before = page.stopsPosted;
        QCoreApplication::processEvents();
        for (int i = before; i < page.stopsPosted; ++i)
            recorder.Stop();
    }

    QString recordPath() const { return QStringLiteral("tn/") + page.recordName + QStringLiteral(".dtg"); }
    QByteArray record() const
    {
        QFile file(recordPath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    // The data lines of the record (after the head's mark, up to the end section).
    std::vector<DataLine> dataLines() const
    {
        const QByteArray bytes = record();
        const qsizetype mark = bytes.indexOf('\v');
        std::vector<DataLine> lines;
        if (mark < 0)
            return lines;
        for (const QByteArray &raw : bytes.mid(mark + 1).split('\n')) {
            const QString text = QString::fromLatin1(raw).remove(u'\r');
            if (text.isEmpty() || text.startsWith(QLatin1String("End date:")))
                continue;
            const QStringList cells = text.split(u'\t');
            DataLine line;
            line.rows = cells.value(0);
            line.time = CPropPage::GetFormatTime(cells.value(1));
            line.values = cells.mid(2, 2);
            lines.push_back(line);
        }
        return lines;
    }
    bool shown(const QString &part) const
    {
        for (const auto &box : boxes.boxes)
            if (box.text.contains(part))
                return true;
        return false;
    }
    QString endDate() const
    {
        const QByteArray bytes = record();
        const qsizetype at = bytes.indexOf("End date: ");
        return at < 0 ? QString() : QString::fromLatin1(bytes.mid(at + 10)).trimmed();
    }

    // The sample line of the counter value k at the time of packet k.
    DataLine sample(int k, int input, const QString &rows = {}) const
    {
        return {rows, kStart + 0.5 * k, {QString::number(k), QString::number(input)}};
    }
    static DataLine zeroLine(const DataLine &of)
    {
        return {of.rows, of.time, {QStringLiteral("0.0"), QStringLiteral("0.0")}};
    }

    testing_support::TemporarySettings settings;
    ui_testing::TimeZone zone;
    ui_testing::TestLog log;
    testing_support::RecordingLogHost boxes;
    ui_testing::FrameDouble uiFrame;
    QString previousFolder;
    std::unique_ptr<QTemporaryDir> folder;
    QWidget mainWidget;
    testing_support::FrameDouble register_;
    TriggerFrameDouble frame;
    TriggerPage page;
    double now = kStart;
    int counter = 0;
    std::vector<std::pair<QString, double>> points;
    CTriggerRecorder recorder{page, frame, [this] { return now; }};
};

} // namespace trigger_testing
