#pragma once

#include "tests/common/pty_pair.h"

#include <atomic>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace link_testing {

// The far end of the bus on a pseudo-terminal, as small as a test needs: it cuts request
// frames out of what arrives and hands each to the test's handler, which answers with raw
// bytes (or not at all, or closes the master).
class PtyFarEnd {
public:
    using Bytes = std::vector<std::uint8_t>;
    using Handler = std::function<void(testing_support::PtyPair &, const Bytes &request)>;

    PtyFarEnd(testing_support::PtyPair &pty, Handler handler)
        : m_pty(pty)
        , m_handler(std::move(handler))
        , m_thread([this] { run(); })
    {
    }
    ~PtyFarEnd()
    {
        m_stop = true;
        m_thread.join();
    }

    std::vector<Bytes> requests() const
    {
        std::lock_guard lock(m_mutex);
        return m_requests;
    }

private:
    void run()
    {
        Bytes pending;
        while (!m_stop) {
            const Bytes got = m_pty.readAvailable(std::chrono::milliseconds(10));
            pending.insert(pending.end(), got.begin(), got.end());
            while (!pending.empty() && pending[0] != 0x68)
                pending.erase(pending.begin());
            if (pending.size() < 4 || pending.size() < pending[1] + 7u)
                continue;
            const Bytes request(pending.begin(), pending.begin() + pending[1] + 7);
            pending.erase(pending.begin(), pending.begin() + pending[1] + 7);
            {
                std::lock_guard lock(m_mutex);
                m_requests.push_back(request);
            }
            m_handler(m_pty, request);
        }
    }

    testing_support::PtyPair &m_pty;
    Handler m_handler;
    mutable std::mutex m_mutex;
    std::vector<Bytes> m_requests;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

} // namespace link_testing
