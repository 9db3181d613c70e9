#pragma once

// Windows that stand in for the main frame and for a caller of the broker.

#include "link/error_handler.h"

#include "foundation/window_messages.h"

#include "platform/message_window.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <string>
#include <vector>

namespace link_testing {

// The text of a WM_HULERROR as the frame takes it: "#255" for the general error, else the text
// the message owns (empty when it carries none).
inline QString hulErrorText(platform::Message &m)
{
    if (m.wParam == 255)
        return QStringLiteral("#255");
    const auto owned = m.payload.take<QString>();
    return owned ? *owned : QString();
}

// The main frame as the broker sees it: answers the close query and writes down the rest.
class FrameDouble : public platform::MessageWindow {
public:
    bool closing = false;
    std::vector<std::pair<int, int>> connStates; // (wParam, lParam) of WM_CONNSTATE
    std::vector<int> periodicPwd;
    std::vector<std::pair<QString, int>> hulErrors; // text ("#255" for the general error), byte
    int queryDevice = 0;
    platform::WParam queryWParam = 0;
    platform::LParam queryLParam = 0;
    int closes = 0;
    std::vector<QByteArray> log;
    std::function<void()> onQueryDevice;

    bool logged(const QByteArray &text) const
    {
        for (const QByteArray &line : log)
            if (line.contains(text))
                return true;
        return false;
    }
    int lastConnState() const { return connStates.empty() ? -1 : connStates.back().first; }

protected:
    platform::LResult windowProc(platform::Message &m) override
    {
        switch (m.id) {
        case WM_ISCLOSEREQUEST:
            return closing ? 1 : 0;
        case WM_CONNSTATE:
            connStates.emplace_back(static_cast<int>(m.wParam), static_cast<int>(m.lParam));
            return 0;
        case WM_PERIODICPWD:
            periodicPwd.push_back(static_cast<int>(m.wParam));
            return 0;
        case WM_HULERROR:
            hulErrors.emplace_back(hulErrorText(m), static_cast<int>(m.lParam));
            return 0;
        case WM_QUERYDEVICE:
            ++queryDevice;
            queryWParam = m.wParam;
            queryLParam = m.lParam;
            if (onQueryDevice)
                onQueryDevice();
            return 0;
        case WM_CLOSE:
            ++closes;
            return 0;
        case WM_SEQLOG:
            if (const QByteArray *text = m.payload.get<const QByteArray>())
                log.push_back(*text);
            return 0;
        default:
            return MessageWindow::windowProc(m);
        }
    }
};

// A probe's answers, as the frame and the trending page receive them.
class ProbeTarget : public platform::MessageWindow {
public:
    explicit ProbeTarget(platform::MessageId answer = WM_PINGHUL) : m_answer(answer) {}

    std::vector<std::pair<int, int>> answers;
    std::vector<std::pair<QString, int>> hulErrors; // as FrameDouble keeps them

protected:
    platform::LResult windowProc(platform::Message &m) override
    {
        if (m.id == m_answer)
            answers.emplace_back(static_cast<int>(m.wParam), static_cast<int>(m.lParam));
        else if (m.id == WM_HULERROR)
            hulErrors.emplace_back(hulErrorText(m), static_cast<int>(m.lParam));
        return 0;
    }

private:
    const platform::MessageId m_answer;
};

// A caller: on its reply message it fetches the data inside the handler, as sequences do.
class CallerDouble : public platform::MessageWindow {
public:
    static constexpr platform::MessageId Reply = WM_PARAMVALUE;

    explicit CallerDouble(CErrorHandler &broker) : m_broker(broker) {}

    struct Answer {
        std::uint32_t key = 0;
        int result = 0;
        std::vector<std::uint8_t> data;
        bool complementsGood = true;
    };
    std::vector<Answer> answers;
    int aborts = 0;
    int fetchLength = 236;
    // Runs inside the reply handler after the fetch (before the broker's own clean-up).
    std::function<void(std::uint32_t)> inside;

protected:
    platform::LResult windowProc(platform::Message &m) override
    {
        if (m.id == Reply) {
            const auto key = static_cast<std::uint32_t>(m.wParam);
            std::vector<std::uint8_t> data(236, 0x00), inv(236, 0xFF);
            Answer a;
            a.key = key;
            a.result = m_broker.GetData(14, data.data(), inv.data(), fetchLength, key, 1, 1);
            if (a.result > 0) {
                a.data.assign(data.begin(), data.begin() + a.result);
                for (int i = 0; i < a.result; ++i)
                    a.complementsGood = a.complementsGood && data[i] == static_cast<std::uint8_t>(~inv[i]);
            }
            answers.push_back(a);
            if (inside)
                inside(key);
            return 0;
        }
        if (m.id == WM_SEQABORT) {
            ++aborts;
            return 0;
        }
        return MessageWindow::windowProc(m);
    }

private:
    CErrorHandler &m_broker;
};

} // namespace link_testing
