#pragma once

#include "reports/page_output.h"

#include <QDialog>

#include <vector>

class CPrintView;
class QWidget;

// The print preview: every page of a printout on its own paper, so portrait and landscape
// pages of one report show as they print, at a size the user zooms. Printing from it prints
// the view once more through the print dialog.
class CPrintPreview : public QDialog {
    Q_OBJECT

public:
    // Control ids (object names) of its buttons.
    static constexpr int IDC_PRINT = 1;
    static constexpr int IDC_ZOOM_IN = 2;
    static constexpr int IDC_ZOOM_OUT = 3;
    static constexpr int IDC_CLOSE = 4;

    explicit CPrintPreview(CPrintView &view, QWidget *parent = nullptr);

    // Renders the pages on the paper of the default printer; false when the printout failed
    // (the reason has been shown).
    bool Render();

    const std::vector<CPictureOutput::Page> &Pages() const { return m_pages; }
    // Screen pixels per millimetre of paper.
    double Zoom() const { return m_zoom; }
    void SetZoom(double zoom);

private:
    void ShowPages();

    CPrintView &m_view;
    std::vector<CPictureOutput::Page> m_pages;
    QWidget *m_pagesWidget = nullptr;
    double m_zoom = 2.0;
};
