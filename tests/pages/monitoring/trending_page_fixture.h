#pragma once

// The trending page over a logged-in device object on the link to the simulated unit, with a
// double of the main frame that forwards the page's requests to that device as the program's
// frame does, a test clock, and the record folder in a temporary working folder.

#include "pages/monitoring/page_trending.h"

#include "device/device_state.h"
#include "device/param_info.h"
#include "device/qen/automat_qen78.h"
#include "foundation/window_messages.h"
#include "tests/common/qt_printers.h"
#include "tests/common/recording_log_host.h"
#include "tests/common/temporary_settings.h"
#include "tests/common/wait.h"
#include "tests/device/qen/qen_rig.h"
#include "tests/sim/unit_fixtures.h"
#include "tests/ui/ui_fixture.h"
#include "ui/frame_objects.h"
#include "ui/edi.h"
#include "ui/list_ctrl_cb.h"
#include "ui/main_window.h"
#include "ui/tree_ctrl_in.h"
#include "ui/trend.h"

#include <QCheckBox>
#include <QPushButton>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <vector>

namespace trending_testing {

using testing_support::processEventsUntil;

class TrendFrame : public IPageFrame {
public:
    TrendFrame(CAutomat *automat, CErrorHandler *broker)
        : m_automat(automat)
        , m_broker(broker)
    {
    }

    bool GetParamValue(platform::WindowHandle caller, int nParNr, int nIndex) override
    {
        return m_automat->GetParamValue(caller, WM_PARAMVALUE, nParNr, ~nParNr, nIndex, ~nIndex);
    }
    bool GetParamInfo(int nParNr, CParamInfo *info, int nIndex) override
    {
        return m_automat->GetParamInfo(nParNr, info, nIndex);
    }
    void LockNavigation(bool lock, int page) override { locks.emplace_back(lock, page); }
    bool IsLinkActivity() const override { return linkActivity; }
    std::uint8_t CurrentPhase() const override { return 100; }
    void SetLinkActivity(bool on, int operation) override
    {
        linkActivity = on;
        activity = on ? operation : 0;
    }
    void ShowWait(const QString &text, bool show) override { waitTexts.push_back(show ? text : QString()); }
    bool IsTrendRunning() const override { return false; }
    platform::WindowHandle PageHandle(int) const override { return platform::WindowHandle::None; }
    bool IsClosing() const override { return false; }
    void ResendPassword() override {}
    void RunCommand(platform::WParam) override {}
    int StartParamData(platform::WindowHandle caller, bool trend, const std::vector<std::uint32_t> &keys) override
    {
        started.push_back(keys);
        return startResult != 0 ? startResult : m_automat->StartParamData(caller, WM_PARAMDATA, trend, keys, periodMs);
    }
    int StopParamData(bool trend) override
    {
        ++stops;
        return m_automat->StopParamData(platform::WindowHandle::None, 0, trend);
    }
    bool IsDiskSpaceOk() const override { return diskOk; }
    void EnableLoginMenu(bool enable) override { loginMenu = enable; }
    CErrorHandler *Broker() const override { return m_broker; }

    bool linkActivity = false;
    int activity = 0;
    bool diskOk = true;
    bool loginMenu = true;
    int startResult = 0;
    int periodMs = 20;
    int stops = 0;
    std::vector<std::vector<std::uint32_t>> started;
    std::vector<std::pair<bool, int>> locks;
    std::vector<QString> waitTexts;

private:
    CAutomat *m_automat;
    CErrorHandler *m_broker;
};

// What the page's file choices answer.
struct FileAnswers {
    FileAnswers()
    {
        CPageTrending::SetFileChooser([this](CPageTrending &, int mode, const QString &path) {
            asked.emplace_back(mode, path);
            return answer;
        });
    }
    ~FileAnswers() { CPageTrending::SetFileChooser({}); }
    FileAnswers(const FileAnswers &) = delete;
    FileAnswers &operator=(const FileAnswers &) = delete;

    CPageTrending::tFileChoice answer;
    std::vector<std::pair<int, QString>> asked;
};

class TrendingPageTest : public ::testing::Test {
protected:
    TrendingPageTest()
        : rig(sim::qen78Unit())
    {
    }

    void SetUp() override
    {
        previousFolder = QDir::currentPath();
        ASSERT_TRUE(QDir::setCurrent(folder.path()));
        SetMainWindow(&mainWidget, rig.frame.handle());
        ASSERT_TRUE(rig.Start(level));
        ASSERT_TRUE(rig.device->GetParamTree(rig.parent.handle()));
        ASSERT_TRUE(processEventsUntil([&] { return rig.parent.count(WM_PARAMTREE) > 0; }));
        rig.device->m_Ident.cAutomatType = device_state::AutomatCode(rig.frame.family);
        SetFrameAutomat(rig.device.get());
        services.online = true;
        CPageTrending::SetClock([this] { return now; });
        // The triggering page has tests of its own; here the page runs without one.
        CPageTrending::SetTriggerFactory([](CPageTrending &) { return nullptr; });
        pageFrame = std::make_unique<TrendFrame>(rig.device.get(), rig.broker.get());
        page = std::make_unique<CPageTrending>(nullptr, platform::WindowHandle::None, *pageFrame);
    }
    void TearDown() override
    {
        // The program's log tells what the page and the device did.
        if (HasFailure())
        {
            for (const QByteArray &line : log.lines())
                std::fprintf(stderr, "%s\n", line.constData());
            for (const auto &line : rig.frame.log)
                std::fprintf(stderr, "device: %s\n", line.text.constData());
        }
        page.reset();
        CPageTrending::SetTriggerFactory({});
        CPageTrending::SetClock({});
        SetFrameAutomat(nullptr);
        SetMainWindow(nullptr, platform::WindowHandle::None);
        QDir::setCurrent(previousFolder);
    }

    // Adds the parameter (and its elements) as ">" does and waits until the list has the rows.
    bool Add(int number, int index, int rowsAfter)
    {
        QTreeWidgetItem *item = page->Tree()->FindItem(number, index);
        if (!item)
            return false;
        page->Tree()->setCurrentItem(item);
        page->OnBnClickedButtonAdd();
        return processEventsUntil([&] { return page->List()->rowCount() == rowsAfter; });
    }
    int Row(int number, int index = 0) { return page->FindListRow(number, index, page->List()); }
    QString Cell(int row, int column) { return page->List()->GetItemText(row, column); }

    // Starts a run as the toggle does and waits for its first packets.
    bool StartRun(int packets = 2)
    {
        Toggle(true);
        return page->IsTrendRunning() && WaitPackets(packets);
    }
    // Clicks Start/Stop into the state and waits for the bus probe's answer.
    bool Toggle(bool on)
    {
        page->StartButton()->setChecked(on);
        page->OnStartStop();
        return processEventsUntil([&] { return !page->IsProbing(); });
    }
    bool WaitPackets(int packets)
    {
        const std::size_t before = Points(1);
        return processEventsUntil([&] { return Points(1) >= before + static_cast<std::size_t>(packets); });
    }
    std::size_t Points(int curve) { return page->Chart()->CurvePoints(curve).Size(); }
    void StopRun() { Toggle(false); }
    static QByteArray Content(const QString &path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    static bool Rewrite(const QString &path, const QByteArray &bytes)
    {
        QFile file(path);
        return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
    }
    // A recorded run of parameter 282 named "run", stopped with its unload done.
    bool RecordRun()
    {
        if (!Add(282, 0, 1))
            return false;
        page->RecordToFileBox()->setChecked(true);
        page->RecordNameEdit()->setText(QStringLiteral("run"));
        if (!StartRun(2))
            return false;
        StopRun();
        return processEventsUntil([&] { return !page->IsUnloadRunning(); });
    }
    // Loads the record (stem + .dtd, with its .unl) offline as the frame does: the lists are
    // emptied and the new tree announced with a language change.
    bool LoadOffline(const QString &stem)
    {
        services.online = false;
        page->OnBnClickedButtonRemoveAll();
        page->LoadRecord(stem + QStringLiteral(".dtd"), stem + QStringLiteral(".unl"));
        page->ClearParamLists();
        platform::sendMessage(page->handle(), WM_LANGUAGE, 0, 0);
        return processEventsUntil([&] { return page->NameTexts().isEmpty(); });
    }

    testing_support::TemporarySettings settings;
    // A working folder whose path holds the letters of the record folder "tn", as a user's may.
    QTemporaryDir folder{QDir::tempPath() + QStringLiteral("/trending-Chestnut-XXXXXX")};
    QString previousFolder;
    ui_testing::TestLog log;
    testing_support::RecordingLogHost boxes;
    QWidget mainWidget;
    qen_testing::QenRig<CAutomatQen78> rig;
    ui_testing::FrameDouble services;
    double now = 1'800'000'000.0;
    // The access level of the login.
    int level = 2;
    std::unique_ptr<TrendFrame> pageFrame;
    std::unique_ptr<CPageTrending> page;
};

} // namespace trending_testing
