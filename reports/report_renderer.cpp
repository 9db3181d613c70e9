/*
 * Lays out one report page on the print device context and keeps the running vertical position in
 * m_y, which grows more negative as the page fills. Render walks the page's items from a given
 * index. A parameter block prints a label and a fetched value for each parameter the device
 * describes. A table is printed cell by cell and can feed a CReportDiagram with its header, row
 * positions and values. An error-history table is handed to the view's list printer instead, and
 * when that list runs onto the next page Render stops and returns the table's index so the caller
 * can resume there.
 */
#include "reports/report_renderer.h"

#include "device/device_state.h"
#include "device/param_info.h"
#include "foundation/translation.h"
#include "reports/print_list.h"
#include "reports/print_view.h"
#include "reports/report_diagram.h"
#include "reports/report_source.h"

#include <algorithm>
#include <variant>

namespace {

// Flags shared by every one-line text drawn here; each call adds its own horizontal alignment.
constexpr int SingleLine = Qt::TextSingleLine | Qt::AlignVCenter;
// Height of one parameter line and of the gaps around error-history lists.
constexpr int ParamLine = 55;
// Read access level 4 belongs to the maker's own staff: never in a report.
constexpr int HighestReportedReadLevel = 3;

enum class TableKind { Plain, Frame, ErrorHistory, LargeErrorHistory };

QString NoValue()
{
    return QStringLiteral("---");
}

} // namespace

CReportPageRenderer::CReportPageRenderer(CPrintView &view, CPrintDC &dc, const PrintRect &rect, IReportSource *source,
                                         bool showParamNumbers)
    : m_view(view)
    , m_dc(dc)
    , m_rect(rect)
    , m_source(source)
    , m_showParamNumbers(showParamNumbers)
{
}

std::optional<int> CReportPageRenderer::Render(const ReportPage &page, bool firstPage, int firstItem)
{
    // Only the first page draws the view's description; the first item then starts at -780, below
    // that text.
    if (firstPage) {
        m_dc.SelectFont(F50B);
        m_dc.DrawText({200, -450, m_rect.right - m_rect.left - 200, -725}, m_view.m_strDescription,
                      Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop);
        m_dc.SelectFont(F50);
        m_y = -780;
    }
    // A negative firstItem is treated as 0. goesOn below compares against the raw firstItem, so a
    // negative value never resumes a table.
    for (int index = std::max(firstItem, 0); index < static_cast<int>(page.items.size()); ++index) {
        const ReportItem &item = page.items[static_cast<std::size_t>(index)];
        // Only the item at firstItem can resume a broken table. A false from Table ends the page
        // at once and leaves the later items for the next call.
        if (const auto *block = std::get_if<ReportParamBlock>(&item))
            ParamBlock(*block);
        else if (!Table(std::get<ReportTable>(item), index == firstItem && m_view.m_nContinueRow > 0))
            return index;
    }
    return std::nullopt;
}

bool CReportPageRenderer::Describes(int number, int index, CParamInfo &info) const
{
    return m_source && m_source->GetParamInfo(number, index, info);
}

// Qen and Qad devices are stricter. For example, a parameter described with index -1 and requested
// with index 2 passes on other families but fails on these, and a multi-element parameter there
// matches any index except 0.
bool CReportPageRenderer::IndexRuleHolds(const CParamInfo &info, int requested) const
{
    const int described = info.nParIdx;
    const bool elements = info.cElements > 1 && described >= 0;
    const int family = m_source ? m_source->Family() : -1;
    if (family == device_state::FamilyQen || family == device_state::FamilyQad)
        return described == requested || (elements && requested != 0) || (described == -1 && requested == 0);
    return described == requested || elements || (described == -1 && requested >= 0);
}

QString CReportPageRenderer::Label(const ReportParam &param) const
{
    if (param.name)
        return TranslateString(*param.name);
    QString text = m_source ? m_source->GetParamText(param.number, param.index) : QString();
    // Without parameter numbers, everything up to and including the first ']' is dropped, together
    // with the number and index prefix; the rest is not trimmed.
    if (!m_showParamNumbers) {
        if (const qsizetype end = text.indexOf(u']'); end >= 0)
            text = text.mid(end + 1);
    }
    return text;
}

QString CReportPageRenderer::ValueText(int number, int index, std::optional<int> *value)
{
    const CParamData data = m_view.FetchParamValue(number, index);
    // On "---" the number is left unset, so a diagram receives no point for that cell.
    if (data.sValue.isEmpty() || !m_source)
        return NoValue();
    if (value)
        *value = m_source->GetParamValueInt(number, index, data.sValue);
    return m_source->GetParamValueText(number, index, data.sValue).trimmed();
}

void CReportPageRenderer::ParamBlock(const ReportParamBlock &block)
{
    // The first line starts at the current m_y; down() moves the rectangle by one line height for
    // each printed line.
    PrintRect line{block.left, m_y, block.left + block.width, m_y - ParamLine};
    const auto down = [&line] {
        line.top -= ParamLine;
        line.bottom -= ParamLine;
    };
    if (block.name) {
        m_dc.SelectFont(F50B);
        m_dc.DrawText(line, TranslateString(*block.name), SingleLine | Qt::AlignLeft);
        down();
    }
    m_dc.SelectFont(F50);
    for (const ReportParam &param : block.params) {
        CParamInfo info;
        // An undescribed parameter leaves no trace, except number 0, which keeps its line empty.
        if (!Describes(param.number, param.index, info)) {
            // Number 0 is a spacer line.
            if (param.number == 0) {
                m_dc.DrawText(line, QStringLiteral(" "), SingleLine | Qt::AlignRight);
                down();
            }
            continue;
        }
        // Parameters above the reported read level, or whose index does not fit the device's
        // description, are skipped without a line.
        if (info.cPassRd > HighestReportedReadLevel || !IndexRuleHolds(info, param.index))
            continue;
        m_dc.DrawText(line, Label(param), SingleLine | Qt::AlignLeft);
        // A described number 0 prints only its label.
        if (param.number != 0)
            m_dc.DrawText(line, ValueText(param.number, param.index, nullptr), SingleLine | Qt::AlignRight);
        down();
    }
    m_dc.SelectFont(F35);
    // One empty line below the block.
    m_y = line.bottom;
}

bool CReportPageRenderer::ErrorHistory(IPrintList &list, bool large)
{
    const int columns = list.ColumnCount();
    const int page = m_view.m_nPage;
    // The list starts 40 below the current position, and PrintListTable returns where it ended.
    const auto print = [&](PrintFont header, PrintFont body, int rowHeight) {
        m_y = m_view.PrintListTable(m_dc, m_rect, header, body, list, m_y - 40, false, false, rowHeight);
    };
    std::optional<ColumnWidthChange> first;
    std::optional<ColumnWidthChange> second;
    if (large) {
        if (columns >= 2) {
            // Shrunk widths stop at zero; a 30-wide first column becomes 0, not -15.
            first.emplace(list, 0, std::max(0, list.ColumnWidth(0) - 45));
            second.emplace(list, 1, std::max(0, list.ColumnWidth(1) - 85));
        }
        print(F50B, F50, 55);
    } else {
        // The long descriptions of the Qen7..8 history need room.
        if (columns > 5 && m_source && m_source->Family() == device_state::FamilyQen78) {
            first.emplace(list, 2, list.ColumnWidth(2) + 20);
            second.emplace(list, columns - 1, list.ColumnWidth(columns - 1) + 300);
        }
        print(F35B, F35, 40);
    }
    // A changed page counter means the list ran over, so this table must be resumed on the next
    // page.
    if (m_view.m_nPage != page)
        return false;
    m_y -= 55;
    return true;
}

bool CReportPageRenderer::Table(const ReportTable &table, bool goesOn)
{
    const QString style = table.style.value_or(QString()).toLower();
    const int fuel = table.fuel;
    const int points = m_source ? m_source->GetCouplCntPointsForFuel(fuel) : 0;
    const bool frame = table.style && style == QLatin1String("frame");
    // rowLimit counts the header row. A frame table for an 8-point curve allows 9 rows. A frame
    // table with no curve, or any other table, allows 1 plus its rows, so nothing is cut.
    int rowLimit = 1;
    if (frame)
        rowLimit = points + 1;
    if (!frame || points <= 0)
        rowLimit += static_cast<int>(table.rows.size());

    std::optional<CReportDiagram> diagram;
    // A resumed table does not redraw its diagram.
    if (table.diagram && !goesOn) {
        diagram.emplace(m_dc, *table.diagram, rowLimit, frame, fuel, points, m_source);
        diagram->Setup();
        m_y = -table.diagram->top + 40;
    } else {
        m_y -= 40;
    }
    // An explicit table top overrides the position set from the diagram.
    if (table.top)
        m_y = -*table.top + 40;

    m_dc.SelectBlackPen();
    TableKind kind = TableKind::Plain;
    int rowHeight = 40;
    if (frame) {
        kind = TableKind::Frame;
    } else if (style == QLatin1String("error_history")) {
        kind = TableKind::ErrorHistory;
    } else if (style == QLatin1String("error_history_large")) {
        kind = TableKind::LargeErrorHistory;
        rowHeight = 55;
    } else if (table.style) {
        rowHeight = 55;
        m_dc.SelectFont(F50);
    }

    if (goesOn) {
        // The rest of the list, below the head of the page.
        m_y = -450;
    } else if (table.name) {
        m_dc.SelectFont(kind == TableKind::Frame ? F35B : F50B);
        m_dc.DrawText({table.left, m_y, table.left + table.width, m_y - rowHeight}, TranslateString(*table.name),
                      SingleLine | Qt::AlignLeft);
        m_dc.SelectFont(kind == TableKind::Frame ? F35 : F50);
        m_y -= rowHeight;
    }

    if (kind == TableKind::ErrorHistory || kind == TableKind::LargeErrorHistory) {
        // Without a list, only a gap is left where it would stand.
        if (!m_view.m_pErrorHistory)
            m_y -= 55;
        else if (!ErrorHistory(*m_view.m_pErrorHistory, kind == TableKind::LargeErrorHistory))
            return false;
    } else {
        int rowIndex = 0;
        for (const ReportRow &row : table.rows) {
            // Template rows past the limit are dropped, so a frame table shows one row per curve
            // point.
            if (rowIndex >= rowLimit)
                break;
            const bool header = rowIndex == 0;
            if (header && diagram)
                diagram->StartHeader();
            int left = table.left;
            for (std::size_t k = 0; k < row.cells.size(); ++k) {
                const ReportCell &cell = row.cells[k];
                const int column = static_cast<int>(k);
                const PrintRect box{left, m_y, left + cell.width, m_y - rowHeight};
                if (kind == TableKind::Frame) {
                    // Frame tables shade their header row and first column and outline every cell.
                    if (header || column == 0)
                        m_dc.Fill(box, QColor(240, 240, 240));
                    m_dc.Outline(box);
                }
                QString text;
                std::optional<int> value;
                if (!cell.value) {
                    // In frame data rows the first cells show curve point names; row 1 shows point
                    // 0.
                    text = header || !frame
                               ? TranslateString(cell.text)
                               : TranslateString(m_source ? m_source->GetCouplPointNameForFuel(rowIndex - 1, fuel)
                                                          : QString());
                } else if (cell.value->number != 0) {
                    // A reference with number 0 leaves the cell blank.
                    text = ValueText(cell.value->number, cell.value->index, &value);
                    // A diagram has no room for values outside 0..100.
                    if (diagram && !header && value && (*value < 0 || *value > 100)) {
                        text.clear();
                        value.reset();
                    }
                }
                m_dc.DrawText({box.left + 10, box.top, box.right, box.bottom}, text, SingleLine | Qt::AlignLeft);
                // Header cells become legend entries, first cells become x positions, and only
                // cells with a plotted value add points.
                if (diagram) {
                    if (header)
                        diagram->HeaderCell(column, text);
                    else if (column == 0)
                        diagram->RowPosition(rowIndex, text);
                    else if (value)
                        diagram->Value(column, rowIndex, *value);
                }
                // Cells are placed side by side by their own widths; nothing checks them against
                // the table's width.
                left = box.right;
            }
            m_y -= rowHeight;
            // EndHeader receives the index of the header's last cell; with four cells this is 3.
            if (header && diagram)
                diagram->EndHeader(static_cast<int>(row.cells.size()) - 1);
            ++rowIndex;
        }
    }

    if (diagram) {
        const ReportDiagram &d = *table.diagram;
        // Keeps the position at least one row below the diagram. For example, top 1000, height
        // 800, rowHeight 40 and m_y -1200 give 1200 < 1840, so m_y becomes -1840.
        if (-m_y < d.top + d.height + rowHeight)
            m_y = -(d.top + d.height) - rowHeight;
    }
    m_dc.SelectFont(F35);
    // One empty row separates this table from the next item.
    m_y -= rowHeight;
    return true;
}
