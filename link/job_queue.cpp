/*
 * Keeps the jobs as owned pointers in a vector, in the order they were appended, and hands out the
 * job numbers and one-byte tags that identify them. Every lookup is a linear scan, so its cost
 * grows with the queue up to its limit. NextNumber relies on Find to skip numbers still held, and
 * FindSendingByTag only matches jobs in the Sending state.
 */
#include "link/job_queue.h"

#include <algorithm>

JobQueue::JobQueue(int limit)
    : m_limit(limit)
{
}

std::uint32_t JobQueue::NextNumber()
{
    // At most 201 numbers are in use, so this ends within a few steps.
    do {
        // Unsigned wrap-around turns 0xFFFFFFFF into 0, which the condition skips, so after
        // SetNumberCounter(0xFFFFFFFF) the next number is 1 unless a queued job holds it.
        ++m_counter;
    } while (m_counter == 0 || Find(m_counter));
    return m_counter;
}

std::uint8_t JobQueue::NextTag()
{
    const std::uint8_t start = m_lastTag;
    std::uint8_t tag = start;
    do {
        // The tag wraps from 255 to 0, and 0 is a valid tag here, unlike job numbers.
        ++tag;
        const bool taken = std::any_of(m_jobs.begin(), m_jobs.end(),
                                       [tag](const auto &job) { return job->tagged && job->tag == tag; });
        if (!taken) {
            m_lastTag = tag;
            return tag;
        }
    } while (tag != start);
    return start;
}

void JobQueue::Append(std::unique_ptr<AuftrObj> job)
{
    m_jobs.push_back(std::move(job));
}

AuftrObj *JobQueue::Find(std::uint32_t number) const
{
    for (const auto &job : m_jobs)
        if (job->number == number)
            return job.get();
    return nullptr;
}

AuftrObj *JobQueue::FindSendingByTag(std::uint8_t tag) const
{
    for (const auto &job : m_jobs)
        if (job->baseState() == AuftrObj::Sending && job->tagged && job->tag == tag)
            return job.get();
    return nullptr;
}

AuftrObj *JobQueue::FirstQueued() const
{
    for (const auto &job : m_jobs)
        if (job->baseState() == AuftrObj::Queued && job->kind != hul::JobKind::Image)
            return job.get();
    return nullptr;
}

bool JobQueue::Remove(std::uint32_t number)
{
    const auto it = std::find_if(m_jobs.begin(), m_jobs.end(), [number](const auto &job) { return job->number == number; });
    if (it == m_jobs.end())
        return false;
    m_jobs.erase(it);
    return true;
}

int JobQueue::RemoveAll()
{
    const int count = static_cast<int>(m_jobs.size());
    m_jobs.clear();
    return count;
}
