/*
 * Keeps the language table and the parameter-description table in one program-wide Tables instance
 * and fills them from workbooks. LoadTranslationTable runs a load in steps. LoadExcelData takes
 * paths from the installed host, reads the sheet's columns, rewrites parameter keys, sorts the
 * rows by key and swaps in the new table. CalcTableCrc then compares the table with its stored
 * check value, the host learns the result and the help file, and BuildIdVector collects fresh
 * translations. Language lookups use two hash indexes that are rebuilt each time the language
 * table is replaced, and the parameter table is searched in its key order.
 */
#include "foundation/translation_tables.h"

#include "foundation/check_value.h"
#include "foundation/configuration.h"
#include "foundation/excel_spreadsheet.h"
#include "foundation/local_path.h"
#include "foundation/log.h"
#include "foundation/text_helpers.h"
#include "foundation/translation.h"
#include "foundation/unit_text_ids.h"
#include "res/string_table.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <algorithm>
#include <array>
#include <limits>

namespace {

// The parameter workbook is always read from this sheet; the language sheet's name comes from the
// host's sources.
constexpr char parameterSheet[] = "Tabelle1";
// String id whose translation goes to the host as the help file after every load.
constexpr unsigned helpFileText = 337;
// Ids the id vector records after the unit texts, in this order; ids without a translated row are
// left out.
constexpr std::array<unsigned, 12> commandTextIds = {57607, 32787, 32799, 32790, 32792, 32791,
                                                     57666, 57667, 32821, 32823, 57345, 226};
// Keys of the check row, matched whole and exactly: its text holds the stored check value, and the
// row is not summed.
const char *const checkKeys[] = {"LANGUAGE_CRC", "0.9", "0,9"};
// Crc16Words counts words in 8 bits: 255 bytes at most per call.
constexpr qsizetype crcPiece = 255;

struct Tables {
    TranslationTable language;
    TranslationTable parameters;
    std::map<int, std::uint8_t> types;
    std::vector<tIdVectorEntry> idVector;
    // First row of the language table by trimmed key, and by whole key.
    QHash<QString, std::size_t> byTrimmedKey;
    // Both map keys to positions in language, so they are right only while that vector stays
    // unchanged.
    QHash<QString, std::size_t> byKey;
    // Not owned; while null, LoadTranslationTable and LoadExcelData do nothing.
    ITranslationHost *host = nullptr;
};

Tables &tables()
{
    static Tables instance;
    return instance;
}

bool isBlank(QChar c)
{
    // The six characters the C library's isspace accepts in the "C" locale; other Unicode spaces
    // count as text.
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\v' || c == u'\f' || c == u'\r';
}

QString trimBlanks(const QString &text)
{
    // Trims both ends, unlike TrimTrailingBlanks: "  ab \n" becomes "ab".
    qsizetype begin = 0;
    while (begin < text.size() && isBlank(text.at(begin)))
        ++begin;
    return TrimTrailingBlanks(text.mid(begin));
}

bool isCheckKey(const QString &key)
{
    // Exact comparison: " LANGUAGE_CRC" with a leading blank is an ordinary row and is summed.
    return std::any_of(std::begin(checkKeys), std::end(checkKeys), [&](const char *k) { return key == QLatin1String(k); });
}

// A decimal integer as the C library reads one: leading blanks, a sign, digits up to the first
// other character; 0 when there are none.
long long leadingInteger(const QString &text)
{
    qsizetype i = 0;
    while (i < text.size() && isBlank(text.at(i)))
        ++i;
    bool negative = false;
    if (i < text.size() && (text.at(i) == u'-' || text.at(i) == u'+'))
        negative = text.at(i++) == u'-';
    long long value = 0;
    // Only ASCII digits count, and the value stops growing at 2^40 so long digit runs cannot
    // overflow: " -12ab" gives -12, "x7" gives 0.
    for (; i < text.size() && text.at(i).isDigit() && text.at(i).unicode() < 128; ++i)
        value = std::min<long long>(value * 10 + (text.at(i).unicode() - u'0'), 1LL << 40);
    return negative ? -value : value;
}

bool isWholeNumber(const QString &text)
{
    // "-" and an empty text give false before IsAllDigits is asked.
    const QString digits = text.startsWith(u'-') ? text.mid(1) : text;
    return !digits.isEmpty() && IsAllDigits(digits);
}

void log(bool show, int level, const char *source, int line, const QString &text)
{
    if (CLog *log = AppLog())
        log->WriteEntry(show, 0, level, QLatin1String(source), line, text);
}

void rebuildLanguageIndex()
{
    Tables &t = tables();
    t.byTrimmedKey.clear();
    t.byKey.clear();
    // Backwards, so that the first of several equal keys is the one kept.
    for (std::size_t i = t.language.size(); i-- > 0;) {
        // Keys that differ only in trailing blanks share one trimmed entry: with "A" at 3 and "A "
        // at 7, 7 goes in first and 3 overwrites it.
        t.byTrimmedKey.insert(TrimTrailingBlanks(t.language[i].key), i);
        t.byKey.insert(t.language[i].key, i);
    }
}

// The description key and the type map come from the same records: number in slot 1, mark in
// slot 3 (columns 2 and 1 of the sheet).
void rebuildParameterTypes(const CExcelSpreadsheet &sheet)
{
    auto &types = tables().types;
    // Cleared first, so the previous family's numbers keep no type.
    types.clear();
    for (const QStringList &row : sheet.rows()) {
        if (row.size() < 4)
            continue;
        const long long number = leadingInteger(row[1]);
        // Only 1 up to the int maximum is kept: "12abc" counts as 12, while "0" and "-3" are
        // skipped.
        if (number <= 0 || number > std::numeric_limits<int>::max())
            continue;
        // Upper-cased, so "b" and "d" count too; any other mark leaves the number without a type.
        const QString mark = row[3].toUpper();
        if (mark == QLatin1String("B"))
            types[static_cast<int>(number)] = 4;
        else if (mark == QLatin1String("D"))
            types[static_cast<int>(number)] = 1;
    }
}

} // namespace

QString TrimTrailingBlanks(const QString &text)
{
    // "abc \t" becomes "abc"; a text of blanks only becomes empty.
    qsizetype end = text.size();
    while (end > 0 && isBlank(text.at(end - 1)))
        --end;
    return text.left(end);
}

tTableSources TableSourcesOf(const CConfiguration &configuration)
{
    tTableSources sources;
    sources.languageFile = ToLocalPath(configuration.GetLanguageFile());
    sources.languageSheet = configuration.GetLanguageSheet();
    sources.language = configuration.GetLanguage();
    sources.languageFirstRecord = configuration.GetLanguageFirstRow();
    sources.parameterFile = ToLocalPath(configuration.GetParaInfoFile(-1));
    return sources;
}

void SetTranslationHost(ITranslationHost *host)
{
    tables().host = host;
}

ITranslationHost *TranslationHost()
{
    return tables().host;
}

QString ParameterDescriptionKey(int number)
{
    // 123 gives "123.0" and -5 gives "-5.0", the form LoadExcelData writes parameter keys in.
    return QString::number(number) + QStringLiteral(".0");
}

QString ParameterDescription(int number)
{
    const TranslationTable &table = tables().parameters;
    const QString key = ParameterDescriptionKey(number);
    // Needs the same QString operator< that LoadExcelData sorted with; "10.0" sorts before "9.0",
    // which is harmless while both sides agree.
    const auto it = std::lower_bound(table.begin(), table.end(), key,
                                     [](const tTranslationRow &row, const QString &k) { return row.key < k; });
    return it != table.end() && it->key == key ? it->text : QString();
}

bool LoadExcelData(int which)
{
    static const char source[] = "CChildPropertySheet::LoadExcelData";
    ITranslationHost *host = tables().host;
    if (!host)
        return false;
    const tTableSources sources = host->TableSources();
    const bool parameters = which == kParameterTable;
    const QString path = parameters ? sources.parameterFile : sources.languageFile;
    const QString sheetName = parameters ? QString::fromLatin1(parameterSheet) : sources.languageSheet;
    const int firstRecord = parameters ? 0 : sources.languageFirstRecord;
    // With language 1 the language sheet reads columns 1, 0 and 3 and the parameter sheet reads 0,
    // 2, 4 and 1; rebuildParameterTypes relies on column 2 landing in slot 1 and column 1 in slot
    // 3.
    const QList<int> columns = parameters ? QList<int>{0, 2, sources.language + 3, 1}
                                          : QList<int>{1, 0, sources.language + 2};

    QFile probe(path);
    // An empty path, a folder or a file that cannot be opened all count as missing, and the old
    // table stays.
    if (path.isEmpty() || !QFileInfo(path).isFile() || !probe.open(QIODevice::ReadOnly)) {
        log(true, 1, source, __LINE__, QStringLiteral("File ") + path + QStringLiteral(" not found!"));
        host->CloseProgram();
        return false;
    }
    probe.close();

    CExcelSpreadsheet sheet(path, sheetName);
    // An unreadable sheet is logged but does not close the program; the old table stays.
    if (!sheet.ReadColumns(columns)) {
        log(true, 1, source, __LINE__, sheet.GetLastError());
        return false;
    }
    TranslationTable table;
    sheet.FillTable(table, firstRecord, 1, 2, 1);
    if (parameters) {
        // The pages look a description up by the number written "%.1f"; a number cell reads as a
        // whole number, so it gets its decimal here. The check row's "0.9" stays as it is.
        for (tTranslationRow &row : table)
            if (isWholeNumber(row.key))
                row.key = ParameterDescriptionKey(static_cast<int>(leadingInteger(row.key)));
        // Reads the sheet's rows, not the table, so the key rewriting does not reach the type map.
        rebuildParameterTypes(sheet);
    }
    // Stable, so among exactly equal keys workbook order survives and lookups find the earliest
    // row.
    std::stable_sort(table.begin(), table.end(),
                     [](const tTranslationRow &a, const tTranslationRow &b) { return a.key < b.key; });
    (parameters ? tables().parameters : tables().language) = std::move(table);
    // The indexes hold positions into the replaced vector and must follow it.
    if (!parameters)
        rebuildLanguageIndex();
    return true;
}

// Chains each row onto the running value in table order, so reordering rows changes the result. A
// row contributes its key trimmed at both ends plus its untrimmed text, as UTF-16 units in memory.
// With several check rows, the last one's value is kept. An empty table gives 0 and false.
bool CalcTableCrc(std::uint16_t &computed, std::uint16_t &stored, const TranslationTable &table)
{
    computed = 0;
    stored = 0;
    bool found = false;
    try {
        for (const tTranslationRow &row : table) {
            if (isCheckKey(row.key)) {
                found = true;
                stored = static_cast<std::uint16_t>(leadingInteger(row.text));
                continue;
            }
            const QString text = trimBlanks(row.key) + row.text;
            const auto *bytes = reinterpret_cast<const char *>(text.utf16());
            // Two bytes per unit: 150 units give 300 bytes, summed as 255 at offset 0 and 45 at
            // offset 255.
            const qsizetype length = text.size() * 2;
            // A length that is a multiple of 255 ends with an empty piece, which changes nothing.
            for (qsizetype offset = 0; offset <= length; offset += crcPiece)
                computed = Crc16Words(computed, bytes + offset, static_cast<int>(std::min(crcPiece, length - offset)));
        }
    } catch (...) {
        return false;
    }
    return found;
}

int LoadTranslationTable(int which)
{
    ITranslationHost *host = tables().host;
    if (!host)
        return 0;
    const bool parameters = which == kParameterTable;
    const bool loaded = LoadExcelData(which);
    std::uint16_t computed = 0;
    std::uint16_t stored = 0;
    // After a failed read this sums the previous content.
    const bool found = CalcTableCrc(computed, stored, parameters ? tables().parameters : tables().language);
    // A table that could not be read is not the workbook's, whatever its old rows add up to.
    host->SetTableCrcOk(parameters ? kParameterTable : kLanguageTable, loaded && found && computed == stored);
    // TranslateText reads the language table, so a parameter load also resets the help file from
    // the current language.
    host->SetHelpFile(TranslateText(helpFileText));
    // Runs after either load and drops what controls appended since the last one.
    BuildIdVector();
    return 0;
}

bool FindLanguageRow(const QString &text, tTranslationRow &row)
{
    // Only trailing blanks are ignored: "Open  " finds a row keyed "Open", while " Open" does not.
    const auto it = tables().byTrimmedKey.constFind(TrimTrailingBlanks(text));
    if (it == tables().byTrimmedKey.cend())
        return false;
    row = tables().language[*it];
    return true;
}

bool FindExactLanguageRow(const QString &key, tTranslationRow &row)
{
    const auto it = tables().byKey.constFind(key);
    if (it == tables().byKey.cend())
        return false;
    row = tables().language[*it];
    return true;
}

bool AddToIdVector(unsigned id)
{
    if (id == 0)
        return false;
    const QString english = res::stringText(id);
    if (english.isEmpty())
        return false;
    tTranslationRow row;
    if (!FindLanguageRow(english, row) || row.text.isEmpty())
        return false;
    AppendToIdVector(id, english, row.text);
    return true;
}

bool BuildIdVector()
{
    tables().idVector.clear();
    // Slot 0 is the no-unit code; code 13's id is 0 too, and AddToIdVector refuses it.
    for (std::size_t slot = 1; slot < kUnitTextIds.size(); ++slot)
        AddToIdVector(kUnitTextIds[slot]);
    for (unsigned id : commandTextIds)
        AddToIdVector(id);
    return true;
}

void AppendToIdVector(unsigned id, const QString &english, const QString &translation)
{
    // No duplicate check; GetIdVectorText answers the first entry for an id.
    tables().idVector.push_back({id, english, translation});
}

QString GetIdVectorText(unsigned id)
{
    for (const tIdVectorEntry &entry : tables().idVector)
        if (entry.id == id)
            return entry.translation;
    return {};
}

void ShowIdVector()
{
    static const char source[] = "CChildPropertySheet::ShowIdVector";
    log(false, 4, source, __LINE__, QStringLiteral("See prepared idVector:"));
    // The first arg fills %1 and %2, the second fills %3 with six zero-padded digits: id 175 with
    // texts E and T writes "-------- E\t //   T   // 000175".
    for (const tIdVectorEntry &entry : tables().idVector)
        log(false, 4, source, __LINE__,
            QStringLiteral("-------- %1\t //   %2   // %3").arg(entry.english, entry.translation).arg(entry.id, 6, 10, QLatin1Char('0')));
}

const TranslationTable &LanguageTable()
{
    // The returned references stay valid, but the next load replaces what they show.
    return tables().language;
}

const TranslationTable &ParameterDescriptionTable()
{
    return tables().parameters;
}

const std::map<int, std::uint8_t> &ParameterTypeMap()
{
    return tables().types;
}

const std::vector<tIdVectorEntry> &IdVector()
{
    return tables().idVector;
}
