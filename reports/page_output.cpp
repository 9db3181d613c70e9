/*
 * Gives the report printer two page sinks. CDeviceOutput draws each page with one painter on a
 * printer or PDF device, beginning it on the first NextPage and calling newPage after that.
 * CPictureOutput records each page into its own QPicture with the paper size it was drawn for.
 * Callers call NextPage before drawing each page and Finish at the end.
 */
#include "reports/page_output.h"

#include <QPageLayout>
#include <QPagedPaintDevice>

CDeviceOutput::CDeviceOutput(QPagedPaintDevice &device)
    : m_device(device)
{
}

QSizeF CDeviceOutput::Paper(bool landscape) const
{
    // A copy of the layout is turned, so asking for the size does not change the device's
    // orientation.
    QPageLayout layout = m_device.pageLayout();
    layout.setOrientation(landscape ? QPageLayout::Landscape : QPageLayout::Portrait);
    return layout.fullRect(QPageLayout::Millimeter).size();
}

QPainter *CDeviceOutput::NextPage(bool landscape)
{
    // The orientation is set before begin or newPage, so the page that starts takes it.
    m_device.setPageOrientation(landscape ? QPageLayout::Landscape : QPageLayout::Portrait);
    if (!m_painter.isActive())
        return m_painter.begin(&m_device) ? &m_painter : nullptr;
    return m_device.newPage() ? &m_painter : nullptr;
}

void CDeviceOutput::Finish()
{
    if (m_painter.isActive())
        m_painter.end();
}

CPictureOutput::CPictureOutput(QSizeF portraitPaper)
    : m_portrait(portraitPaper)
{
}

CPictureOutput::~CPictureOutput()
{
    Finish();
}

QSizeF CPictureOutput::Paper(bool landscape) const
{
    // Landscape is the portrait size turned: 210 by 297 gives 297 by 210.
    return landscape ? m_portrait.transposed() : m_portrait;
}

QPainter *CPictureOutput::NextPage(bool landscape)
{
    // The previous picture's painter is ended before push_back, which may move the stored
    // pictures.
    Finish();
    m_pages.push_back(Page{QPicture(), Paper(landscape)});
    return m_painter.begin(&m_pages.back().picture) ? &m_painter : nullptr;
}

void CPictureOutput::Finish()
{
    if (m_painter.isActive())
        m_painter.end();
}
