/*
 * Tests set family, status, closing and hasDevice directly, then read back the recorded vectors
 * and counters once the code under test has sent or posted its messages. windowProc routes each
 * message by its id. The device-state register, the close query and exclusive mode answer from
 * these fields, log and complement messages go to their own vectors, and only ids without a case
 * of their own land in received.
 */
#pragma once

#include "foundation/window_messages.h"
#include "platform/message_window.h"

#include <QByteArray>

#include <cstdint>
#include <vector>

namespace testing_support {

// Stands in for the main frame's window towards the device layer: answers the device-state
// register, the close query and exclusive mode as the frame does, and records log lines,
// broken-complement reports and every other message it gets.
class FrameDouble : public platform::MessageWindow {
public:
    struct LogLine {
        QByteArray text;
        int level;
    };
    struct Received {
        platform::MessageId id;
        platform::WParam wParam;
        platform::LParam lParam;
    };

    // Family is the high byte and status the low byte of the register; 0xFF in both is also what
    // op 0 restores.
    std::uint8_t family = 0xFF;
    std::uint8_t status = 0xFF;
    bool closing = false;
    // Without a device object the frame ignores exclusive mode.
    bool hasDevice = true;
    bool exclusive = false;
    int exclusiveStarts = 0;
    int exclusiveStops = 0;
    std::vector<LogLine> log;
    std::vector<platform::WParam> errorInvers;
    std::vector<Received> received;

    bool logContains(const QByteArray &part) const
    {
        for (const LogLine &line : log) {
            if (line.text.contains(part))
                return true;
        }
        return false;
    }

protected:
    platform::LResult windowProc(platform::Message &message) override
    {
        switch (message.id) {
        case WM_DEVICESTATE:
            return deviceState(message.wParam, message.lParam);
        case WM_ISCLOSEREQUEST:
            return closing ? 1 : 0;
        case WM_EXCLUSIVE:
            return onExclusive(message.wParam);
        case WM_SEQLOG:
            // A log message without a QByteArray payload is dropped but still answered with 0;
            // lParam carries the level.
            if (const QByteArray *text = message.payload.get<const QByteArray>())
                log.push_back({*text, static_cast<int>(message.lParam)});
            return 0;
        case WM_ERRORINVERS:
            errorInvers.push_back(message.wParam);
            return 0;
        default:
            received.push_back({message.id, message.wParam, message.lParam});
            return 0;
        }
    }

private:
    // The op in lParam picks the action: 1 splits w, so 0x0402 gives family 4 and status 2; 2
    // joins them back as family * 256 + status; 3 to 6 set or read one byte; 7 answers 1 when
    // status bit 0 or 1 is set. Setters and unknown ops answer 0xFFFF.
    platform::LResult deviceState(platform::WParam w, platform::LParam op)
    {
        switch (op) {
        case 0:
            family = status = 0xFF;
            return 0xFFFF;
        case 1:
            family = static_cast<std::uint8_t>(w >> 8);
            status = static_cast<std::uint8_t>(w);
            return 0xFFFF;
        case 2:
            return family * 256 + status;
        case 3:
            family = static_cast<std::uint8_t>(w);
            return 0xFFFF;
        case 4:
            return family;
        case 5:
            status = static_cast<std::uint8_t>(w);
            return 0xFFFF;
        case 6:
            return status;
        case 7:
            return (status & 0x03) != 0 ? 1 : 0;
        default:
            return 0xFFFF;
        }
    }

    // wParam 1 starts and 0 stops exclusive mode, counting each; any other value only asks and
    // gets 1 while it is on. Without a device nothing changes and every request answers 0.
    platform::LResult onExclusive(platform::WParam w)
    {
        if (!hasDevice)
            return 0;
        if (w == 1) {
            exclusive = true;
            ++exclusiveStarts;
        } else if (w == 0) {
            exclusive = false;
            ++exclusiveStops;
        } else {
            return exclusive ? 1 : 0;
        }
        return 0;
    }
};

} // namespace testing_support
