#pragma once

#include <QByteArray>
#include <QString>

#include <optional>
#include <variant>
#include <vector>

// A report template as read from its XML file: pages of parameter blocks and tables, a table
// optionally feeding a diagram. Positions and sizes are in 0.1 mm; names and texts are kept
// untranslated, as the template holds them.

struct ReportValueRef {
    int number = 0;
    int index = 0;
};

struct ReportCell {
    int width = 0;
    // The cell's own text, trimmed; empty for a value reference.
    QString text;
    std::optional<ReportValueRef> value;
};

struct ReportRow {
    std::vector<ReportCell> cells;
};

struct ReportDiagram {
    int top = 0;
    int left = 0;
    int width = 0;
    int height = 0;
    QString xAxis;
    QString yAxis;
    std::optional<QString> name;
};

struct ReportParam {
    int number = 0;
    int index = 0;
    std::optional<QString> name;
};

struct ReportParamBlock {
    int left = 0;
    int width = 0;
    std::optional<QString> name;
    std::vector<ReportParam> params;
};

struct ReportTable {
    int left = 0;
    int width = 0;
    std::optional<int> top;
    std::optional<QString> name;
    // As written; compared without regard to case.
    std::optional<QString> style;
    int fuel = 0;
    // The first row is the header row.
    std::vector<ReportRow> rows;
    std::optional<ReportDiagram> diagram;
};

using ReportItem = std::variant<ReportParamBlock, ReportTable>;

struct ReportPage {
    bool landscape = false;
    std::vector<ReportItem> items;
};

struct CReportTemplate {
    bool showParamNumbers = false;
    std::vector<ReportPage> pages;
};

// Why a template was refused: the file, the line (0 when the file could not be read) and
// the text to show.
struct ReportTemplateError {
    QString file;
    int line = 0;
    QString text;

    // The text a user is shown: what is wrong, at which line of which file.
    QString Message() const;
};

using ReportTemplateResult = std::variant<CReportTemplate, ReportTemplateError>;

// The leading decimal number of a text, as the template's numbers are read: white space, an
// optional sign, then digits. A text without one reads 0; a huge number reads huge enough to
// fail every range.
long long ReadLeadingNumber(const QString &text);

// Reads the whole template before anything of it is drawn, so a damaged one (not
// well-formed, an element the format does not know, a required attribute missing, a number
// out of range) is refused as a whole, never drawn in part. A nesting deeper, a text longer or
// more pages than any printout holds is refused as damaged while it is read, before the work
// grows with it.
ReportTemplateResult ReadReportTemplate(const QByteArray &xml, const QString &fileName);
ReportTemplateResult LoadReportTemplate(const QString &path);
