#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <utility>
#include <vector>

// The points of one chart curve: a ring of fixed capacity that drops its oldest point when a
// new one comes in full, with the line breaks between points and a pyramid of minimum and
// maximum values over aligned blocks. The pyramid lets a redraw take the extremes of a pixel
// column's points in a few steps, whatever the column holds, so that a million points draw
// as fast as a few thousand.
//
// Points are addressed by their position from the oldest (0) to the newest (Size() - 1).
class CTrendPoints {
public:
    CTrendPoints();
    ~CTrendPoints();
    CTrendPoints(const CTrendPoints &) = delete;
    CTrendPoints &operator=(const CTrendPoints &) = delete;

    // Bytes that a buffer of this capacity takes.
    static std::size_t BytesFor(std::size_t capacity);

    // Gives the ring a new capacity and keeps the newest points that fit. False when the
    // memory cannot be had; the points and the capacity then stay as they were.
    bool SetCapacity(std::size_t capacity);
    std::size_t Capacity() const { return m_nCapacity; }
    std::size_t Size() const { return m_nSize; }
    // Changes with every change of the points, so that a drawing of them can be kept.
    std::uint64_t Version() const { return m_nVersion; }
    // A point's number, which stays with it while newer points come and older ones go. The
    // numbers start again, and Numbering() changes, with Clear and SetCapacity.
    std::uint64_t Sequence(std::size_t i) const { return m_nFirstSeq + i; }
    std::uint64_t Numbering() const { return m_nNumbering; }

    void Clear();
    // Appends a point; with a break, no line joins it to the point before. A full ring drops
    // its oldest point; a ring of no capacity keeps nothing.
    void Append(double x, double y, bool breakBefore);

    double X(std::size_t i) const { return m_x[Physical(i)]; }
    double Y(std::size_t i) const { return m_y[Physical(i)]; }
    bool BreakBefore(std::size_t i) const;
    // The first position after begin and before end whose point has a break before it; end
    // when there is none.
    std::size_t NextBreak(std::size_t begin, std::size_t end) const;

    // True while no point has a smaller x than the point before it (since the last Clear).
    bool IsSortedByX() const { return m_bSorted; }
    // For points sorted by x: the first position in [begin, end) whose x is not below x (end
    // when there is none), searched for from the hint outwards.
    std::size_t LowerBound(double x, std::size_t begin, std::size_t end, std::size_t hint) const;
    std::size_t LowerBound(double x, std::size_t begin, std::size_t end) const { return LowerBound(x, begin, end, begin); }
    // Asks the processor to fetch what MinMaxY and LowerBound read around position i, so
    // that a redraw walking the points has it in cache when it gets there.
    void Prefetch(std::size_t i) const
    {
        if (i >= m_nSize)
            return;
        const std::size_t p = Physical(i);
        __builtin_prefetch(&m_x[p]);
        __builtin_prefetch(&m_y[p]);
        for (const Level &level : m_levels)
            __builtin_prefetch(&level.blocks[p >> level.shift]);
    }
    // The smallest and the largest y of the points in [begin, end), begin < end.
    std::pair<double, double> MinMaxY(std::size_t begin, std::size_t end) const;

private:
    struct Extremes {
        double min;
        double max;
    };
    struct Level {
        unsigned shift; // block size = 1 << shift
        std::unique_ptr<Extremes[]> blocks;
    };

    std::size_t Physical(std::size_t i) const
    {
        const std::size_t p = m_nStart + i;
        return p < m_nCapacity ? p : p - m_nCapacity;
    }
    void MinMaxPhysical(std::size_t begin, std::size_t end, double &low, double &high) const;

    std::size_t m_nCapacity = 0;
    std::size_t m_nSize = 0;
    std::size_t m_nStart = 0; // physical slot of the oldest point
    std::size_t m_nHead = 0;  // physical slot of the newest point
    std::unique_ptr<double[]> m_x;
    std::unique_ptr<double[]> m_y;
    std::vector<Level> m_levels;
    // Sequence numbers (counted over every point appended since the last Clear) of the points
    // that have a break before them; the oldest point's number is m_nFirstSeq.
    std::deque<std::uint64_t> m_breaks;
    std::uint64_t m_nFirstSeq = 0;
    bool m_bSorted = true;
    std::uint64_t m_nVersion = 0;
    std::uint64_t m_nNumbering = 0;
};
