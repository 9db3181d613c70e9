#include "ui/trend_points.h"

#include <algorithm>
#include <bit>
#include <new>

namespace {

// Each level's blocks are 16 times those of the level below; the finest holds 16 points. A
// column of the chart then needs at most some fifteen steps per level at either end.
constexpr unsigned kLevelStep = 4;

std::vector<unsigned> LevelShifts(std::size_t capacity)
{
    std::vector<unsigned> shifts;
    for (unsigned shift = kLevelStep; shift < 64 && (std::size_t{1} << shift) < capacity; shift += kLevelStep)
        shifts.push_back(shift);
    return shifts;
}

} // namespace

CTrendPoints::CTrendPoints() = default;
CTrendPoints::~CTrendPoints() = default;

std::size_t CTrendPoints::BytesFor(std::size_t capacity)
{
    std::size_t bytes = capacity * 2 * sizeof(double);
    for (unsigned shift : LevelShifts(capacity))
        bytes += ((capacity >> shift) + 1) * 2 * sizeof(double);
    return bytes;
}

bool CTrendPoints::SetCapacity(std::size_t capacity)
{
    if (capacity == m_nCapacity)
        return true;
    CTrendPoints fresh;
    try {
        if (capacity > 0) {
            fresh.m_x = std::make_unique_for_overwrite<double[]>(capacity);
            fresh.m_y = std::make_unique_for_overwrite<double[]>(capacity);
            for (unsigned shift : LevelShifts(capacity)) {
                const std::size_t blocks = (capacity >> shift) + 1;
                fresh.m_levels.push_back({shift, std::make_unique_for_overwrite<Extremes[]>(blocks)});
            }
        }
    } catch (const std::bad_alloc &) {
        return false;
    }
    fresh.m_nCapacity = capacity;
    const std::size_t kept = std::min(m_nSize, capacity);
    for (std::size_t i = m_nSize - kept; i < m_nSize; ++i)
        fresh.Append(X(i), Y(i), i > m_nSize - kept && BreakBefore(i));
    // A ring that once held a point out of order keeps saying so until it is cleared.
    fresh.m_bSorted = fresh.m_bSorted && m_bSorted;

    m_nCapacity = fresh.m_nCapacity;
    m_nSize = fresh.m_nSize;
    m_nStart = fresh.m_nStart;
    m_nHead = fresh.m_nHead;
    m_x = std::move(fresh.m_x);
    m_y = std::move(fresh.m_y);
    m_levels = std::move(fresh.m_levels);
    m_breaks = std::move(fresh.m_breaks);
    m_nFirstSeq = fresh.m_nFirstSeq;
    m_bSorted = fresh.m_bSorted;
    ++m_nVersion;
    ++m_nNumbering;
    return true;
}

void CTrendPoints::Clear()
{
    m_nSize = 0;
    m_nStart = 0;
    m_nHead = 0;
    m_breaks.clear();
    m_nFirstSeq = 0;
    m_bSorted = true;
    ++m_nVersion;
    ++m_nNumbering;
}

void CTrendPoints::Append(double x, double y, bool breakBefore)
{
    if (m_nCapacity == 0)
        return;
    ++m_nVersion;
    std::size_t slot = m_nStart;
    if (m_nSize > 0) {
        if (x < m_x[m_nHead])
            m_bSorted = false;
        slot = m_nHead + 1 == m_nCapacity ? 0 : m_nHead + 1;
    }
    if (m_nSize == m_nCapacity) {
        m_nStart = m_nStart + 1 == m_nCapacity ? 0 : m_nStart + 1;
        ++m_nFirstSeq;
        while (!m_breaks.empty() && m_breaks.front() <= m_nFirstSeq)
            m_breaks.pop_front();
    } else {
        ++m_nSize;
    }
    m_x[slot] = x;
    m_y[slot] = y;
    m_nHead = slot;
    if (breakBefore && m_nSize > 1)
        m_breaks.push_back(m_nFirstSeq + m_nSize - 1);

    // A block's extremes start again with the first point written into it, so the block of the
    // newest point covers only what was written since. No range ever takes that block whole:
    // its older slots hold the oldest points, which a range reaches from the other end.
    for (Level &level : m_levels) {
        const std::size_t block = slot >> level.shift;
        Extremes &extremes = level.blocks[block];
        if ((slot & ((std::size_t{1} << level.shift) - 1)) == 0) {
            extremes = {y, y};
        } else {
            extremes.min = std::min(extremes.min, y);
            extremes.max = std::max(extremes.max, y);
        }
    }
}

bool CTrendPoints::BreakBefore(std::size_t i) const
{
    return std::binary_search(m_breaks.begin(), m_breaks.end(), m_nFirstSeq + i);
}

std::size_t CTrendPoints::NextBreak(std::size_t begin, std::size_t end) const
{
    const auto it = std::upper_bound(m_breaks.begin(), m_breaks.end(), m_nFirstSeq + begin);
    if (it == m_breaks.end())
        return end;
    return std::min<std::size_t>(end, *it - m_nFirstSeq);
}

std::size_t CTrendPoints::LowerBound(double x, std::size_t begin, std::size_t end, std::size_t hint) const
{
    // Galloping out from the hint: a chart looks for the end of a pixel column about as far
    // on as the last column was long, and reads little memory it has not just read.
    std::size_t low = std::clamp(hint, begin, end);
    std::size_t high = low;
    std::size_t step = 1;
    if (low < end && X(low) < x) {
        ++low;
        high = low;
        while (high < end && X(high) < x) {
            low = high + 1;
            high = std::min(end, high + step);
            step *= 2;
        }
    } else {
        while (low > begin && X(low - 1) >= x) {
            high = low - 1;
            low = low - begin > step ? low - step : begin;
            step *= 2;
        }
    }
    // Every point before low lies below x, and high is the answer or beyond it.
    while (low < high) {
        const std::size_t mid = low + (high - low) / 2;
        if (X(mid) < x)
            low = mid + 1;
        else
            high = mid;
    }
    return low;
}

std::pair<double, double> CTrendPoints::MinMaxY(std::size_t begin, std::size_t end) const
{
    double low = Y(begin);
    double high = low;
    const std::size_t first = Physical(begin);
    const std::size_t count = end - begin;
    if (first + count <= m_nCapacity) {
        MinMaxPhysical(first, first + count, low, high);
    } else {
        MinMaxPhysical(first, m_nCapacity, low, high);
        MinMaxPhysical(0, first + count - m_nCapacity, low, high);
    }
    return {low, high};
}

void CTrendPoints::MinMaxPhysical(std::size_t begin, std::size_t end, double &low, double &high) const
{
    // Up: single points, then ever larger blocks until begin is aligned to a block that no
    // longer fits; down: the largest blocks that fit, then smaller ones, then single points.
    const auto take = [&](int level) {
        if (level < 0) {
            low = std::min(low, m_y[begin]);
            high = std::max(high, m_y[begin]);
            ++begin;
            return;
        }
        const Level &l = m_levels[static_cast<std::size_t>(level)];
        const Extremes &extremes = l.blocks[begin >> l.shift];
        low = std::min(low, extremes.min);
        high = std::max(high, extremes.max);
        begin += std::size_t{1} << l.shift;
    };
    const auto size = [&](int level) {
        return level < 0 ? std::size_t{1} : std::size_t{1} << m_levels[static_cast<std::size_t>(level)].shift;
    };
    int level = -1;
    while (level + 1 < static_cast<int>(m_levels.size())) {
        const std::size_t next = size(level + 1);
        while ((begin & (next - 1)) != 0 && begin + size(level) <= end)
            take(level);
        if ((begin & (next - 1)) != 0 || begin + next > end)
            break;
        ++level;
    }
    for (; level >= -1; --level) {
        while (begin + size(level) <= end)
            take(level);
    }
}
