// The trending page in a trend run of nine parameters, the most its list takes, recorded to a
// file: the UI thread's CPU time for one packet of the unit's stream (rows, chart, data line),
// with the curves empty and with a million points on each, and a redraw of the full chart.
// The packets go to the page as the device object delivers them; the shortest period a unit
// allows is one second, so one packet's cost is the page's load per second.
#include "device/automat.h"
#include "device/device_state.h"
#include "device/param_data.h"
#include "device/param_info.h"
#include "device/param_records.h"
#include "foundation/configuration.h"
#include "foundation/window_messages.h"
#include "pages/monitoring/page_trending.h"
#include "platform/message_window.h"
#include "ui/edi.h"
#include "ui/frame_objects.h"
#include "ui/list_ctrl_cb.h"
#include "ui/main_window.h"
#include "ui/tree_ctrl_in.h"
#include "ui/trend.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

constexpr int kRows = 9;
constexpr int kFirstParameter = 1000;
constexpr int kMillion = 1000000;

// A unit of nine two-byte parameters under one group, its values answered at once.
class BenchAutomat : public CAutomat {
public:
    BenchAutomat()
    {
        m_Ident.cAutomatType = device_state::FamilyQen78;
        m_ParamTree.push_back({1, 0, 1, false, false});
        for (int i = 0; i < kRows; ++i)
            m_ParamTree.push_back({kFirstParameter + i, 0, 2, false, false});
        m_Ident.sAutomatName = "Bench unit";
    }
    bool GetParamInfo(int nParNr, CParamInfo *info, int nIx) override
    {
        if (!info || nParNr < kFirstParameter || nParNr >= kFirstParameter + kRows)
            return false;
        info->nParNr = nParNr;
        info->nParIdx = nIx;
        info->cType = 2;
        info->cResolution = 1;
        info->SetMin(0);
        info->SetMax(10000);
        return true;
    }
    bool GetParamValue(Window window, MessageId msg, int nParNr, int, int nIx, int) override
    {
        auto data = std::make_unique<CParamData>();
        data->nParNr = nParNr;
        data->nParIdx = nIx;
        data->sValue = EncodeValue(100, 2);
        data->MakeInverse();
        return platform::postMessage(window, msg, 0, 0, platform::Payload::owned(std::move(data)));
    }
    int GetAutomatName(CStringB *name) override
    {
        *name = "Bench unit";
        return 0;
    }
    int GetAutomatNumber(CStringB *number) override
    {
        *number = "0x0101";
        return 0;
    }
    int GetBurnerID(CStringB *id) override
    {
        *id = "1";
        return 0;
    }
};

// The main window's device-state register: a ready Qen78 unit.
class BenchMainWindow : public platform::MessageWindow {
protected:
    platform::LResult windowProc(platform::Message &message) override
    {
        if (message.id == WM_DEVICESTATE)
            return message.lParam == device_state::IsReady ? 1 : device_state::FamilyQen78;
        return 0;
    }
};

class BenchFrame : public IPageFrame {
public:
    explicit BenchFrame(CAutomat &automat) : m_automat(automat) {}
    bool GetParamValue(platform::WindowHandle caller, int nParNr, int nIndex) override
    {
        return m_automat.GetParamValue(caller, WM_PARAMVALUE, nParNr, ~nParNr, nIndex, ~nIndex);
    }
    bool GetParamInfo(int nParNr, CParamInfo *info, int nIndex) override
    {
        return m_automat.GetParamInfo(nParNr, info, nIndex);
    }
    void LockNavigation(bool, int) override {}
    bool IsLinkActivity() const override { return false; }
    std::uint8_t CurrentPhase() const override { return 100; }
    void SetLinkActivity(bool, int) override {}
    void ShowWait(const QString &, bool) override {}
    bool IsTrendRunning() const override { return false; }
    platform::WindowHandle PageHandle(int) const override { return platform::WindowHandle::None; }
    bool IsClosing() const override { return false; }
    void ResendPassword() override {}
    void RunCommand(platform::WParam) override {}
    int StartParamData(platform::WindowHandle, bool, const std::vector<std::uint32_t> &) override { return 0; }
    int StopParamData(bool) override { return 0; }

private:
    CAutomat &m_automat;
};

// A page with nine rows in a recorded run; curves hold the points given.
class RunningPage {
public:
    explicit RunningPage(int pointsPerCurve)
        : m_frame(m_automat)
    {
        QDir::setCurrent(m_dir.path());
        SetFrameConfiguration(&m_configuration);
        SetFrameAutomat(&m_automat);
        SetMainWindow(&m_mainWidget, m_main.handle());
        CPageTrending::SetClock([this] { return m_now; });
        m_page = std::make_unique<CPageTrending>(nullptr, platform::WindowHandle::None, m_frame);
        m_page->resize(1600, 1000);
        for (int i = 0; i < kRows; ++i) {
            m_page->Tree()->setCurrentItem(m_page->Tree()->FindItem(kFirstParameter + i, 0));
            m_page->OnBnClickedButtonAdd();
            while (m_page->List()->rowCount() <= i)
                QCoreApplication::processEvents();
        }
        m_page->RecordToFileBox()->setChecked(true);
        m_page->RecordNameEdit()->setText(QStringLiteral("bench"));
        m_page->StartButton()->setChecked(true);
        m_page->OnStartStop();
        CTrend &chart = *m_page->Chart();
        for (int c = 1; c <= kRows; ++c) {
            for (int i = 0; i < pointsPerCurve; ++i) {
                chart.SetNewPointTime(c, m_now - pointsPerCurve + i);
                chart.SetNewPointValue(c, i % 100);
            }
        }
    }
    ~RunningPage()
    {
        m_page.reset();
        CPageTrending::SetClock({});
        SetMainWindow(nullptr, platform::WindowHandle::None);
        SetFrameAutomat(nullptr);
        SetFrameConfiguration(nullptr);
    }

    bool Running() const { return m_page->IsTrendRunning(); }
    CPageTrending &Page() { return *m_page; }

    // One packet of the stream, as the device object posts it.
    void Packet()
    {
        m_now += 1.0;
        auto packet = std::make_unique<std::vector<CParamData>>();
        for (int i = 0; i < kRows; ++i) {
            CParamData data;
            data.nParNr = kFirstParameter + i;
            data.nParIdx = 0;
            data.sValue = CAutomat::EncodeValue(static_cast<std::int32_t>(m_now) % 1000 + i, 2);
            data.MakeInverse();
            packet->push_back(data);
        }
        platform::sendMessage(m_page->handle(), WM_PARAMDATA, 0, 0, platform::Payload::owned(std::move(packet)));
    }

private:
    QTemporaryDir m_dir;
    CConfiguration m_configuration;
    BenchAutomat m_automat;
    BenchFrame m_frame;
    BenchMainWindow m_main;
    QWidget m_mainWidget;
    double m_now = 1.8e9;
    std::unique_ptr<CPageTrending> m_page;
};

void RunPackets(benchmark::State &state, int pointsPerCurve)
{
    RunningPage page(pointsPerCurve);
    if (!page.Running()) {
        state.SkipWithError("the run did not start");
        return;
    }
    for (auto _ : state)
        page.Packet();
    state.counters["samples/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

// One packet of nine values with the curves nearly empty.
void BM_PacketOfNine(benchmark::State &state)
{
    RunPackets(state, 0);
}
BENCHMARK(BM_PacketOfNine)->Unit(benchmark::kMicrosecond);

// The same with a million points on each curve: the chart's ring drops its oldest point.
void BM_PacketOfNineMillionPoints(benchmark::State &state)
{
    RunPackets(state, kMillion);
}
BENCHMARK(BM_PacketOfNineMillionPoints)->Unit(benchmark::kMicrosecond)->Iterations(2000);

// The whole chart of nine full curves drawn once, as a repaint after a packet does.
void BM_RedrawMillionPoints(benchmark::State &state)
{
    RunningPage page(kMillion);
    CTrend &chart = *page.Page().Chart();
    chart.resize(1280, 700);
    page.Page().FollowBox()->setChecked(false);
    page.Page().OnFollow();
    chart.SetXMin(0, 1.8e9 - kMillion);
    chart.SetXMax(0, 1.8e9 + 1e5);
    QImage frame(1280, 700, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        page.Packet();
        chart.render(&frame);
        benchmark::DoNotOptimize(frame.constBits());
    }
}
BENCHMARK(BM_RedrawMillionPoints)->Unit(benchmark::kMillisecond);

} // namespace
