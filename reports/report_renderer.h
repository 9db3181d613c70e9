#pragma once

#include "reports/print_dc.h"
#include "reports/report_template.h"

#include <QString>

#include <optional>

class CParamInfo;
class CPrintView;
class IPrintList;
class IReportSource;

// Draws one page of a report from its template page, between the view's logo and its page
// frame: the report description on the first page, then the page's parameter blocks and
// tables, top to bottom from y -450.
class CReportPageRenderer {
public:
    // Without a source the device describes nothing and gives no value.
    CReportPageRenderer(CPrintView &view, CPrintDC &dc, const PrintRect &rect, IReportSource *source,
                        bool showParamNumbers);

    // Draws the page's elements from the one at firstItem; an element that goes on where it
    // stopped on the page before (the view's continue row) starts at the top without its name.
    // Answers the element that goes on over the next page, the view's page counter then moved
    // on; nothing when the page is complete.
    std::optional<int> Render(const ReportPage &page, bool firstPage, int firstItem = 0);

private:
    void ParamBlock(const ReportParamBlock &block);
    // False when the table goes on over the next page.
    bool Table(const ReportTable &table, bool goesOn);
    bool ErrorHistory(IPrintList &list, bool large);
    bool Describes(int number, int index, CParamInfo &info) const;
    bool IndexRuleHolds(const CParamInfo &info, int requested) const;
    QString Label(const ReportParam &param) const;
    // The display text of a fetched value, "---" when none came; the value as a number too.
    QString ValueText(int number, int index, std::optional<int> *value);

    CPrintView &m_view;
    CPrintDC &m_dc;
    PrintRect m_rect;
    IReportSource *m_source;
    bool m_showParamNumbers;
    int m_y = -450;
};
