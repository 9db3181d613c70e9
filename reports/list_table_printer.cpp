// The list-table printer of the print view: a list control drawn as a table across the page.
#include "reports/print_list.h"
#include "reports/print_view.h"

#include <QLoggingCategory>

namespace {

// Where each list goes on the page, cell by cell, for whoever follows a printout in the
// debugger output (QT_LOGGING_RULES="torva.print.list.debug=true"); silent otherwise.
Q_LOGGING_CATEGORY(lcListTable, "torva.print.list", QtInfoMsg)

// 0.1 mm per on-screen pixel, so that the columns fill the page between its 20 mm margins.
float Scale(const IPrintList &list, const PrintRect &rect)
{
    long long sum = 0;
    for (int column = 0; column < list.ColumnCount(); ++column)
        sum += list.ColumnWidth(column);
    // Columns without width have nothing to scale; they print without width.
    return sum > 0 ? static_cast<float>(rect.right - 400) / static_cast<float>(sum) : 0.0f;
}

int PrintedWidth(const IPrintList &list, int column, float scale)
{
    return static_cast<int>(static_cast<float>(list.ColumnWidth(column)) * scale);
}

// Captions are read up to this length, as the header control hands them out.
constexpr int MaxCaption = 255;

} // namespace

void CPrintView::PrintListHeader(CPrintDC &dc, const PrintRect &rect, IPrintList &list, int y, bool centre, bool grid)
{
    const float scale = Scale(list, rect);
    dc.SelectBlackPen();
    if (grid) {
        dc.Outline({200, y, rect.right - 200, y - 40});
        // A 1 mm band under the captions.
        dc.Outline({200, y - 40, rect.right - 200, y - 50});
    }
    const int columns = list.ColumnCount();
    int left = 200;
    for (int column = 0; column < columns; ++column) {
        const int right = left + PrintedWidth(list, column, scale);
        dc.DrawText({left, y, right, y - 40}, list.ColumnCaption(column).left(MaxCaption),
                    Qt::TextSingleLine | Qt::AlignVCenter | (centre ? Qt::AlignHCenter : Qt::AlignLeft));
        if (grid && column + 1 < columns)
            dc.Line(right, y, right, y - 40);
        left = right;
    }
}

int CPrintView::PrintListTable(CPrintDC &dc, const PrintRect &rect, PrintFont headerFont, PrintFont bodyFont,
                               IPrintList &list, int startY, bool rightAlign, bool grid, int rowHeight)
{
    return PrintListRows(dc, rect, headerFont, bodyFont, list, startY, rightAlign, grid, rowHeight, false);
}

int CPrintView::PrintListTableWrapped(CPrintDC &dc, const PrintRect &rect, PrintFont headerFont, PrintFont bodyFont,
                                      IPrintList &list, int startY, bool rightAlign, bool grid, int rowHeight)
{
    return PrintListRows(dc, rect, headerFont, bodyFont, list, startY, rightAlign, grid, rowHeight, true);
}

int CPrintView::PrintListRows(CPrintDC &dc, const PrintRect &rect, PrintFont headerFont, PrintFont bodyFont,
                              IPrintList &list, int startY, bool rightAlign, bool grid, int rowHeight, bool wrapped)
{
    dc.SelectBlackPen();
    const float scale = Scale(list, rect);
    dc.SelectFont(headerFont);
    PrintListHeader(dc, rect, list, startY, rightAlign, grid);
    dc.SelectFont(bodyFont);
    if (!wrapped)
        qCDebug(lcListTable, "Ration %f  at [%d,%d] : [%d,%d]", static_cast<double>(scale), rect.left, rect.top,
                rect.right, rect.bottom);

    // Rows stop 30 mm above the bottom edge, clear of the footer.
    const int lowest = rect.bottom + 300;
    int y = startY - rowHeight - 10;
    if (y < lowest)
        y = -400;
    const int columns = list.ColumnCount();
    const int rows = list.RowCount();
    for (int row = m_nContinueRow; row < rows; ++row) {
        if (y < lowest) {
            ++m_nPage;
            m_nContinueRow = row;
            return y;
        }
        if (grid)
            dc.Outline({200, y, rect.right - 200, y - rowHeight});
        int left = 200;
        for (int column = 0; column < columns; ++column) {
            const int right = left + PrintedWidth(list, column, scale);
            const bool alignRight = rightAlign && column > 0 && !(wrapped && column == 9);
            const int flags = Qt::AlignTop | (wrapped ? Qt::TextWordWrap : Qt::TextSingleLine) |
                              (alignRight ? Qt::AlignRight : Qt::AlignLeft);
            const PrintRect cell = alignRight ? PrintRect{left, y, right - 10, y - rowHeight}
                                              : PrintRect{left + 10, y, right, y - rowHeight};
            const QString text = list.CellText(row, column);
            if (!wrapped)
                qCDebug(lcListTable, "#%d %s at [%d,%d] : [%d,%d]", column, qUtf8Printable(text), left, y, right,
                        y - rowHeight);
            dc.DrawText(cell, text, flags);
            if (grid && column + 1 < columns)
                dc.Line(right, y, right, y - rowHeight);
            left = right;
        }
        y -= rowHeight;
    }
    m_nContinueRow = 0;
    return y;
}
