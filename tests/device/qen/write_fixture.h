#pragma once

// What the tests of the writing exchanges share: the keys as they appear on the wire, and a
// fixture that starts a unit, writes as the pages do and waits until the exchange is over.

#include "tests/device/qen/qen_rig.h"

#include <string>
#include <type_traits>
#include <vector>

namespace qen_testing {

inline const std::vector<std::string> OpeningKey{"write 83[0] 5A", "write 83[0] A5", "write 83[0] 3C"};
inline const std::vector<std::string> ClosingKey{"write 83[0] C3", "write 83[0] 69", "write 83[0] 96"};

inline std::vector<std::string> Concat(std::initializer_list<std::vector<std::string>> parts)
{
    std::vector<std::string> all;
    for (const auto &p : parts)
        all.insert(all.end(), p.begin(), p.end());
    return all;
}

template<class Device>
class WriteTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(rig.Start(Level)); rig.sim.clearTranscript(); }

    // Writes as the change-parameter page does and waits until the exchange is over: the
    // page has its answer or the parent its error, exclusive mode is off and write access
    // closed again.
    bool Write(int nParNr, int nIx, const CStringB &value, int warm = 0)
    {
        updates = rig.page.count(WM_PARAMUPDATE);
        errors = rig.parent.count(WM_ERROR);
        if (!rig.device->SetParamValue(rig.page.handle(), WM_PARAMUPDATE, value, InvertBytes(value), nParNr, ~nParNr,
                                       nIx, ~nIx, warm, ~warm))
            return false;
        return Settle();
    }
    bool Settle(std::size_t answers = 1)
    {
        return processEventsUntil([&] {
            return (rig.page.count(WM_PARAMUPDATE) >= updates + answers || rig.parent.count(WM_ERROR) > errors)
                && !rig.frame.exclusive && !rig.sim.unit().state.writeOpen && rig.broker->PendingKeys().empty();
        });
    }
    std::vector<platform::WParam> NewErrors() const
    {
        std::vector<platform::WParam> codes;
        const auto all = rig.parent.of(WM_ERROR);
        for (std::size_t i = errors; i < all.size(); ++i)
            codes.push_back(all[i].wParam);
        return codes;
    }
    std::optional<CParamData> Answer() const
    {
        const auto all = rig.page.of(WM_PARAMUPDATE);
        return all.size() > updates ? all.back().value : std::nullopt;
    }
    std::string ErrorLines() const
    {
        std::string text;
        for (const platform::WParam code : NewErrors())
            text += "code " + std::to_string(code) + "\n";
        for (const auto &line : rig.frame.log)
            if (line.text.contains("ERROR") || line.text.contains("Error:"))
                text += line.text.toStdString() + "\n";
        return text;
    }
    bool KeysLogged() const
    {
        for (const auto &line : rig.frame.log)
            if (line.text.contains("Data'") && !line.text.contains("Data'***'") && line.text.contains("ParNrLoop=83"))
                return true;
        return false;
    }

    static constexpr int Level = 2;
    QenRig<Device> rig{std::is_same_v<Device, CAutomatQen> ? sim::qenUnit() : sim::qen78Unit()};
    std::size_t updates = 0;
    std::size_t errors = 0;
};

} // namespace qen_testing
