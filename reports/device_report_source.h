#pragma once

#include "reports/param_value_fetch.h"
#include "reports/report_source.h"

#include <chrono>

class CMainFrame;

// A report's view of the device the main frame holds now: its descriptors and coupling points,
// its values read ahead of the pages (a value not read ahead with a short wait), formatted as the information page shows them.
// Without a device it describes nothing and gives no value.
class CDeviceReportSource : public IReportSource {
public:
    explicit CDeviceReportSource(CMainFrame &frame, std::chrono::milliseconds wait = CParamValueFetch::DefaultWait);

    bool GetParamInfo(int number, int index, CParamInfo &info) override;
    CParamData FetchParamValue(int number, int index) override;
    void FetchAhead(const std::vector<std::pair<int, int>> &values) override;
    QString GetParamValueText(int number, int index, const CStringB &raw) override;
    int GetParamValueInt(int number, int index, const CStringB &raw) override;
    QString GetParamText(int number, int index) override;
    int GetCouplCntPointsForFuel(int fuel) override;
    QString GetCouplPointNameForFuel(int point, int fuel) override;
    int Family() override;

private:
    CMainFrame &m_frame;
    CParamValueFetch m_fetch;
};
