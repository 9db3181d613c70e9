#pragma once

#include "device/automat_records.h"
#include "device/param_data.h"
#include "device/param_records.h"
#include "device/param_tree.h"
#include "device/string_b.h"
#include "foundation/window_messages.h"
#include "platform/message_window.h"
#include "tests/sim/qad_frame.h"

#include <QCoreApplication>

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace qad_testing {

using Bytes = std::vector<std::uint8_t>;

// Frames built by the simulator's own implementation, not the program's.
using sim::qadFrame;

// The pairs of payload (an even number of bytes) as frames back to back.
inline Bytes framesOf(const Bytes &payload, int half = 3)
{
    Bytes out;
    for (std::size_t i = 0; i + 1 < payload.size(); i += 2) {
        const Bytes f = qadFrame(half, payload[i], payload[i + 1]);
        out.insert(out.end(), f.begin(), f.end());
    }
    return out;
}

inline Bytes concat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes &p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

inline CStringB text(const Bytes &bytes)
{
    return CStringB(reinterpret_cast<const char *>(bytes.data()), static_cast<CStringB::size_type>(bytes.size()));
}

// The login record as the login dialog fills it.
inline void enterLogin(tLogin &login, std::uint16_t level, std::string_view typed)
{
    const std::string_view cut = typed.substr(0, 8);
    login.nUsr = level;
    for (std::size_t i = 0; i < 8; ++i)
        login.NewPwd[i] = static_cast<std::uint8_t>(i < cut.size() ? cut[i] : '_');
    login.NewPwd[8] = 0;
    for (std::size_t i = 0; i < login.NewPwd.size(); ++i)
        login.NewPwdInv[i] = static_cast<std::uint8_t>(~login.NewPwd[i]);
    login.nLen = static_cast<std::uint16_t>(cut.size());
    login.nEbene = level * 256u + 2;
}

// Handles what was posted to windows of this thread so far.
inline void drain()
{
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

// Stands for the main frame, the login dialog or a page: records every message with a copy of
// the record it carries (a byte string, a value, a list of values, a tree, an error history).
class NotifyWindow : public platform::MessageWindow {
public:
    struct Received {
        platform::MessageId id;
        platform::WParam wParam;
        platform::LParam lParam;
        std::optional<CStringB> text;
        std::optional<CParamData> value;
        std::optional<std::vector<CParamData>> values;
        std::optional<CParamTreeArray> tree;
        std::optional<tErrorHistory> history;
    };

    const std::vector<Received> &received() const { return m_received; }
    void clear() { m_received.clear(); }
    // wParams of one message, in order.
    std::vector<platform::WParam> codes(platform::MessageId id) const
    {
        std::vector<platform::WParam> out;
        for (const Received &r : received()) {
            if (r.id == id)
                out.push_back(r.wParam);
        }
        return out;
    }
    std::size_t count(platform::MessageId id, std::optional<platform::WParam> wParam = std::nullopt) const
    {
        std::size_t n = 0;
        for (const Received &r : received())
            n += r.id == id && (!wParam || r.wParam == *wParam);
        return n;
    }
    std::vector<Received> of(platform::MessageId id) const
    {
        std::vector<Received> out;
        for (const Received &r : received()) {
            if (r.id == id)
                out.push_back(r);
        }
        return out;
    }

protected:
    platform::LResult windowProc(platform::Message &message) override
    {
        Received r{message.id, message.wParam, message.lParam, {}, {}, {}, {}, {}};
        if (const auto *t = message.payload.get<const CStringB>())
            r.text = *t;
        if (const auto *v = message.payload.get<const CParamData>())
            r.value = *v;
        if (const auto *l = message.payload.get<const std::vector<CParamData>>())
            r.values = *l;
        if (const auto *t = message.payload.get<const CParamTreeArray>())
            r.tree = *t;
        if (const auto *h = message.payload.get<const tErrorHistory>())
            r.history = *h;
        m_received.push_back(std::move(r));
        return 0;
    }

private:
    std::vector<Received> m_received;
};

} // namespace qad_testing
