#pragma once

// A device object of a bus family with everything around it as the program has it: the main
// frame (a double that keeps the device-state register, exclusive mode and the log), the login
// dialog as the device's parent, a page as the caller, and the request broker over the real
// link on a pseudo-terminal whose far end is the simulated unit.

#include "device/app_main_window.h"
#include "device/param_data.h"
#include "device/param_records.h"
#include "foundation/window_messages.h"
#include "link/error_handler.h"

#include "tests/common/frame_double.h"
#include "tests/common/wait.h"
#include "tests/device/login_record.h"
#include "tests/device/recorder.h"
#include "tests/link/serial_link.h"
#include "tests/sim/device_secrets.h"
#include "tests/sim/simulator.h"
#include "tests/sim/unit_fixtures.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace device_testing {

using testing_support::processEventsUntil;

inline CStringB Bytes(std::initializer_list<int> values)
{
    CStringB text;
    for (const int v : values)
        text.append(static_cast<char>(v));
    return text;
}

inline CStringB ToBytes(const sim::Bytes &bytes)
{
    return CStringB(reinterpret_cast<const char *>(bytes.data()), static_cast<qsizetype>(bytes.size()));
}

template<class Device>
class BusRig {
public:
    static constexpr int Port = 5;

    explicit BusRig(sim::UnitModel unit, const hul::LinkSettings &settings = link_testing::QuickLinkSettings())
        : sim(std::move(unit))
    {
        std::string error;
        if (!sim.start(&error))
            ADD_FAILURE() << "simulator: " << error;
        folder = dir.path().toStdString();
        broker = std::make_unique<CErrorHandler>(
            link_testing::SerialLinkTo(folder, settings, [this] { return sim.portPath(); }), settings);
        SetAppMainWindow(frame.handle());
        // As the bus probe leaves it: the unit's family, ready.
        frame.family = static_cast<std::uint8_t>(sim.unit().family);
        frame.status = sim.unit().status;
        if (!broker->ComInit(frame.handle(), Port))
            ADD_FAILURE() << "the link did not open";
        device = std::make_unique<Device>();
        device->Init(parent.handle(), frame.handle(), true, CStringB(), broker.get());
    }
    ~BusRig()
    {
        device.reset();
        broker.reset();
        sim.stop();
        SetAppMainWindow(platform::WindowHandle::None);
    }

    // What the login dialog puts into the login record before it calls Login.
    void SetLogin(int level, const std::string &password)
    {
        device->m_Login = device_testing::LoginRecord(level, password);
    }
    std::string Password(int level) const { return Passwords().at(level); }
    const std::map<int, std::string> &Passwords() const
    {
        const sim::DeviceSecrets &secrets = sim::fixtureSecrets();
        return family == sim::Family::Vut ? secrets.vutPasswords : secrets.passwords;
    }

    // Logs in at the level and waits for the answer; the answer's lParam.
    std::optional<platform::LParam> LogIn(int level, const std::string &password)
    {
        SetLogin(level, password);
        const std::size_t before = parent.count(WM_PING);
        if (device->Login(parent.handle(), WM_PING) != 0)
            return std::nullopt;
        if (!processEventsUntil([&] { return parent.count(WM_PING) > before; }))
            return std::nullopt;
        return parent.of(WM_PING).back().lParam;
    }
    bool LogIn(int level = 2) { return LogIn(level, Password(level)) == 2; }

    // The start-up read of the whole image; true once the parent has its end message (progress
    // comes with wParam 0).
    bool LoadAll()
    {
        if (device->GetAllPages(parent.handle()) != 0)
            return false;
        const auto ended = [&] {
            for (const Recorder::Got &g : parent.of(WM_ALLPGLNG))
                if (g.wParam != 0)
                    return true;
            return false;
        };
        return processEventsUntil([&] { return ended() || parent.count(WM_ERROR) > 0; }) && ended();
    }
    bool Start(int level = 2) { return LogIn(level) && LoadAll(); }

    // Reads through the device as a page does; the record that came back.
    std::optional<CParamData> Read(int nParNr, int nIx)
    {
        const std::size_t before = page.count(WM_PARAMVALUE);
        if (!device->GetParamValue(page.handle(), WM_PARAMVALUE, nParNr, ~nParNr, nIx, ~nIx))
            return std::nullopt;
        if (!processEventsUntil([&] { return page.count(WM_PARAMVALUE) > before; }))
            return std::nullopt;
        return page.of(WM_PARAMVALUE).back().value;
    }

    std::vector<std::string> Wire() const { return sim.callLog(); }
    // The calls with the link's own repeats left out: a frame sent again, byte for byte, after
    // its reply was late (a slow or loaded machine) is the same request, not another one.
    std::vector<std::string> WireOnce() const { return sim.callLogOnce(); }
    // How often the calls beginning with prefix were asked for (the link's own repeats left out).
    std::size_t CountOnWire(const std::string &prefix) const
    {
        std::size_t n = 0;
        for (const std::string &call : WireOnce())
            n += call.rfind(prefix, 0) == 0 ? 1 : 0;
        return n;
    }
    bool SecretLogged() const
    {
        for (const auto &[level, password] : Passwords())
            if (frame.logContains(QByteArray::fromStdString(password)))
                return true;
        return false;
    }
    int Register() const { return frame.family * 256 + frame.status; }

    sim::Simulator sim;
    const sim::Family family = sim.unit().family;
    QTemporaryDir dir;
    std::filesystem::path folder;
    testing_support::FrameDouble frame;
    Recorder parent;
    Recorder page;
    std::unique_ptr<CErrorHandler> broker;
    std::unique_ptr<Device> device;
};

} // namespace device_testing
