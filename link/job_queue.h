#pragma once

#include "link/auftr_obj.h"

#include "platform/sync.h"

#include <cstdint>
#include <memory>
#include <vector>

// The job queue in submission order, with the numbering of jobs and the tags they carry in a
// frame. Callers hold Lock() around every use.
class JobQueue {
public:
    explicit JobQueue(int limit);

    platform::CriticalSection &Lock() { return m_lock; }

    // The queue holds as many jobs as it may.
    bool IsFull() const { return static_cast<int>(m_jobs.size()) >= m_limit; }
    int Size() const { return static_cast<int>(m_jobs.size()); }

    // The next job number: never 0 and never one a queued job still has.
    std::uint32_t NextNumber();
    // The next tag after the last one given that no queued job carries; when all are taken,
    // the one it started from.
    std::uint8_t NextTag();

    void Append(std::unique_ptr<AuftrObj> job);
    AuftrObj *Find(std::uint32_t number) const;
    AuftrObj *FindSendingByTag(std::uint8_t tag) const;
    // The first queued job (image jobs excepted: they never go on the wire themselves).
    AuftrObj *FirstQueued() const;
    // Deletes the first job with that number; false when there was none.
    bool Remove(std::uint32_t number);
    int RemoveAll();

    // For tests of the wrap-around.
    void SetNumberCounter(std::uint32_t value) { m_counter = value; }

private:
    platform::CriticalSection m_lock;
    const int m_limit;
    std::vector<std::unique_ptr<AuftrObj>> m_jobs;
    std::uint32_t m_counter = 1;
    std::uint8_t m_lastTag = 0;
};
