#pragma once

#include <QString>

class QWidget;

// What the view hands to the print view: which page (0..6, the tabs of the page host) or the
// report (99), with the texts of the page head. The print view finds the page's data through
// the frame's page host.
struct tPrintRequest {
    static constexpr int Report = 99;

    int pageIndex = 0;
    QString pageTitle;  // the page's caption, or "Unload file preview" for the report
    QString printTitle; // device name and burner ID online, the data file's name offline
    QString printLogo;  // the frame's print logo
    QString reportTemplate;
    QString reportDescription;
    QString startDir;   // the current folder at the call, restored after printing
    // The page whose sheet is printed when it is not the page host's own (the program-module
    // page run as a dialog of its own); null for the page host's page of pageIndex.
    QWidget *page = nullptr;
    // Set to 0 when the print view goes away (the preview is closed).
    int *ownerFlag = nullptr;
};

// The printing of the layer above the frame; the program gives it to the frame.
class IPrintService {
public:
    virtual ~IPrintService() = default;
    // Prints at once.
    virtual void Print(const tPrintRequest &request) = 0;
    // Shows the print preview in place of the main window; a preview still open is replaced.
    virtual void Preview(const tPrintRequest &request) = 0;
};
