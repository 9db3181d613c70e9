#pragma once

// The job interface over an in-memory port whose far end is a simulated unit answering in
// this process: every request frame is decoded with the simulator's own codec and answered
// by the test's responder (by default the unit model). Deterministic and fast; the pty runs
// of the real simulator are the end-to-end tests.

#include "link/zil_com.h"
#include "tests/link/fake_port.h"
#include "tests/sim/telegram.h"
#include "tests/sim/unit_fixtures.h"

#include "platform/message_window.h"

#include <QTemporaryDir>

#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace link_testing {

// Records completion messages.
class SinkWindow : public platform::MessageWindow {
public:
    std::vector<std::pair<platform::MessageId, std::uint32_t>> received;
    bool has(std::uint32_t key) const
    {
        for (const auto &r : received)
            if (r.second == key)
                return true;
        return false;
    }

protected:
    platform::LResult windowProc(platform::Message &m) override
    {
        if (m.id >= platform::msg::UserBase)
            received.emplace_back(m.id, static_cast<std::uint32_t>(m.wParam));
        return 0;
    }
};

inline hul::LinkSettings modelSettings()
{
    hul::LinkSettings t;
    t.responseTimeout = 40;
    t.imageResponseTimeout = 40;
    t.imageBlockWait = 3000;
    t.minFrameTimeout = 1;
    t.minErrorTimeout = 1;
    return t;
}

class ModelLink {
public:
    // What goes back for one request frame: nothing (silence) or the raw reply bytes.
    using Responder = std::function<std::optional<sim::Bytes>(const sim::Frame &, std::vector<sim::SubRequest> &)>;

    explicit ModelLink(hul::LinkSettings settings = modelSettings(), sim::UnitModel unit = sim::qen78Unit())
        : unit(std::move(unit))
    {
        const std::filesystem::path folder = dir.path().toStdString();
        std::ofstream(folder / "SleepTime.ini") << "[SleepTime]\nSleepTime=0\n";
        ZilCom::Options options;
        options.link.settings = settings;
        options.link.port.sleepTimeFile = folder / "SleepTime.ini";
        options.link.port.openPort = [this](int, std::string &) -> std::unique_ptr<platform::Port> {
            auto p = std::make_unique<FakePort>();
            p->onWrite = [this](FakePort &port, const FakePort::Bytes &written) { answer(port, written); };
            port = p.get();
            return p;
        };
        options.errorLog = folder / "pc_log.txt";
        zil = std::make_unique<ZilCom>(options);
    }

    // The unit model's answer to every job of the frame, from the frame's address.
    std::optional<sim::Bytes> modelAnswer(const sim::Frame &frame, std::vector<sim::SubRequest> &jobs)
    {
        std::vector<sim::SubReply> replies;
        {
            std::lock_guard lock(mutex);
            for (const sim::SubRequest &job : jobs)
                replies.push_back(unit.answer(job));
        }
        return sim::encodeFrame(sim::control::UserData, frame.address, sim::encodeReplies(replies));
    }

    std::vector<std::vector<sim::SubRequest>> frames() const
    {
        std::lock_guard lock(mutex);
        return received;
    }
    std::size_t frameCount() const { return frames().size(); }
    std::string errorLog() const
    {
        std::ifstream in(std::filesystem::path(dir.path().toStdString()) / "pc_log.txt");
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    QTemporaryDir dir;
    sim::UnitModel unit;
    Responder responder;
    FakePort *port = nullptr;
    mutable std::mutex mutex;
    std::vector<std::vector<sim::SubRequest>> received;
    // Last, so that its threads are gone before anything they answer through.
    std::unique_ptr<ZilCom> zil;

private:
    void answer(FakePort &p, const FakePort::Bytes &written)
    {
        sim::FrameScanner scanner;
        for (const auto &item : scanner.feed(written)) {
            if (!item.frame)
                continue;
            auto jobs = sim::decodeRequests(item.frame->payload).value_or(std::vector<sim::SubRequest>{});
            {
                std::lock_guard lock(mutex);
                received.push_back(jobs);
            }
            const auto reply = responder ? responder(*item.frame, jobs) : modelAnswer(*item.frame, jobs);
            if (reply)
                p.queue(*reply);
        }
    }
};

} // namespace link_testing
