#pragma once

#include <QPainter>
#include <QPicture>
#include <QSizeF>

#include <vector>

class QPagedPaintDevice;

// Where printed pages go, one after another, each on paper turned its own way.
class IPageOutput {
public:
    virtual ~IPageOutput() = default;
    // The paper's size in millimetres when turned this way.
    virtual QSizeF Paper(bool landscape) const = 0;
    // Starts the next page; the painter to draw it with, its origin at the top-left corner of
    // the paper. Null when the output refuses the page.
    virtual QPainter *NextPage(bool landscape) = 0;
    virtual void Finish() = 0;
};

// A printer or a PDF writer.
class CDeviceOutput : public IPageOutput {
public:
    explicit CDeviceOutput(QPagedPaintDevice &device);
    QSizeF Paper(bool landscape) const override;
    QPainter *NextPage(bool landscape) override;
    void Finish() override;

private:
    QPagedPaintDevice &m_device;
    QPainter m_painter;
};

// Pictures of the pages, for the print preview; they keep the drawing, so the preview can
// show them at any size without printing again.
class CPictureOutput : public IPageOutput {
public:
    struct Page {
        QPicture picture;
        QSizeF paper;
    };

    // The paper in portrait, in millimetres.
    explicit CPictureOutput(QSizeF portraitPaper);
    ~CPictureOutput() override;
    QSizeF Paper(bool landscape) const override;
    QPainter *NextPage(bool landscape) override;
    void Finish() override;

    // Valid once finished.
    std::vector<Page> &Pages() { return m_pages; }

private:
    QSizeF m_portrait;
    std::vector<Page> m_pages;
    QPainter m_painter;
};
