#pragma once

#include "device/param_records.h"

#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <unordered_map>

// What the program knows of a family's fixed parameters (those it builds from the device
// image and the periodic packets): number, type, unit, access levels, limits.
class IParameterInfo {
public:
    virtual ~IParameterInfo() = default;
    // Fills the entry's descriptor from the row of the number; false (entry unchanged) for a
    // number the table does not hold.
    virtual bool GetParamInfo(CParamInfoValue &entry, int number) const = 0;
};

namespace param_tables {

// A bound that the row leaves as the descriptor held it.
inline constexpr std::int64_t None = std::numeric_limits<std::int64_t>::min();

// One row of a fixed table, column for column. `numbers` lists single numbers and ranges:
// "219, 224 to 227, 230 to 234".
struct Row {
    const char *numbers;
    std::uint8_t count;
    std::uint8_t page;
    std::uint8_t type;
    std::uint8_t res;
    std::uint8_t unit;
    std::uint8_t edit;
    std::uint8_t passWr;
    std::uint8_t passRd;
    std::int64_t min;
    std::int64_t max;
    std::uint8_t held;
    bool warm = false;
};

// The rows looked up by number.
class Table : public IParameterInfo {
public:
    explicit Table(std::span<const Row> rows);
    const Row *Find(int number) const;
    std::size_t NumberCount() const { return m_rows.size(); }
    bool GetParamInfo(CParamInfoValue &entry, int number) const override;
    // Writes the row into the entry: number (also as offset and value number), count, page,
    // codes, levels, bounds with complements unless the row has none, the held flag; empties
    // the value. Nothing else of the descriptor changes.
    static void Apply(const Row &row, int number, CParamInfoValue &entry);

private:
    std::unordered_map<int, const Row *> m_rows;
};

// Gives the entry its number: as the descriptor's number and offset (the map key) and as the
// value's number.
void SetNumber(CParamInfoValue &entry, int number);

std::span<const Row> Qen78Rows();
std::span<const Row> QenRows();

// An operating value that stands as one byte in a packet.
struct PacketByte {
    int number;
    int at;
};
// The one-byte operating values of the Qen78 fast-data packet.
std::span<const PacketByte> Qen78FastBytes();
// A packet byte as a one-character value: a zero byte gives the empty value. None when the
// packet is too short.
std::optional<CStringB> PacketChar(const CStringB &packet, int at);

} // namespace param_tables

// The fixed table of the Qen family.
class CParameterInfoBase : public param_tables::Table {
public:
    CParameterInfoBase();
    // The one table of the process, read from the rows at its first use; it never changes, so
    // every thread may look up in it.
    static const CParameterInfoBase &Shared();
};

// The fixed table of the Qen78 family.
class CParameterInfo78 : public param_tables::Table {
public:
    CParameterInfo78();
    static const CParameterInfo78 &Shared();
};
