/*
 * Turns the device's status description lines into the rows of the state, input and output lists.
 * BuildStatusRows splits each line on tabs and logs and skips any unreadable line. It keeps the
 * last parent line as a working record, which the bit lines below it inherit. Row names come from
 * CPropPage::GetParamText, either through rowName or, for bit lines, through GetBitText. The
 * result holds the display rows, a record for each parent-kind row and bit group, and a CParamBits
 * entry for each bit row.
 */
#include "pages/monitoring/status_rows.h"

#include "foundation/ansi_text.h"
#include "foundation/log.h"
#include "foundation/text_helpers.h"
#include "foundation/translation.h"
#include "ui/prop_page.h"

namespace {

constexpr char kSource[] = "CPageStatus::InsertItemsToList";
constexpr std::uint16_t kParsingFailed = 65159;
constexpr unsigned kBitNotAssigned = 475;
// A bit list holds no more names than this; later ones are not taken.
constexpr int kMaxVariantNames = 7;

// Writes nothing when AppLog() returns null.
void log(int level, int line, const QString &text)
{
    if (CLog *log = AppLog())
        log->WriteEntry(false, 0, level, QString::fromLatin1(kSource), line, text);
}

int number(const QString &field)
{
    return LeadingDecimal(WideToAnsi(field));
}

// The description of (number, index) alone: the text after "number:[index]".
QString rowName(int nParNr, int nParIdx)
{
    // When the text has no ']', indexOf gives -1 and mid(0) keeps the whole text.
    const QString text = CPropPage::GetParamText(static_cast<unsigned>(nParNr), nParIdx, true, true, true, true);
    return text.mid(text.indexOf(u']') + 1);
}

// One line's fields; empty fields (tabs in a row) do not count.
struct tLine {
    QStringList fields;
    bool IsBitLine() const { return fields.value(0) == status_rows::KindBit; }
    // Whether the line holds every field its kind needs, and a bit number that names a bit of
    // a value.
    bool IsReadable() const
    {
        // The bit number must lie in 0..31 to name a bit of a 32-bit value. A separator line also
        // needs field 6, its heading text.
        if (IsBitLine())
            return fields.size() >= 2 && number(fields[1]) >= 0 && number(fields[1]) < 32;
        if (fields.size() < 6)
            return false;
        return fields[5] != status_rows::KindSeparator || fields.size() >= 7;
    }
};

} // namespace

namespace status_rows {

List ListOf(const QString &keyword)
{
    // Any other keyword, including an empty one, selects the state list.
    if (keyword == QLatin1String("INPUT"))
        return InputList;
    if (keyword == QLatin1String("OUTPUT"))
        return OutputList;
    return StateList;
}

} // namespace status_rows

QString GetBitText(int nParNr, int nParIdx, int bit, int variant)
{
    // A description without a newline has no bit lines, so it yields an empty name.
    QString full = CPropPage::GetParamText(static_cast<unsigned>(nParNr), nParIdx, true, true, false, true);
    const qsizetype titleEnd = full.indexOf(u'\n');
    // Only the lines after the title describe bits.
    full = titleEnd < 0 ? QString() : full.mid(titleEnd + 1);

    // For example, bit 3 of index 2 looks for key 19.
    const int wanted = bit + 8 * nParIdx;
    QString text;
    for (const QString &line : full.split(u'\n')) {
        const qsizetype equals = line.indexOf(u'=');
        if (equals < 0)
            continue;
        // Matching is on the lowercased text after "bit", so "Bit19=" and "19=" both match. When
        // several lines match, the last one wins.
        QString key = line.left(equals).toLower();
        const qsizetype bitWord = key.indexOf(QLatin1String("bit"));
        if (bitWord >= 0)
            key = key.mid(bitWord + 3);
        if (number(key) == wanted)
            text = line.mid(equals + 1).trimmed();
    }

    if (!text.contains(u';') || variant <= 0)
        return text;
    // An empty name becomes a single blank, which means "not assigned".
    text.replace(QLatin1String(";;"), QLatin1String("; ;"));
    if (text.endsWith(u';'))
        text += u' ';
    // Names past the seventh are dropped, so a variant above the number of names kept gives an
    // empty result.
    const QStringList names = text.split(u';').mid(0, kMaxVariantNames);
    if (variant > names.size())
        return {};
    const QString &name = names[variant - 1];
    return name == QLatin1String(" ") ? TranslateText(kBitNotAssigned) : name;
}

tStatusRows BuildStatusRows(const QStringList &lines, int fuel, int variant)
{
    using namespace status_rows;
    tStatusRows rows;
    // The record of the nearest parent line above.
    CParamStatus working;
    for (const QString &text : lines) {
        const tLine line{text.split(u'\t', Qt::SkipEmptyParts)};
        if (!line.IsReadable()) {
            if (CLog *log = AppLog())
                log->WriteResEntry(true, 0, 1, QString::fromLatin1(kSource), __LINE__, kParsingFailed,
                                   QStringLiteral(" ") + text);
            continue;
        }
        const QStringList &f = line.fields;
        int bit = 0;
        if (!line.IsBitLine()) {
            working.sKeyword = f[0];
            // Fuel 0 reads fields 1 and 2; any other fuel value reads fields 3 and 4.
            working.nParNr = number(f[fuel == 0 ? 1 : 3]);
            working.nParIdx = number(f[fuel == 0 ? 2 : 4]);
            working.sKind = f[5];
            // A BIT parent stores only a group record with row -1. Its bit lines then become the
            // visible rows.
            if (working.sKind == KindBit) {
                working.nRow = -1;
                rows.records.push_back(working);
                continue;
            }
        } else {
            bit = number(f[1]);
        }
        // A bit line under a parent that is not BIT becomes an ordinary row of that parent's kind,
        // with its own record.
        const bool bitRow = line.IsBitLine() && working.sKind == KindBit;

        std::vector<tStatusRow> &list = rows.lists[ListOf(working.sKeyword)];
        QString name = rowName(working.nParNr, working.nParIdx);
        if (line.IsBitLine()) {
            const QString own = GetBitText(working.nParNr, working.nParIdx, bit, variant);
            if (!own.trimmed().isEmpty())
                name = own;
        }
        // The row index is this list's size before the push.
        const int row = static_cast<int>(list.size());
        list.push_back({name, {}, NoImage});
        log(3, __LINE__, QStringLiteral("Inserted item: ") + name);

        if (working.sKind == KindSeparator) {
            const tStatusRow separator{TranslateString(f.value(6)), QStringLiteral("  "), NoImage};
            // When at least two rows come before it, the separator row becomes a blank spacer and
            // the heading follows it. For example, at row 5 the spacer takes row 5 and the heading
            // row 6. Separators get no record.
            if (row >= 2) {
                list.back() = {QString(), QStringLiteral("  "), NoImage};
                list.push_back(separator);
            } else {
                list.back() = separator;
            }
            continue;
        }
        // LED and bit rows start grey until values arrive.
        if (working.sKind == KindLed || bitRow)
            list.back().nImage = ImageGrey;
        if (bitRow) {
            rows.bits.push_back({name, row, working.nParNr, working.nParIdx, static_cast<std::int8_t>(bit)});
        } else {
            CParamStatus record = working;
            record.nRow = row;
            rows.records.push_back(record);
        }
    }
    return rows;
}
