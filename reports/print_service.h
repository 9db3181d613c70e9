#pragma once

#include "app/print_service.h"

#include <functional>
#include <memory>

class CMainFrame;
class CPrintView;
class CDeviceReportSource;
class IPrintList;

// The printing the main frame's view asks for: a print view set up for the request, with the
// active page's sheet or the report of the device the frame holds, printed through the print
// dialog or shown in the print preview while the main window steps aside.
class CPrintService : public IPrintService {
public:
    // The frame, once it exists; printing asks for it at each request.
    explicit CPrintService(std::function<CMainFrame *()> frame);

    void Print(const tPrintRequest &request) override;
    void Preview(const tPrintRequest &request) override;

private:
    void SetUp(CMainFrame &frame, CPrintView &view, const tPrintRequest &request, CDeviceReportSource &source,
               std::unique_ptr<IPrintList> &errors) const;

    std::function<CMainFrame *()> m_frame;
};
