/*
 * Lays out the list and chart sheets of the page host in the page's 0.1 mm units, where y runs
 * negative downwards from the top edge. Each Print call draws one page, and the pagination state
 * lives in the CPrintView. m_nSection picks the current list, m_nPage counts the pages, and
 * m_nContinueRow is non-zero while a list runs on from an earlier page. When a call returns with
 * m_nPage raised, another page is wanted. When the last list fits, Complete resets all three
 * values.
 */
#include "reports/page_sheets.h"

#include "foundation/translation.h"
#include "reports/print_list.h"
#include "ui/trend.h"

#include <QPainter>

#include <optional>

namespace {

constexpr int CaptionFlags = Qt::TextSingleLine | Qt::AlignVCenter | Qt::AlignLeft;
// The caption band runs from 20 mm to 120 mm across and from 45 mm to 49 mm below the top edge.
// Lists begin at its lower edge, ListTop.
constexpr PrintRect CaptionRect{200, -450, 1200, -490};
constexpr int ListTop = -490;
constexpr int RowHeight = 40;
// Below this, a page holds no caption and rows of the information sheet.
constexpr int MinimumSheetHeight = 950;

// The sheet's document is complete: the next rendering starts it again.
void Complete(CPrintView &view)
{
    // Putting section, page and continue row back to their starts lets a second rendering, such as
    // a print after a preview, lay out the same pages again.
    view.m_nSection = 1;
    view.m_nPage = 1;
    view.m_nContinueRow = 0;
}

} // namespace

CSectionsSheet::CSectionsSheet(std::vector<Section> sections)
    : m_sections(std::move(sections))
{
}

void CSectionsSheet::Print(CPrintView &view, CPrintDC &dc, const PrintInfo &info)
{
    const PrintRect &rect = info.rect;
    // A page that starts in a later section starts it at the top.
    int y = -450;
    bool pageStart = true;
    // With no sections the loop never runs, and the sheet completes at once.
    while (view.m_nSection >= 1 && view.m_nSection <= static_cast<int>(m_sections.size())) {
        const Section &section = m_sections[static_cast<std::size_t>(view.m_nSection - 1)];
        int listTop = ListTop;
        // Only a page that starts in the first list is checked against MinimumSheetHeight; a
        // too-short page raises m_nPage and draws nothing.
        if (view.m_nSection == 1 && pageStart) {
            if (rect.top - rect.bottom < MinimumSheetHeight) {
                ++view.m_nPage;
                return;
            }
            // A continued first list goes on without its caption.
            if (view.m_nContinueRow == 0)
                dc.DrawText(CaptionRect, section.caption, CaptionFlags);
        } else {
            // A caption and a few rows must fit, else the list starts on the next page.
            if (y - 200 < rect.bottom + 300 - rect.top) {
                ++view.m_nPage;
                return;
            }
            if (view.m_nContinueRow == 0)
                dc.DrawText({200, y, 1200, y - 40}, section.caption, CaptionFlags);
            // The list hangs 4 mm below the caption drawn at y.
            listTop = y - 40;
        }
        int end = listTop;
        const int page = view.m_nPage;
        if (section.list) {
            // The hidden column is set to width 0 only inside this block. The optional's
            // destructor sets the old width back right after the table prints. An index outside
            // the list's columns is ignored.
            std::optional<ColumnWidthChange> hidden;
            if (section.hiddenColumn >= 0 && section.hiddenColumn < section.list->ColumnCount())
                hidden.emplace(*section.list, section.hiddenColumn, 0);
            end = view.PrintListTable(dc, rect, F35B, F35, *section.list, listTop, section.rightAlign, true, RowHeight);
        }
        // A changed page number means the table ran over. m_nSection stays put so the next call
        // goes on with the same list.
        if (view.m_nPage != page)
            return;
        if (view.m_nSection == static_cast<int>(m_sections.size())) {
            Complete(view);
            return;
        }
        ++view.m_nSection;
        // The next caption starts 12 mm below the end of the table just printed.
        y = end - 120;
        pageStart = false;
    }
    Complete(view);
}

CListSheet::CListSheet(IPrintList &list, QString caption)
    : m_list(list)
    , m_caption(std::move(caption))
{
}

void CListSheet::Print(CPrintView &view, CPrintDC &dc, const PrintInfo &info)
{
    // The caption goes only on the page where the list begins.
    if (view.m_nContinueRow == 0)
        dc.DrawText(CaptionRect, m_caption, CaptionFlags);
    const int page = view.m_nPage;
    view.PrintListTable(dc, info.rect, F35B, F35, m_list, ListTop, true, true, RowHeight);
    // Completes only when the whole list fitted on this page; otherwise the next call continues
    // it.
    if (view.m_nPage == page)
        Complete(view);
}

CProgramModuleSheet::CProgramModuleSheet(IPrintList &actions, QString statusLabel, QString statusText)
    : m_actions(actions)
    , m_statusLabel(std::move(statusLabel))
    , m_statusText(std::move(statusText))
{
}

void CProgramModuleSheet::Print(CPrintView &view, CPrintDC &dc, const PrintInfo &info)
{
    if (view.m_nContinueRow == 0)
        dc.DrawText(CaptionRect, m_actions.WindowText(), CaptionFlags);
    // The status line is printed on the first page only. The label is bold and left-aligned, the
    // text normal and right-aligned, in the same rectangle.
    if (info.currentPage == 1) {
        const PrintRect status{200, -395, 1200, -435};
        dc.SelectFont(F35B);
        dc.DrawText(status, m_statusLabel, CaptionFlags);
        dc.SelectFont(F35);
        dc.DrawText(status, m_statusText, Qt::TextSingleLine | Qt::AlignVCenter | Qt::AlignRight);
    }
    // The action and result columns take the room their texts need; the dialog keeps it.
    if (m_actions.ColumnCount() > 9) {
        m_actions.SetColumnWidth(8, 45);
        m_actions.SetColumnWidth(9, 230);
    }
    // The table spans to the right edge and runs 5.5 mm further down than other lists.
    const PrintRect rect{info.rect.left, info.rect.top - 55, info.rect.right + 200, info.rect.bottom - 55};
    const int page = view.m_nPage;
    // The rows are wrapped, 10 mm tall, with bold 3 mm captions and 2.8 mm cell text.
    view.PrintListTableWrapped(dc, rect, F30B, F28, m_actions, ListTop, false, false, 100);
    if (view.m_nPage == page)
        Complete(view);
}

CCouplingSheet::CCouplingSheet(CouplingSheetData data)
    : m_data(std::move(data))
{
}

void CCouplingSheet::Print(CPrintView &view, CPrintDC &dc, const PrintInfo &info)
{
    const PrintRect &rect = info.rect;
    // Each column is a quarter of the width inside the 20 mm side margins. A width of 2100 gives
    // (2100 - 400) / 4 = 425.
    const int quarter = (rect.right - rect.left - 400) / 4;
    int y = ListTop;
    if (m_data.points) {
        KeepPagination keep(view);
        // y becomes the table's end; without points the values start under ListTop.
        y = view.PrintListTable(dc, rect, F35B, F35, *m_data.points, ListTop, true, true, RowHeight);
    }

    // The fixed order is Air, Fuel, VSD (only when its text is not empty), Load, Mode, Phase,
    // State.
    std::vector<std::pair<const char *, QString>> lines{{"Air:", m_data.air}, {"Fuel:", m_data.fuel}};
    if (!m_data.vsd.isEmpty())
        lines.emplace_back("VSD:", m_data.vsd);
    lines.insert(lines.end(), {{"Load:", m_data.load}, {"Mode:", m_data.mode}, {"Phase:", m_data.phase},
                               {"State:", m_data.state}});
    dc.SelectFont(F35);
    // The caption fills the first quarter from x = 200 and the value the second. The lines start
    // 12 mm under the table and step down 4 mm each.
    PrintRect line{200, y - 120, 200 + quarter, y - 160};
    for (const auto &[caption, value] : lines) {
        dc.DrawText(line, TranslateString(QString::fromLatin1(caption)), CaptionFlags);
        dc.DrawText({line.right, line.top, line.right + quarter, line.bottom}, value, CaptionFlags);
        line.top -= 40;
        line.bottom -= 40;
    }

    if (m_data.chart) {
        // Down to 30 mm above the bottom edge.
        const int lastBottom = line.bottom + 40;
        m_data.chart->SetUpdateLock(true);
        // The chart starts 12 mm below the last line. With rect.top 0, rect.bottom -2700 and
        // lastBottom -1000, it starts at -1120 and the height argument is -1280.
        m_data.chart->PrintToDC(&dc.Painter(), 200, lastBottom - 120, rect.right - rect.left - 400,
                                rect.bottom + 420 - lastBottom - rect.top, 0, 3);
        // The lock is held only around PrintToDC and released right after it.
        m_data.chart->SetUpdateLock(false);
    }
}

CTrendingSheet::CTrendingSheet(CTrend &chart)
    : m_chart(chart)
{
}

void CTrendingSheet::Print(CPrintView &, CPrintDC &dc, const PrintInfo &info)
{
    // Value axes 1 to 19 belong to the curves of the page's list.
    constexpr int FirstAxis = 1;
    constexpr int LastAxis = 19;
    const PrintRect &rect = info.rect;
    m_chart.SetUpdateLock(true);
    // Each title is saved and replaced by a single space, and SetIndexProp21055 is set to -1 for
    // axes 1 to 19. After printing, the titles are restored and that property is set to 0.
    std::vector<QString> titles;
    for (int axis = FirstAxis; axis <= LastAxis; ++axis) {
        titles.push_back(m_chart.GetAxisTitle(axis));
        m_chart.SetAxisTitle(axis, QStringLiteral(" "));
        m_chart.SetIndexProp21055(axis, -1);
    }
    // The chart starts 40 mm below the top. Its height argument is rect.bottom + 700 - rect.top, a
    // negative number for any page taller than 70 mm.
    m_chart.PrintToDC(&dc.Painter(), 200, -400, rect.right - rect.left - 400, rect.bottom + 700 - rect.top, 0, 3);
    for (int axis = FirstAxis; axis <= LastAxis; ++axis) {
        m_chart.SetAxisTitle(axis, titles[static_cast<std::size_t>(axis - FirstAxis)]);
        m_chart.SetIndexProp21055(axis, 0);
    }
    m_chart.SetUpdateLock(false);
}
