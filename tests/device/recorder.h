/*
 * Records every window message that reaches a test window, except timer ticks, together with a
 * copy of any payload that came with it. Tests can then inspect the traffic afterwards. windowProc
 * builds one Got for each message, appends it to got and then calls onMessage if it is set. of and
 * count filter got by message id. Owned payloads are moved out of the message and borrowed ones
 * are only read.
 */
#pragma once

#include "device/param_data.h"
#include "device/param_info.h"
#include "device/param_records.h"
#include "foundation/window_messages.h"
#include "platform/message_window.h"

#include <QByteArray>

#include <functional>
#include <optional>
#include <vector>

namespace device_testing {

// Keeps every message it gets with the record that came along.
class Recorder : public platform::MessageWindow {
public:
    // One received message: the raw id and parameters, plus at most one filled payload slot,
    // chosen by the first payload type windowProc matches.
    struct Got {
        platform::MessageId id = 0;
        platform::WParam wParam = 0;
        platform::LParam lParam = 0;
        std::optional<CParamData> value;
        std::optional<std::vector<CParamData>> packet;
        std::optional<CStringB> bytes;
        std::optional<tErrorHistory> history;
        // Set for a tree payload whether owned or borrowed; only an owned one is also copied into
        // ownedTree.
        bool tree = false;
        // A tree the message owns, which the receiver may keep.
        std::optional<std::vector<CParamTree>> ownedTree;
        std::optional<CParamInfo> info;
    };

    std::vector<Got> got;
    // Called after each recorded message with the stored entry. The reference points into got and
    // is valid only until the next push_back may reallocate.
    std::function<void(const Got &)> onMessage;

    // Copies each recorded message with the given id, in arrival order; count builds this copy
    // just to take its size.
    std::vector<Got> of(platform::MessageId id) const
    {
        std::vector<Got> out;
        for (const Got &g : got)
            if (g.id == id)
                out.push_back(g);
        return out;
    }
    std::size_t count(platform::MessageId id) const { return of(id).size(); }

protected:
    platform::LResult windowProc(platform::Message &m) override
    {
        // Timer ticks are not recorded, so got holds only real traffic.
        if (m.id == WM_TIMER)
            return 0;
        Got g{m.id, m.wParam, m.lParam, {}, {}, {}, {}, false, {}, {}};
        // The chain stops at the first match, and an owned CParamData is tried before a borrowed
        // one; take moves ownership out of the message, get only reads through a pointer.
        if (auto owned = m.payload.take<CParamData>())
            g.value = *owned;
        else if (const CParamData *borrowed = m.payload.get<const CParamData>())
            g.value = *borrowed;
        else if (auto packet = m.payload.take<std::vector<CParamData>>())
            g.packet = *packet;
        else if (const QByteArray *bytes = m.payload.get<const QByteArray>())
            g.bytes = *bytes;
        else if (auto history = m.payload.take<tErrorHistory>())
            g.history = *history;
        else if (auto tree = m.payload.take<std::vector<CParamTree>>()) {
            g.tree = true;
            g.ownedTree = *tree;
        } else if (m.payload.get<const std::vector<CParamTree>>()) {
            g.tree = true;
        } else if (const CParamInfo *info = m.payload.get<const CParamInfo>()) {
            g.info = *info;
        }
        got.push_back(g);
        if (onMessage)
            onMessage(got.back());
        return 0;
    }
};

} // namespace device_testing
