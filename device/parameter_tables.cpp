/*
 * Holds the fixed parameter rows of the Qen and Qen78 families and turns each list into a number
 * lookup. A Table parses every row's number list once, at construction, into a map from each
 * single number to its row, and GetParamInfo writes the found row into an entry through Apply.
 * Shared() builds each family's table on first use and hands out the same object afterwards. The
 * Qen78 packet byte list and PacketChar read one-byte operating values out of a fast-data packet.
 */
#include "device/parameter_tables.h"

#include <QByteArrayList>

#include <stdexcept>

namespace param_tables {
namespace {

// Columns: numbers, count, page, type, res, unit, edit, W (write level), R (read level),
// min, max, held; a trailing true also sets the Warm state bit.
constexpr Row qen78Rows[] = {
    {"41", 4, 0, 11, 0, 0, 1, 2, 5, None, None, 0},
    {"42", 5, 0, 11, 0, 0, 1, 3, 5, None, None, 0},
    {"43", 6, 0, 11, 0, 0, 1, 4, 5, None, None, 0},
    {"46", 1, 0, 0, 0, 0, 1, 5, 0, 105, 195, 0},
    {"51", 1, 0, 0, 0, 0, 1, 0, 5, 0, 255, 0},
    {"54", 1, 0, 0, 0, 0, 1, 5, 0, 0, 255, 0},
    {"60", 3, 0, 0, 0, 0, 1, 2, 0, 0, 100, 0},
    {"81", 1, 1, 5, 0, 0, 0, 5, 4, 0, 255, 1},
    {"82", 1, 1, 0, 0, 0, 0, 5, 4, 0, 255, 1},
    {"83", 1, 0, 0, 0, 0, 1, 2, 5, 0, 255, 0},
    {"101", 12, 1, 11, 0, 0, 0, 5, 0, 0, 0, 0},
    {"102", 1, 2, 12, 0, 0, 0, 5, 0, 0, 37199, 1},
    {"103", 1, 2, 17, 0, 0, 0, 5, 0, 0, 25443, 0},
    {"105, 107", 1, 0, 23, 0, 0, 0, 5, 0, 0, 65535, 0},
    {"112", 1, 0, 7, 0, 0, 0, 5, 0, 0, -1, 0},
    {"113", 8, 0, 11, 0, 0, 1, 2, 0, 0, 255, 0},
    {"119", 12, 0, 11, 0, 0, 0, 5, 0, 0, 255, 0},
    {"120", 1, 0, 11, 0, 0, 0, 5, 0, 0, 255, 0},
    {"123", 3, 0, 0, 0, 2, 1, 4, 0, 0, 5, 0},
    {"140", 1, 0, 0, 0, 0, 1, 2, 2, 1, 4, 0},
    {"164", 1, 4, 4, 0, 0, 4, 2, 0, 0, 999999, 0, true},
    {"166", 1, 4, 4, 0, 0, 0, 5, 0, 0, 999999, 0},
    {"170", 4, 0, 4, 0, 0, 0, 5, 0, 0, 99999999, 0},
    {"171", 1, 0, 4, 0, 0, 0, 5, 0, 1, 99999999, 0},
    {"218", 1, 7, 18, 3, 7, 1, 3, 2, 0, 255, 0},
    {"219, 224 to 227, 230 to 234, 255 to 260, 264 to 267, 270 to 274, 295 to 299", 1, 7, 18, 3, 7, 0, 3, 2, 0, 255, 0},
    {"220, 235, 247, 254, 279, 283", 1, 7, 22, 0, 0, 0, 3, 2, 0, 1, 0},
    {"239", 1, 7, 18, 3, 0, 0, 3, 2, 0, 255, 0},
    {"240", 1, 7, 22, 0, 0, 0, 3, 2, 0, 255, 0},
    {"241", 3, 7, 22, 0, 0, 0, 3, 2, 0, 1, 0},
    {"280", 1, 7, 22, 0, 0, 0, 3, 2, 0, 4, 0},
    {"323, 340, 363", 1, 0, 0, 0, 0, 1, 4, 4, 0, 16, 0},
    {"324, 364", 1, 0, 9, 0, 10, 1, 4, 4, 15, 60, 0},
    {"325", 1, 0, 9, 0, 10, 1, 4, 4, 20, 60, 0},
    {"326, 330, 334", 1, 0, 9, 0, 10, 1, 4, 4, 2, 60, 0},
    {"327, 331", 1, 0, 9, 0, 10, 1, 4, 4, 2, 10, 0},
    {"335", 1, 0, 10, 0, 0, 1, 4, 4, 0, 1, 0},
    {"365", 1, 0, 9, 0, 10, 1, 2, 2, 15, 60, 0},
    {"366, 370", 1, 0, 9, 0, 10, 1, 3, 3, 2, 60, 0},
    {"367, 371", 1, 0, 9, 0, 10, 1, 3, 3, 2, 15, 0},
    {"374", 1, 0, 9, 0, 10, 1, 2, 2, 2, 60, 0},
    {"380", 1, 0, 0, 0, 0, 1, 2, 2, 0, 16, 0},
    {"403, 503", 3, 0, 2, 0, 19, 1, 2, 2, 0, 10000, 0},
    {"405", 3, 0, 2, 0, 0, 1, 4, 4, 0, 255, 0},
    {"515", 1, 7, 0, 0, 0, 1, 2, 2, 0, 1, 0},
    {"516", 1, 0, 2, 0, 19, 1, 2, 2, 1500, 3000, 0},
    {"517", 1, 0, 2, 0, 19, 1, 2, 2, 2000, 5000, 0},
    {"518", 1, 0, 2, 0, 19, 1, 2, 2, 5000, 10000, 0},
    {"519", 1, 0, 2, 0, 19, 1, 2, 2, 0, 10000, 0},
    {"522, 523, 646, 659", 1, 0, 0, 0, 7, 1, 4, 4, 0, 37, 0},
    {"558, 560", 1, 0, 0, 0, 0, 1, 4, 4, 0, 2, 0},
    {"559", 1, 0, 0, 0, 0, 1, 4, 4, 0, 1, 0},
    {"644", 1, 0, 0, 0, 0, 1, 4, 4, 1, 6, 0},
    {"650", 2, 0, 0, 0, 2, 1, 4, 4, 0, 100, 0},
    {"654", 1, 0, 0, 0, 0, 1, 3, 2, 0, 5, 0},
    {"655", 1, 0, 0, 0, 7, 1, 4, 4, 0, 100, 0},
    {"656", 1, 0, 0, 0, 2, 1, 4, 4, 0, 37, 0},
    {"657", 1, 0, 0, 0, 0, 1, 4, 4, None, None, 0},
    {"658", 3, 0, 0, 0, 2, 1, 4, 4, 0, 100, 0},
    {"660", 1, 0, 0, 0, 7, 1, 3, 2, 0, 37, 0},
    {"701", 4, 9, 0, 0, 0, 0, 5, 0, 0, 255, 0},
    {"702 to 709", 4, 18, 0, 0, 0, 0, 5, 0, 0, 255, 0},
    {"761", 4, 18, 0, 0, 0, 0, 5, 5, 0, 255, 1},
    {"762", 4, 18, 4, 0, 0, 0, 5, 5, 0, 99999999, 1},
    {"763, 764", 4, 18, 0, 0, 0, 0, 5, 5, 0, 254, 1},
    {"903, 944", 1, 0, 8, 0, 2, 0, 5, 0, 0, 254, 1},
    {"908", 1, 0, 2, 0, 2, 0, 5, 0, 0, 254, 1},
    {"920", 1, 0, 0, 0, 2, 0, 5, 3, 0, 254, 1},
    {"921", 1, 0, 0, 0, 0, 0, 5, 4, 0, 4, 0},
    {"922, 923", 1, 0, 0, 0, 2, 0, 5, 0, 0, 100, 1},
    {"935", 1, 0, 2, 0, 19, 0, 5, 0, 0, 15000, 1},
    {"936", 1, 0, 0, 0, 2, 0, 5, 0, 0, 254, 1},
    {"938", 1, 0, 2, 0, 19, 0, 5, 0, 0, 10000, 0},
    {"940", 1, 0, 0, 0, 0, 0, 5, 4, 0, 254, 1},
    {"951", 1, 3, 15, 0, 17, 0, 5, 0, 0, 300, 0},
    {"954", 1, 3, 0, 0, 2, 0, 5, 0, 0, 150, 0},
    {"961", 1, 0, 0, 0, 0, 0, 5, 0, 0, 255, 1},
    {"962", 1, 0, 0, 0, 0, 0, 5, 4, 0, 255, 1},
    {"977", 1, 11, 16, 0, 0, 0, 5, 4, 0, 255, 1},
    {"978", 14, 0, 5, 0, 0, 0, 5, 4, 0, 255, 1},
    {"981", 15, 24, 5, 0, 0, 0, 5, 4, 0, 255, 1},
    {"982", 180, 18, 5, 0, 0, 0, 5, 4, 0, 255, 1},
};

// Same columns as the Qen78 rows; a number may appear in both tables with different values, since
// each table is its own map.
constexpr Row qenRows[] = {
    {"41", 4, 0, 11, 0, 0, 1, 3, 5, 0, 0, 0},
    {"42", 5, 0, 11, 0, 0, 1, 3, 5, 0, 0, 0},
    {"43", 6, 0, 11, 0, 0, 1, 4, 5, 0, 0, 0},
    {"50", 2, 0, 0, 0, 0, 1, 3, 5, 0, 255, 1},
    {"51", 2, 0, 0, 0, 0, 1, 0, 5, 0, 255, 0},
    {"81", 1, 1, 5, 0, 0, 0, 5, 4, 0, 255, 1},
    {"82", 1, 1, 0, 0, 0, 0, 5, 4, 0, 255, 1},
    {"83", 1, 0, 0, 0, 0, 1, 3, 5, 0, 255, 0},
    {"101", 12, 1, 11, 0, 0, 0, 5, 0, 0, 255, 1},
    {"102", 1, 2, 12, 0, 0, 0, 5, 0, 0, 37199, 0},
    {"103", 1, 2, 17, 0, 0, 0, 5, 0, 0, 25443, 0},
    {"105, 107", 1, 0, 23, 0, 0, 0, 5, 4, 0, 65535, 0},
    {"113", 8, 0, 11, 0, 0, 1, 3, 0, 0, 255, 0},
    {"124", 2, 0, 1, 0, 0, 1, 3, 3, 0, 255, 0},
    {"164", 1, 4, 4, 0, 0, 4, 0, 0, 0, 999999, 0},
    {"166", 1, 4, 4, 0, 0, 0, 5, 0, 0, 999999, 0},
    {"218 to 220, 224 to 227, 230 to 234, 255 to 260, 264 to 267, 270 to 274, 285, 296 to 299", 1, 7, 22, 3, 7, 0, 5, 0, 0, 255, 0},
    {"235, 240, 280", 1, 7, 22, 0, 0, 4, 5, 0, 0, 255, 0},
    {"701", 3, 9, 4, 0, 0, 0, 5, 5, 0, 99999999, 0},
    {"702", 3, 10, 4, 0, 0, 0, 5, 5, 0, 99999999, 0},
    {"761", 3, 10, 0, 0, 0, 0, 5, 5, 0, 255, 1},
    {"762", 3, 10, 4, 0, 0, 0, 5, 5, 0, 99999999, 1},
    {"951", 1, 0, 15, 0, 17, 0, 5, 5, 0, 255, 0},
    {"954", 1, 0, 15, 1, 18, 0, 5, 5, 0, 255, 0},
    {"961", 1, 0, 0, 0, 0, 0, 5, 0, 0, 255, 1},
    {"962", 1, 0, 0, 0, 0, 0, 5, 4, 0, 255, 1},
    {"977", 1, 11, 16, 0, 0, 0, 5, 4, 0, 255, 1},
    {"978", 14, 0, 5, 0, 0, 0, 5, 4, 0, 255, 1},
    {"980", 1, 10, 5, 0, 0, 0, 5, 4, 0, 255, 1},
    {"981", 11, 9, 5, 0, 0, 0, 5, 4, 0, 255, 1},
    {"982", 25, 10, 5, 0, 0, 0, 5, 4, 0, 255, 1},
};

// Pairs of parameter number and byte position within the fast-data packet; each position is read
// through PacketChar.
constexpr PacketByte qen78FastBytes[] = {{961, 21}, {962, 2},  {903, 19}, {908, 14}, {920, 15}, {922, 17},
                                         {923, 18}, {936, 13}, {940, 16}, {944, 22}};

} // namespace

std::span<const Row> Qen78Rows() { return qen78Rows; }
std::span<const Row> QenRows() { return qenRows; }
std::span<const PacketByte> Qen78FastBytes() { return qen78FastBytes; }

std::optional<CStringB> PacketChar(const CStringB &packet, int at)
{
    // Checking the position before indexing keeps a short packet from being read past its end: a
    // 20-byte packet gives none for position 21.
    if (at < 0 || at >= packet.size())
        return std::nullopt;
    // A zero byte yields an empty value instead of a one-character string holding a zero.
    return packet[at] == 0 ? CStringB() : CStringB(1, packet[at]);
}

Table::Table(std::span<const Row> rows)
{
    for (const Row &row : rows) {
        // A row's list splits at commas, then each trimmed piece at single spaces: "224 to 227"
        // gives the three words 224, to, 227, so numbers 224 through 227 all point to this row.
        for (const QByteArray &piece : QByteArray(row.numbers).split(',')) {
            const QByteArrayList ends = piece.trimmed().split(' ');
            const int first = ends.front().toInt();
            const int last = ends.size() == 3 && ends[1] == "to" ? ends[2].toInt() : first;
            // A piece that does not start with a positive number (toInt gives 0 for text), a range
            // running backwards, or a piece of two or of more than three words makes the whole
            // table throw at construction.
            if (first <= 0 || last < first || (ends.size() != 1 && ends.size() != 3))
                throw std::logic_error(std::string("bad parameter list: ") + row.numbers);
            for (int number = first; number <= last; ++number) {
                // The map holds pointers into the row arrays, which live for the whole program; a
                // number listed in two rows, or twice in one row, throws instead of silently
                // picking one.
                if (!m_rows.emplace(number, &row).second)
                    throw std::logic_error("parameter listed twice: " + std::to_string(number));
            }
        }
    }
}

const Row *Table::Find(int number) const
{
    const auto it = m_rows.find(number);
    // A number the table does not list gives null; GetParamInfo then leaves the entry untouched.
    return it == m_rows.end() ? nullptr : it->second;
}

bool Table::GetParamInfo(CParamInfoValue &entry, int number) const
{
    const Row *row = Find(number);
    if (!row)
        return false;
    Apply(*row, number, entry);
    return true;
}

void SetNumber(CParamInfoValue &entry, int number)
{
    entry.info.nParNr = number;
    // The offset is the number cut to 16 bits, the same width as the parameter map key.
    entry.info.nOffset = static_cast<std::uint16_t>(number);
    entry.data.nParNr = number;
}

void Table::Apply(const Row &row, int number, CParamInfoValue &entry)
{
    SetNumber(entry, number);
    CParamInfo &info = entry.info;
    info.cElements = row.count;
    info.nPage = row.page;
    info.cType = row.type;
    info.cResolution = row.res;
    info.cUnit = row.unit;
    info.cEdit = row.edit;
    info.cPassWr = row.passWr;
    info.cPassRd = row.passRd;
    // A None bound leaves whatever limit the descriptor already had.
    if (row.min != None)
        info.SetMin(static_cast<int>(row.min));
    if (row.max != None)
        info.SetMax(static_cast<int>(row.max));
    // Only ever sets the Warm bit; a row without it leaves a bit set earlier.
    if (row.warm)
        info.cState |= CParamInfo::StateWarm;
    entry.cFlag = row.held;
    // The old value text is dropped so that a stale value is not shown against the new descriptor.
    entry.data.sValue.clear();
}

} // namespace param_tables

// A malformed row makes this throw, and with it the first call of Shared().
CParameterInfoBase::CParameterInfoBase()
    : Table(param_tables::QenRows())
{
}

CParameterInfo78::CParameterInfo78()
    : Table(param_tables::Qen78Rows())
{
}

const CParameterInfoBase &CParameterInfoBase::Shared()
{
    // Built on the first call; the language runs this initialization once even when threads make
    // that first call together.
    static const CParameterInfoBase table;
    return table;
}

const CParameterInfo78 &CParameterInfo78::Shared()
{
    static const CParameterInfo78 table;
    return table;
}
