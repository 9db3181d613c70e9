#pragma once

#include "reports/print_dc.h"
#include "reports/report_template.h"

#include <QString>

#include <map>

class IReportSource;

// The line diagram a report table feeds: each data row is one position on the x axis (from
// the row's first cell, or the coupling point's place in a frame table), each further column
// one series, the header row the legend. The box and its axes are drawn first; the series
// grow while the table's rows are drawn.
//
// On a curve of 5 points, points 2 and 3 share one x position; on one of 8 points, also
// points 5 and 6. Both points of such a pair are joined from the point before it and lead to
// the point after it.
class CReportDiagram {
public:
    // rowLimit is the table's: 1 + its rows, or 1 + the points of a frame table's curve;
    // points is the device's point count for the table's fuel.
    CReportDiagram(CPrintDC &dc, const ReportDiagram &diagram, int rowLimit, bool frame, int fuel, int points,
                   IReportSource *source);

    // Heading, box, axis captions, ticks with their labels and the grid.
    void Setup();
    void StartHeader();
    // A header cell k >= 1 becomes a legend entry with its series' marker.
    void HeaderCell(int column, const QString &text);
    void EndHeader(int lastColumn);
    // The first cell of data row r (1, 2, ...) places the row on the x axis.
    void RowPosition(int row, const QString &firstCellText);
    // A value 0..100 of column k >= 1 in data row r.
    void Value(int column, int row, int value);

private:
    int X(double u) const;
    int Y(double v) const;
    bool IsFirstOfPair(int row) const;
    bool IsSecondOfPair(int row) const;
    bool FollowsPair(int row) const;
    int SecondsBefore(int row) const;
    QString PointName(int point) const;
    void Marker(int shape, int x, int y);

    CPrintDC &m_dc;
    const ReportDiagram &m_diagram;
    bool m_frame;
    int m_fuel;
    int m_points;
    IReportSource *m_source;
    int m_ticks = 0;
    int m_bottom = 0;
    int m_x = 0;
    int m_previousX = 0;
    std::map<int, int> m_previous;
    std::map<int, int> m_pair;
};
