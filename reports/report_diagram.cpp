/*
 * Draws a line diagram on a report page. Setup draws the frame, grid, axes and ticks, and the
 * header calls draw a legend box. Then for each table row, RowPosition moves the current x and
 * Value joins each column's last point to the new one. In frame mode x follows the named points,
 * with rows 3 and 4 (5 points) or rows 3/4 and 6/7 (8 points) sharing one tick. Otherwise x is the
 * number leading the row's first cell. Each column is a series drawn with its own marker shape.
 */
#include "reports/report_diagram.h"

#include "foundation/translation.h"
#include "reports/report_source.h"

namespace {

constexpr int SingleLine = Qt::TextSingleLine | Qt::AlignVCenter;

} // namespace

// m_bottom is the diagram's lower edge in the page's y-upwards units.
CReportDiagram::CReportDiagram(CPrintDC &dc, const ReportDiagram &diagram, int rowLimit, bool frame, int fuel,
                               int points, IReportSource *source)
    : m_dc(dc)
    , m_diagram(diagram)
    , m_frame(frame)
    , m_fuel(fuel)
    , m_points(points)
    , m_source(source)
    , m_bottom(-diagram.top - diagram.height)
{
    // Each merged pair takes one tick for two rows.
    m_ticks = rowLimit - 1 - (points == 5 ? 1 : points == 8 ? 2 : 0);
}

// u is a percentage of the width: 50 on a 1000-unit diagram starting at 200 gives 700.
int CReportDiagram::X(double u) const
{
    return m_diagram.left + static_cast<int>(m_diagram.width * u / 100);
}

// v is a percentage of the height measured from the bottom: 0 gives the lower edge, 100 the top.
int CReportDiagram::Y(double v) const
{
    return -static_cast<int>(m_diagram.height * (1 - v / 100)) - m_diagram.top;
}

bool CReportDiagram::IsFirstOfPair(int row) const
{
    return (m_points == 5 && row == 3) || (m_points == 8 && (row == 3 || row == 6));
}

bool CReportDiagram::IsSecondOfPair(int row) const
{
    return (m_points == 5 && row == 4) || (m_points == 8 && (row == 4 || row == 7));
}

bool CReportDiagram::FollowsPair(int row) const
{
    return (m_points == 5 && row == 5) || (m_points == 8 && (row == 5 || row == 8));
}

// Each earlier second-of-pair row shifts later rows one tick left; with 8 points, row 8 has two
// before it and takes tick 5.
int CReportDiagram::SecondsBefore(int row) const
{
    int seconds = 0;
    for (int earlier = 1; earlier < row; ++earlier)
        seconds += IsSecondOfPair(earlier) ? 1 : 0;
    return seconds;
}

QString CReportDiagram::PointName(int point) const
{
    return m_source ? TranslateString(m_source->GetCouplPointNameForFuel(point, m_fuel)) : QString();
}

void CReportDiagram::Setup()
{
    const int left = m_diagram.left;
    const int right = m_diagram.left + m_diagram.width;
    const int top = -m_diagram.top;
    m_dc.SelectFont(F35B);
    m_dc.DrawText({left, top + 80, right, top + 40}, TranslateString(QStringLiteral("Diagram")),
                  SingleLine | Qt::AlignLeft);
    m_dc.SelectFont(F35);
    if (m_diagram.name) {
        m_dc.SelectFont(F35B);
        m_dc.DrawText({left, top + 40, right, top}, TranslateString(*m_diagram.name), SingleLine | Qt::AlignLeft);
        m_dc.SelectFont(F35);
    }
    m_dc.SelectBlackPen();
    m_dc.Outline({left, top, right, m_bottom});
    m_dc.SelectGreyPen();
    m_dc.DrawText({left, top, right - 5, m_bottom + 5}, TranslateString(m_diagram.xAxis),
                  Qt::TextSingleLine | Qt::AlignRight | Qt::AlignBottom);

    int point = 0;
    // In frame mode a tick is labelled with its point's name, or with both names of a pair joined
    // by a slash. Otherwise ticks show even percentages, so 5 ticks read 0, 25, 50, 75, 100.
    for (int tick = 0; tick < m_ticks; ++tick) {
        // A single tick has no spacing: it stands at the left edge.
        const int x = m_ticks > 1 ? left + tick * m_diagram.width / (m_ticks - 1) : left;
        m_dc.Line(x, m_bottom, x, m_bottom - 15);
        QString label;
        if (m_frame) {
            label = PointName(point);
            if (IsFirstOfPair(point + 1)) {
                label += u'/' + PointName(point + 1);
                ++point;
            }
            ++point;
        } else {
            label = QString::number(m_ticks > 1 ? tick * 100 / (m_ticks - 1) : 0);
        }
        m_dc.DrawText({x - 100, m_bottom - 10, x + 100, m_bottom - 60}, label, SingleLine | Qt::AlignHCenter);
    }

    m_dc.DrawText({left + 5, top - 5, right, m_bottom}, TranslateString(m_diagram.yAxis),
                  Qt::TextSingleLine | Qt::AlignLeft | Qt::AlignTop);
    for (int r = 0; r <= 10; ++r) {
        const int y = m_bottom - r * (m_bottom - top) / 10;
        m_dc.Line(left - 15, y, right, y);
        m_dc.DrawText({left - 110, y + 25, left - 10, y - 25}, QString::number(r * 10), SingleLine | Qt::AlignRight);
    }
    m_dc.SelectBlackPen();
    m_x = left;
}

void CReportDiagram::StartHeader()
{
    m_previous.clear();
    m_previousX = 0;
}

void CReportDiagram::HeaderCell(int column, const QString &text)
{
    if (column < 1)
        return;
    // The legend sits in the diagram's right quarter, one 4 mm line per column, stacking upwards
    // from the diagram's top edge.
    const int legend = m_diagram.left + 3 * m_diagram.width / 4;
    const int base = 40 * column - m_diagram.top;
    m_dc.DrawText({legend + 50, base + 10, m_diagram.left + m_diagram.width, base - 30}, text,
                  SingleLine | Qt::AlignLeft);
    // Shape column - 1 matches the markers Value draws for this series.
    Marker(column - 1, legend + 25, base - 10);
}

void CReportDiagram::EndHeader(int lastColumn)
{
    const int legend = m_diagram.left + 3 * m_diagram.width / 4;
    m_dc.Outline({legend, 40 * lastColumn - m_diagram.top + 10, m_diagram.left + m_diagram.width, -m_diagram.top + 10});
}

void CReportDiagram::RowPosition(int row, const QString &firstCellText)
{
    // The second row of a pair shares the first row's tick, so x stays put.
    if (IsSecondOfPair(row))
        return;
    double u = 0;
    if (m_frame) {
        const int spacing = m_ticks - 1;
        u = spacing > 0 ? 100.0 / spacing * (row - 1 - SecondsBefore(row)) : 0;
    } else {
        u = static_cast<double>(ReadLeadingNumber(firstCellText));
    }
    // A position outside 0 to 100 leaves x unchanged, so the row's values are drawn at the
    // previous x.
    if (u < 0 || u > 100)
        return;
    m_previousX = m_x;
    m_x = X(u);
    m_dc.SelectGreyPen();
    m_dc.Line(m_x, -m_diagram.top, m_x, m_bottom);
    m_dc.SelectBlackPen();
}

void CReportDiagram::Value(int column, int row, int value)
{
    // Column 0 and values outside 0 to 100 are not plotted.
    if (column < 1 || value < 0 || value > 100)
        return;
    const int y = Y(value);
    // After a pair, lines from both of the pair's values join the next point.
    if (FollowsPair(row))
        m_dc.Line(m_previousX, Y(m_pair[column]), m_x, y);
    m_dc.Line(m_previousX, Y(m_previous[column]), m_x, y);
    Marker(column - 1, m_x, y);
    // A first row keeps its value as the pair's start; the second moves that into previous and
    // keeps its own.
    if (IsFirstOfPair(row)) {
        m_pair[column] = value;
    } else if (IsSecondOfPair(row)) {
        m_previous[column] = m_pair[column];
        m_pair[column] = value;
    } else {
        m_previous[column] = value;
    }
}

void CReportDiagram::Marker(int shape, int x, int y)
{
    // 14 units across, centred on the point.
    constexpr int h = 7;
    const auto cross = [&] {
        m_dc.Line(x - h, y - h, x + h, y + h);
        m_dc.Line(x - h, y + h, x + h, y - h);
    };
    // 0 is a diamond, 2 a square, 3 an upward and 4 a downward triangle, and 5 a cross with a
    // vertical bar. Any other shape, 1 included, is a plain cross.
    switch (shape) {
    case 0:
        m_dc.Line(x, y + h, x + h, y);
        m_dc.Line(x + h, y, x, y - h);
        m_dc.Line(x, y - h, x - h, y);
        m_dc.Line(x - h, y, x, y + h);
        break;
    case 2:
        m_dc.Outline({x - h, y + h, x + h, y - h});
        break;
    case 3:
        m_dc.Line(x, y + h, x + h, y - h);
        m_dc.Line(x + h, y - h, x - h, y - h);
        m_dc.Line(x - h, y - h, x, y + h);
        break;
    case 4:
        m_dc.Line(x, y - h, x + h, y + h);
        m_dc.Line(x + h, y + h, x - h, y + h);
        m_dc.Line(x - h, y + h, x, y - h);
        break;
    case 5:
        cross();
        m_dc.Line(x, y + h, x, y - h);
        break;
    default:
        cross();
        break;
    }
}
