/*
 * Stands in for a serial port in tests: write records the bytes and then calls onWrite outside the
 * lock, so the callback can queue a reply on the same port, and read hands queued chunks back in
 * order. One mutex guards every field except the atomics. A manual-reset event wakes a blocked
 * read whenever queue, lose or close runs. A read checks closed before lost before data, so Closed
 * wins over Lost. Line errors and modem events set by the test are handed over once by the take
 * methods, which reset them.
 */
#pragma once

#include "platform/port.h"

#include <atomic>
#include <deque>
#include <functional>
#include <mutex>
#include <utility>
#include <vector>

namespace link_testing {

// An in-memory port. What the code under test writes is recorded and handed to onWrite,
// which may queue chunks to be read; each queued chunk comes out of one read at most (a read
// with less room splits it). lose() makes the device vanish.
class FakePort : public platform::Port {
public:
    using Bytes = std::vector<std::uint8_t>;
    // Runs after the write is recorded and outside the lock; when empty, writes get no answer.
    std::function<void(FakePort &, const Bytes &written)> onWrite;
    // Runs on the reading thread when one of its interrupts ends a read.
    std::function<void()> onInterrupted;
    // A driver that never times a read out: only bytes, a close or an interrupt end it.
    std::atomic<bool> ignoreTimeouts{false};

    // Sets m_data under the same lock that read uses when it resets it, so a chunk queued while a
    // read is about to wait still wakes it.
    void queue(Bytes chunk)
    {
        std::lock_guard lock(m_mutex);
        m_chunks.push_back(std::move(chunk));
        m_data.set();
    }
    // Sticky: every later read and write answers Lost unless the port is also closed.
    void lose()
    {
        std::lock_guard lock(m_mutex);
        m_lost = true;
        m_data.set();
    }
    // Replaces any counts not yet taken instead of adding to them.
    void addLineErrors(platform::LineErrorCounts counts)
    {
        std::lock_guard lock(m_mutex);
        m_lineErrors = counts;
    }
    // Reported when the code under test next looks at the lines.
    void addModemEvents(platform::ModemEventCounts counts)
    {
        std::lock_guard lock(m_mutex);
        m_modemEvents = counts;
    }

    // Returns a copy, so the test can inspect it while port threads keep writing.
    std::vector<Bytes> writes() const
    {
        std::lock_guard lock(m_mutex);
        return m_writes;
    }
    // Every queued chunk has been read.
    bool drained() const
    {
        std::lock_guard lock(m_mutex);
        return m_chunks.empty();
    }
    // Holds the buffer size of each read that returned data, not the bytes copied; reads that time
    // out or are interrupted add nothing.
    std::vector<std::size_t> readSizes() const
    {
        std::lock_guard lock(m_mutex);
        return m_readSizes;
    }
    // A read waits for bytes that have not come.
    bool reading() const { return m_reading; }
    std::vector<platform::LineSettings> configured() const
    {
        std::lock_guard lock(m_mutex);
        return m_configured;
    }

    bool isOpen() const override
    {
        std::lock_guard lock(m_mutex);
        return !m_closed;
    }
    // Sets m_data so a blocked read wakes and answers Closed.
    void close() override
    {
        std::lock_guard lock(m_mutex);
        m_closed = true;
        m_data.set();
    }
    // Records the settings even on a closed port, answering false then.
    bool configure(const platform::LineSettings &settings) override
    {
        std::lock_guard lock(m_mutex);
        m_configured.push_back(settings);
        return !m_closed;
    }
    // Counts without the mutex because purges is atomic; queued chunks are kept.
    bool purge(platform::Purge) override
    {
        ++purges;
        return isOpen();
    }
    std::atomic<int> purges{0};

    // The time-out and interrupts are ignored: a write finishes at once.
    platform::PortStatus write(std::span<const std::uint8_t> bytes, std::chrono::milliseconds,
                               std::span<platform::Event *const>) override
    {
        Bytes written(bytes.begin(), bytes.end());
        {
            std::lock_guard lock(m_mutex);
            if (m_closed)
                return platform::PortStatus::Closed;
            if (m_lost)
                return platform::PortStatus::Lost;
            m_writes.push_back(written);
        }
        if (onWrite)
            onWrite(*this, written);
        return platform::PortStatus::Ok;
    }

    platform::PortStatus read(std::span<std::uint8_t> into, std::size_t &count, std::chrono::milliseconds timeout,
                              std::span<platform::Event *const> interrupts) override
    {
        // Every answer other than Ok leaves count at 0.
        count = 0;
        // m_data sits at index 0, so a wait answering 0 means new data, a close or a loss, and any
        // higher index is one of the caller's interrupts.
        std::vector<platform::Event *> wake{&m_data};
        wake.insert(wake.end(), interrupts.begin(), interrupts.end());
        const auto end = std::chrono::steady_clock::now() + timeout;
        for (;;) {
            {
                std::lock_guard lock(m_mutex);
                if (m_closed)
                    return platform::PortStatus::Closed;
                if (m_lost)
                    return platform::PortStatus::Lost;
                if (!m_chunks.empty()) {
                    Bytes &chunk = m_chunks.front();
                    // A 10-byte chunk read into a 4-byte buffer gives 4 bytes and leaves 6 at the
                    // front for the next read.
                    count = std::min(chunk.size(), into.size());
                    std::copy_n(chunk.begin(), count, into.begin());
                    chunk.erase(chunk.begin(), chunk.begin() + static_cast<long>(count));
                    if (chunk.empty())
                        m_chunks.pop_front();
                    m_readSizes.push_back(into.size());
                    return platform::PortStatus::Ok;
                }
                // Reset only while the lock shows nothing to read; a set after this is kept by the
                // manual reset.
                m_data.reset();
            }
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
            // With ignoreTimeouts the deadline is dropped, so only the events end the wait.
            if (ignoreTimeouts)
                left = platform::Infinite;
            else if (left.count() <= 0)
                return platform::PortStatus::TimedOut;
            m_reading = true;
            // A negative answer is a time-out; 0 loops back to recheck the state.
            const int woken = platform::waitAny(wake, left);
            m_reading = false;
            if (woken < 0)
                return platform::PortStatus::TimedOut;
            if (woken > 0) {
                // Called on this reading thread before Interrupted is answered.
                if (onInterrupted)
                    onInterrupted();
                return platform::PortStatus::Interrupted;
            }
        }
    }

    platform::LineErrorCounts takeLineErrors() override
    {
        std::lock_guard lock(m_mutex);
        return std::exchange(m_lineErrors, {});
    }
    platform::ModemEventCounts takeModemEvents() override
    {
        std::lock_guard lock(m_mutex);
        return std::exchange(m_modemEvents, {});
    }
    std::string errorText() const override { return "fake port lost"; }

private:
    mutable std::mutex m_mutex;
    platform::Event m_data{platform::Event::Reset::Manual};
    std::deque<Bytes> m_chunks;
    std::vector<Bytes> m_writes;
    std::vector<std::size_t> m_readSizes;
    std::vector<platform::LineSettings> m_configured;
    platform::LineErrorCounts m_lineErrors;
    platform::ModemEventCounts m_modemEvents;
    bool m_closed = false;
    bool m_lost = false;
    // Atomic because reading() reads it without the lock.
    std::atomic<bool> m_reading{false};
};

} // namespace link_testing
