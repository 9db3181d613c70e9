#pragma once

// The status page on its own: the device object, the main frame's window, its page services,
// the login's online flag, the configuration and the log are doubles the test sets up; the
// test answers the page's reads as the device would.

#include "pages/common/page_frame.h"
#include "pages/monitoring/page_status.h"

#include "device/automat.h"
#include "device/device_state.h"
#include "device/param_data.h"
#include "device/param_info.h"
#include "foundation/configuration.h"
#include "foundation/log.h"
#include "foundation/window_messages.h"
#include "platform/message_window.h"
#include "tests/common/frame_double.h"
#include "tests/common/recording_log_host.h"
#include "tests/ui/ui_fixture.h"
#include "ui/frame_objects.h"
#include "ui/list_ctrl_cb.h"
#include "ui/main_frame_services.h"
#include "ui/main_window.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

namespace status_testing {

// The frame's services as the page uses them; every read is recorded, descriptors are of
// unsigned 16-bit values from 0 to 1000 in the unit the test chooses.
class StatusFrame : public IPageFrame {
public:
    bool GetParamValue(platform::WindowHandle caller, int nParNr, int nIndex) override
    {
        reads.push_back({nParNr, nIndex});
        lastCaller = caller;
        return startReads;
    }
    bool GetParamInfo(int nParNr, CParamInfo *info, int nIndex) override
    {
        info->nParNr = nParNr;
        info->nParIdx = nIndex;
        info->cType = 2;
        info->cUnit = unit;
        info->SetMin(0);
        info->SetMax(1000);
        return true;
    }
    void LockNavigation(bool lock, int page) override { locks.push_back({lock, page}); }
    bool IsLinkActivity() const override { return linkActivity; }
    std::uint8_t CurrentPhase() const override { return phase; }
    void SetLinkActivity(bool on, int) override { linkActivity = on; }
    void ShowWait(const QString &, bool) override {}
    bool IsTrendRunning() const override { return false; }
    platform::WindowHandle PageHandle(int) const override { return platform::WindowHandle::None; }
    bool IsClosing() const override { return false; }
    void ResendPassword() override {}
    void RunCommand(platform::WParam) override {}

    std::vector<std::pair<int, int>> reads;
    std::vector<std::pair<bool, int>> locks;
    platform::WindowHandle lastCaller = platform::WindowHandle::None;
    bool startReads = true;
    bool linkActivity = false;
    std::uint8_t phase = 255;
    std::uint8_t unit = 0;
};

class Services : public IMainFrameServices {
public:
    bool IsLoginOnline() override { return online; }
    bool IsOfflineStart() override { return !online; }
    void SetOfflineFile(const QString &) override {}
    platform::WindowHandle LoginDialog() override { return platform::WindowHandle::None; }
    bool online = true;
};

// A device object with the status description lines the test gives it; its own reads (the
// phase) are recorded.
class StatusDevice : public CAutomat {
public:
    struct Read {
        platform::WindowHandle window;
        platform::MessageId msg;
        int number;
        int numberInv;
        int index;
        int indexInv;
    };
    bool GetParamValue(Window window, MessageId msg, int nParNr, int nParNrInv, int nIx, int nIxInv) override
    {
        reads.push_back({window, msg, nParNr, nParNrInv, nIx, nIxInv});
        return true;
    }
    int GetAutomatName(CStringB *name) override
    {
        *name = "Unit SIM";
        return 0;
    }
    int GetAutomatNumber(CStringB *number) override
    {
        *number = "0x0101";
        return 0;
    }
    int GetBurnerID(CStringB *burnerId) override
    {
        *burnerId = "4711";
        return 0;
    }
    std::vector<Read> reads;
};

// Lines of a small unit: a value, a lamp, a separator (spacer and row), an enumerated value,
// an input group and an output.
inline QStringList smallUnitLines()
{
    return {
        QStringLiteral("STATE\t150\t0\t150\t0\tVALUE"),
        QStringLiteral("STATE\t161\t0\t161\t0\tLED"),
        QStringLiteral("STATE\t-1\t-1\t-1\t-1\tSEPARATOR\tValves"),
        QStringLiteral("STATE\t123\t0\t123\t0\tVALUE"),
        QStringLiteral("INPUT\t160\t0\t160\t0\tBIT"),
        QStringLiteral("BIT\t0\tx"),
        QStringLiteral("BIT\t1\tx"),
        QStringLiteral("BIT\t2\tx"),
        QStringLiteral("OUTPUT\t150\t0\t150\t0\tVALUE"),
    };
}

class StatusPageTest : public ::testing::Test {
protected:
    StatusPageTest()
    {
        m_log.Init(m_dir.filePath(QStringLiteral("Log.txt")), 4, 0);
        SetAppLog(&m_log);
        SetFrameConfiguration(&m_config);
        SetMainFrameServices(&m_services);
        SetMainWindow(nullptr, m_main.handle());
        m_main.family = device_state::FamilyQen78;
        m_main.status = 1;
        m_device.m_StatusLines = smallUnitLines();
        SetFrameAutomat(&m_device);
    }
    ~StatusPageTest() override
    {
        m_page.reset();
        SetFrameAutomat(nullptr);
        SetMainWindow(nullptr, platform::WindowHandle::None);
        SetMainFrameServices(nullptr);
        SetFrameConfiguration(nullptr);
        SetAppLog(nullptr);
    }

    CPageStatus &page()
    {
        if (!m_page) {
            m_page = std::make_unique<CPageStatus>(nullptr, platform::WindowHandle::None, m_frame);
            m_page->resize(900, 500);
        }
        return *m_page;
    }

    // The page as the page host shows it, its first cycle started and its build's reads gone.
    void show()
    {
        page();
        answerAll();
        m_frame.reads.clear();
        m_frame.locks.clear();
        page().show();
    }

    // The device's answer to the open read: the value as unsigned 16 bits, low byte first.
    void answer(int number, int index, int value)
    {
        auto data = std::make_unique<CParamData>();
        data->nParNr = number;
        data->nParIdx = index;
        data->sValue = CStringB(1, static_cast<char>(value & 0xFF)) + CStringB(1, static_cast<char>((value >> 8) & 0xFF));
        data->MakeInverse();
        deliver(std::move(data));
    }
    void deliver(std::unique_ptr<CParamData> data)
    {
        platform::sendMessage(page().handle(), WM_PARAMVALUE, 0, 0,
                              data ? platform::Payload::owned(std::move(data)) : platform::Payload());
    }
    // Answers every read of the running cycle with value(number, index).
    template<class F>
    void answerCycle(F value)
    {
        for (std::size_t i = m_answered; i < m_frame.reads.size(); ++i) {
            const auto [number, index] = m_frame.reads[i];
            m_answered = i + 1;
            answer(number, index, value(number, index));
        }
    }
    void answerAll()
    {
        m_answered = 0;
        answerCycle([](int, int) { return 0; });
        m_answered = 0;
    }

    QString cell(status_rows::List list, int row, int column) const
    {
        return m_page->StatusList(list)->GetItemText(row, column);
    }
    bool lampIs(status_rows::List list, int row, const char *name) const
    {
        const QTableWidgetItem *item = m_page->StatusList(list)->item(row, 2);
        if (!item)
            return false;
        const QIcon icon(QStringLiteral(":/lamps/") + QLatin1String(name));
        return item->icon().pixmap(16).toImage() == icon.pixmap(16).toImage();
    }
    bool logged(const QString &part) const
    {
        QFile file(m_log.GetFilePath());
        return file.open(QIODevice::ReadOnly) && QString::fromLocal8Bit(file.readAll()).contains(part);
    }
    void tick(std::uintptr_t timer) { platform::sendMessage(page().handle(), platform::msg::Timer, timer, 0); }

    QTemporaryDir m_dir;
    CLog m_log;
    testing_support::RecordingLogHost m_host;
    ui_testing::ParameterTexts m_texts;
    CConfiguration m_config;
    Services m_services;
    testing_support::FrameDouble m_main;
    StatusDevice m_device;
    StatusFrame m_frame;
    std::size_t m_answered = 0;
    std::unique_ptr<CPageStatus> m_page;
};

} // namespace status_testing
