#pragma once

// A Vut device object on the real link against the simulated Vut unit (BusRig). Sequences are
// created and started here as the device object's operations do.

#include "device/sequence.h"
#include "device/vut/automat_vut.h"

#include "tests/device/bus_rig.h"

#include <cstdio>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vut_testing {

using device_testing::Recorder;
using device_testing::ToBytes;
using testing_support::processEventsUntil;

inline CStringB Word(int value)
{
    CStringB bytes;
    bytes.append(static_cast<char>(value & 0xFF));
    bytes.append(static_cast<char>((value >> 8) & 0xFF));
    return bytes;
}

// The device object as the program has it; what it hears of the curve sequences and of the
// function ends is kept as well.
class VutDevice : public CAutomatVut {
public:
    struct CouplPoint {
        platform::WindowHandle caller;
        platform::MessageId msg;
        int point;
        std::uint16_t fuel, fuelInv, air, airInv, vsd, vsdInv;
        bool readOnly, noDrive;
    };
    struct Drive {
        platform::MessageId msg;
        std::uint16_t value;
        bool done;
    };
    std::vector<CouplPoint> points;
    std::vector<Drive> drives;
    int opModeResets = 0;

    void OnGetCouplPoint(Window window, Window caller, MessageId msg, int point, std::uint16_t fuel,
                         std::uint16_t fuelInv, std::uint16_t air, std::uint16_t airInv, std::uint16_t vsd,
                         std::uint16_t vsdInv, bool readOnly, bool noDrive) override
    {
        points.push_back({caller, msg, point, fuel, fuelInv, air, airInv, vsd, vsdInv, readOnly, noDrive});
        CAutomatVut::OnGetCouplPoint(window, caller, msg, point, fuel, fuelInv, air, airInv, vsd, vsdInv, readOnly,
                                     noDrive);
    }
    void OnDriveToPoint(Window caller, MessageId msg, std::uint16_t value, bool done) override
    {
        drives.push_back({msg, value, done});
        CAutomatVut::OnDriveToPoint(caller, msg, value, done);
    }
    int ResetOpMode(Window caller, MessageId msg) override
    {
        ++opModeResets;
        return CAutomatVut::ResetOpMode(caller, msg);
    }
};

class VutRig : public device_testing::BusRig<VutDevice> {
public:
    explicit VutRig(sim::UnitModel unit = sim::vutUnit(),
                    const hul::LinkSettings &settings = link_testing::QuickLinkSettings())
        : BusRig(std::move(unit), settings)
    {
        // The unit's waits (polls, pauses, watchdogs) run twenty times faster.
        SetSequenceTimeDivisor(20);
    }
    ~VutRig() { SetSequenceTimeDivisor(1); }

    // The pages the start-up read leaves in the device object, taken from the unit, and the
    // descriptors built from them.
    void LoadPages()
    {
        const sim::UnitModel unit = sim.unit();
        device->m_tPageData.assign(9, CStringB());
        for (int page = 1; page <= 8; ++page)
            device->m_tPageData[std::size_t(page)] = ToBytes(unit.pageAsRead(page));
        const CStringB directory = device->m_tPageData[1];
        device->m_PageDir.assign(std::size_t(directory.size() / 2), 0);
        for (qsizetype i = 0; i + 1 < directory.size(); i += 2)
            device->m_PageDir[std::size_t(i / 2)] =
                static_cast<std::uint16_t>(std::uint8_t(directory[i]) | std::uint8_t(directory[i + 1]) << 8);
        device->m_PageDir[0] = static_cast<std::uint16_t>(2 * device->m_PageDir[0]);
        ASSERT_TRUE(device->GenerateParamInfo());
    }

    // What the start-up of the program does: login, the pages that describe the unit, and the
    // parameter tree, which builds the descriptors.
    bool StartUp(int level)
    {
        if (!Start(level) || !device->GetParamTree(page.handle()))
            return false;
        return WaitFor(page, WM_PARAMTREE).has_value();
    }

    // The unit's login at a level, as the login sequence leaves it.
    void LogInAt(int level)
    {
        sim.withUnit([level](sim::UnitModel &u) { u.state.level = level; });
        SetLogin(level, Password(level));
    }

    // The login the broker keeps sending, as after the start-up (the unit asks for it again
    // when it starts to work); the transcript starts after its first one.
    void KeepSendingLogin()
    {
        const tLogin &login = device->m_Login;
        broker->StartPeriodicPwd(frame.handle(), 600000, login.NewPwd.data(), login.NewPwdInv.data(), login.nLen,
                                 static_cast<int>(login.nEbene));
        EXPECT_TRUE(processEventsUntil([&] { return !sim.callLog().empty(); }));
        sim.clearTranscript();
    }

    int Ref(int reference) { return device->GetParaNrRef(reference); }
    // The confirmation byte, as the wire shows it, that the unit expects for its current token.
    std::string Confirmation() const
    {
        char text[3];
        std::snprintf(text, sizeof text, "%02X",
                      unsigned(static_cast<std::uint8_t>(sim.unit().state.token + sim::fixtureSecrets().confirmOffset)));
        return text;
    }
    sim::Bytes Value(int number, int index) { return sim.unit().value(number, index); }

    // Waits for the n-th message of that id at the window (counted from the first).
    static std::optional<Recorder::Got> WaitFor(const Recorder &window, platform::MessageId id, std::size_t n = 1)
    {
        if (!processEventsUntil([&] { return window.count(id) >= n; }))
            return std::nullopt;
        return window.of(id)[n - 1];
    }
    // The errors reported to the device's parent, as (code, parameter key).
    std::vector<std::pair<int, int>> Errors() const
    {
        std::vector<std::pair<int, int>> errors;
        for (const Recorder::Got &g : parent.of(WM_ERROR))
            errors.emplace_back(static_cast<int>(g.wParam), static_cast<int>(g.lParam));
        return errors;
    }
    // Waits for the parent to get that error report.
    bool HasError(int code) const
    {
        return processEventsUntil([&] {
            for (const auto &[c, key] : Errors())
                if (c == code)
                    return true;
            return false;
        });
    }
    std::vector<std::string> WireWith(const std::string &part) const
    {
        std::vector<std::string> out;
        for (const std::string &call : WireOnce())
            if (call.find(part) != std::string::npos)
                out.push_back(call);
        return out;
    }
};

} // namespace vut_testing
