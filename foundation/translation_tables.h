#pragma once

#include "foundation/translation_row.h"

#include <QString>

#include <cstdint>
#include <map>
#include <vector>

class CConfiguration;

// The two tables that translation reads, loaded from workbooks: the language table (untranslated
// English text or language key -> text of the chosen language) and the parameter-description
// table of the current device family (parameter number written "%.1f" -> description). Both
// carry a 16-bit check value of their content in a marked row. Program-wide, UI thread only.

inline constexpr int kLanguageTable = 0;
inline constexpr int kParameterTable = 1;

// One text that a window shows by string id: {id, English text, translation}.
struct tIdVectorEntry {
    unsigned id;
    QString english;
    QString translation;
};

// Where the tables come from, as the configuration chooses them (paths in local form).
struct tTableSources {
    QString languageFile;
    QString languageSheet;
    int language = 0;            // the language's column is language + 2 (+ 3 in a description sheet)
    int languageFirstRecord = 10;
    QString parameterFile;       // of the forced or current device type
};
tTableSources TableSourcesOf(const CConfiguration &configuration);

// What the loader needs of the main frame; the frame installs itself, tests a double. Without
// a host nothing is loaded.
class ITranslationHost {
public:
    virtual ~ITranslationHost() = default;
    virtual tTableSources TableSources() const = 0;
    // The table's check value matched (which: kLanguageTable or kParameterTable).
    virtual void SetTableCrcOk(int which, bool ok) = 0;
    virtual void SetHelpFile(const QString &path) = 0;
    // A workbook is missing: the program cannot go on.
    virtual void CloseProgram() = 0;
};
void SetTranslationHost(ITranslationHost *host);
ITranslationHost *TranslationHost();

// Loads the parameter-description table (which 1) or the language table (any other value),
// checks it and rebuilds the id vector. Answers 0.
int LoadTranslationTable(int which);
// Reads one workbook into its table; false when it is missing or unreadable (reported in the
// log and shown; a missing one also closes the program). The table keeps its content then.
bool LoadExcelData(int which);

// Computes the check value over every row but the check row, in table order, and finds the
// stored one; true when the check row was found.
bool CalcTableCrc(std::uint16_t &computed, std::uint16_t &stored, const TranslationTable &table);

bool BuildIdVector();
bool AddToIdVector(unsigned id);
// Records what a control translated (controls append, they never replace).
void AppendToIdVector(unsigned id, const QString &english, const QString &translation);
// Writes the id vector into the log.
void ShowIdVector();
// The translation recorded first for the id; empty when the id is not recorded.
QString GetIdVectorText(unsigned id);

const TranslationTable &LanguageTable();
const TranslationTable &ParameterDescriptionTable();
// Parameter number -> 4 for a row marked "B", 1 for one marked "D".
const std::map<int, std::uint8_t> &ParameterTypeMap();
const std::vector<tIdVectorEntry> &IdVector();

// The key of a parameter's description: its number written with one decimal ("123.0").
QString ParameterDescriptionKey(int number);
// The parameter's description (lines separated by "\n"); empty without one.
QString ParameterDescription(int number);

// Lookups of the language table. FindLanguageRow compares the key and the text without their
// trailing white space and answers the first such row; FindExactLanguageRow compares whole
// texts. Both answer false when there is no such row.
bool FindLanguageRow(const QString &text, tTranslationRow &row);
bool FindExactLanguageRow(const QString &key, tTranslationRow &row);
// The text without trailing blanks, tabs and line ends.
QString TrimTrailingBlanks(const QString &text);
