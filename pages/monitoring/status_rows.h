#pragma once

#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <vector>

// The rows of the status page as the device object describes them in its status description
// lines: a parent line "keyword, number and index for fuel 0, number and index for fuel 1,
// kind[, separator text]" and, below a "BIT" parent, bit lines "BIT, bit number, name".

// A value row, a lamp row or a bit group: what the page reads.
struct CParamStatus {
    // "INPUT", "OUTPUT", any other word for the state list.
    QString sKeyword;
    // "BIT", "LED", "SEPARATOR" or a value row's word ("VALUE").
    QString sKind;
    // The row in its list; -1 for a bit group, which has none of its own.
    std::int32_t nRow = -1;
    std::int32_t nParNr = 0;
    std::int32_t nParIdx = 0;
};

// One bit row of a bit group.
struct CParamBits {
    QString sText;
    std::int32_t nRow = 0;
    // The group's parameter.
    std::int32_t nParNr = 0;
    std::int32_t nParIdx = 0;
    std::int8_t cBit = 0;
};

namespace status_rows {

enum List : int { StateList = 0, InputList = 1, OutputList = 2, ListCount = 3 };
List ListOf(const QString &keyword);

// The lamp images of the page's image list; NoImage for a cell without one.
inline constexpr int NoImage = -1;
inline constexpr int ImageRed = 0;
inline constexpr int ImageGreen = 1;
inline constexpr int ImageGrey = 2;

inline const QString KindBit = QStringLiteral("BIT");
inline const QString KindLed = QStringLiteral("LED");
inline const QString KindSeparator = QStringLiteral("SEPARATOR");

} // namespace status_rows

// What a row shows right after it was built.
struct tStatusRow {
    QString sName;
    QString sValue;
    int nImage = status_rows::NoImage;
};

// The three lists and the records of their rows, in line order.
struct tStatusRows {
    std::array<std::vector<tStatusRow>, status_rows::ListCount> lists;
    std::vector<CParamStatus> records;
    std::vector<CParamBits> bits;
};

// Builds the rows from the lines. fuel (the device's current fuel, 0 or 1) chooses between the
// two parameters of a line; variant 1..8 chooses the bit names of a device whose bit
// descriptions hold one name per variant, 0 takes the whole text. A line that cannot be read
// is reported ("Error2151: Parsing parameter state file!", shown) and left out.
tStatusRows BuildStatusRows(const QStringList &lines, int fuel, int variant);

// The name of bit `bit` of the group (number, index) from the group parameter's description:
// the text of its line "bitK=..." (or "K=...") where K = bit + 8 x index; with a variant, the
// variant's name of a ";"-separated list. Empty when the description names none.
QString GetBitText(int number, int index, int bit, int variant);
