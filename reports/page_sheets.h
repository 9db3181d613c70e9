#pragma once

#include "reports/print_view.h"

#include <QString>

#include <vector>

class CTrend;
class IPrintList;

// The sheets of the pages whose content is lists. Each page hands its lists (and the current
// texts of the labels above them) to the sheet when the print view is set up; the sheet
// keeps nothing of the page beyond the job.

// One list after another (the information page: parameters, then the error history; the
// status page: states, inputs, outputs), each under its caption. A list that runs over goes
// on at the top of the next page without its caption; the next list starts on the same page
// when there is room for its caption and a few rows.
class CSectionsSheet : public IPageSheet {
public:
    struct Section {
        IPrintList *list = nullptr;
        QString caption;
        bool rightAlign = true;
        // A column left out of the printout (-1 for none).
        int hiddenColumn = -1;
    };

    explicit CSectionsSheet(std::vector<Section> sections);
    void Print(CPrintView &view, CPrintDC &dc, const PrintInfo &info) override;

private:
    std::vector<Section> m_sections;
};

// One list under a caption (the change-parameter page, the backup page).
class CListSheet : public IPageSheet {
public:
    CListSheet(IPrintList &list, QString caption);
    void Print(CPrintView &view, CPrintDC &dc, const PrintInfo &info) override;

private:
    IPrintList &m_list;
    QString m_caption;
};

// The program-module dialog's action history: its status line on the first page, then the
// actions in small type with the texts wrapped in tall rows.
class CProgramModuleSheet : public IPageSheet {
public:
    CProgramModuleSheet(IPrintList &actions, QString statusLabel, QString statusText);
    void Print(CPrintView &view, CPrintDC &dc, const PrintInfo &info) override;

private:
    IPrintList &m_actions;
    QString m_statusLabel;
    QString m_statusText;
};

// What the coupling page hands to its sheet: its point list, its curve chart and the texts of
// its current values. The mode has no field on the page and stays empty.
struct CouplingSheetData {
    IPrintList *points = nullptr;
    CTrend *chart = nullptr;
    QString mode;
    QString air;
    QString fuel;
    QString load;
    QString phase;
    QString vsd;
    QString state;
};

// One page: the coupling points, the current values under them (the VSD only when the unit
// has one) and the curve chart down to the bottom margin.
class CCouplingSheet : public IPageSheet {
public:
    explicit CCouplingSheet(CouplingSheetData data);
    void Print(CPrintView &view, CPrintDC &dc, const PrintInfo &info) override;

private:
    CouplingSheetData m_data;
};

// One page: the trend chart across the page, its value axes left out, as the curves' own
// colours tell them apart; the chart on screen is left as it was.
class CTrendingSheet : public IPageSheet {
public:
    explicit CTrendingSheet(CTrend &chart);
    void Print(CPrintView &view, CPrintDC &dc, const PrintInfo &info) override;

private:
    CTrend &m_chart;
};
