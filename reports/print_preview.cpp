/*
 * A dialog that renders the print view's pages into recorded pictures and shows them one above
 * another in a scroll area. Render takes the default printer's paper (A4 when it reports none),
 * turned upright, and runs PrintPages into a CPictureOutput. ShowPages rebuilds one PageWidget per
 * page at the current zoom, and SetZoom clamps the zoom and calls it again. The Print button hands
 * the job to the view's FilePrint.
 */
#include "reports/print_preview.h"

#include "foundation/translation.h"
#include "reports/print_view.h"

#include <QHBoxLayout>
#include <QPaintEvent>
#include <QPainter>
#include <QPrinter>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// "Torva Print Preview", "Print".
constexpr unsigned PreviewTitleId = 215;
constexpr unsigned PrintTextId = 57607;

// Each click multiplies or divides the zoom by 1.25, within 0.5 to 12 widget pixels per
// millimetre.
constexpr double ZoomStep = 1.25;
constexpr double MinZoom = 0.5;
constexpr double MaxZoom = 12.0;

// One page of the preview: white paper with the page's drawing scaled onto it.
class PageWidget : public QWidget {
public:
    PageWidget(const CPictureOutput::Page &page, double zoom, QWidget *parent)
        : QWidget(parent)
        , m_page(page)
        , m_zoom(zoom)
    {
        // Paper is in millimetres, so A4 at zoom 2 is 420 × 594 pixels.
        setFixedSize((page.paper * zoom).toSize());
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::TextAntialiasing);
        painter.fillRect(rect(), Qt::white);
        // The picture was drawn at its own resolution.
        const double pictureDotsPerMm = m_page.picture.logicalDpiX() / 25.4;
        // Scaling by zoom over the picture's dots per millimetre maps picture dots onto widget
        // pixels; at 254 dpi and zoom 2 the factor is 0.2.
        painter.scale(m_zoom / pictureDotsPerMm, m_zoom / pictureDotsPerMm);
        painter.drawPicture(0, 0, m_page.picture);
    }

private:
    // This refers into m_pages, and ShowPages replaces every widget whenever m_pages changes.
    const CPictureOutput::Page &m_page;
    double m_zoom;
};

QPushButton *Button(QWidget *parent, int id, const QString &text)
{
    auto *button = new QPushButton(text, parent);
    button->setObjectName(QString::number(id));
    // With auto-default off, a focused button does not become the dialog's default for Enter.
    button->setAutoDefault(false);
    return button;
}

} // namespace

CPrintPreview::CPrintPreview(CPrintView &view, QWidget *parent)
    : QDialog(parent)
    , m_view(view)
{
    setWindowTitle(TranslateText(PreviewTitleId));
    auto *layout = new QVBoxLayout(this);
    auto *buttons = new QHBoxLayout;
    QPushButton *print = Button(this, IDC_PRINT, TranslateText(PrintTextId));
    QPushButton *zoomIn = Button(this, IDC_ZOOM_IN, TranslateString(QStringLiteral("Zoom In")));
    QPushButton *zoomOut = Button(this, IDC_ZOOM_OUT, TranslateString(QStringLiteral("Zoom Out")));
    QPushButton *close = Button(this, IDC_CLOSE, TranslateString(QStringLiteral("&Close")));
    for (QPushButton *button : {print, zoomIn, zoomOut, close})
        buttons->addWidget(button);
    buttons->addStretch();
    layout->addLayout(buttons);

    auto *scroll = new QScrollArea(this);
    scroll->setBackgroundRole(QPalette::Dark);
    scroll->setAlignment(Qt::AlignHCenter);
    m_pagesWidget = new QWidget;
    new QVBoxLayout(m_pagesWidget);
    scroll->setWidget(m_pagesWidget);
    scroll->setWidgetResizable(true);
    layout->addWidget(scroll);

    // Printing from the preview takes the view's own print path, with this dialog as parent.
    connect(print, &QPushButton::clicked, this, [this] { m_view.FilePrint(this); });
    connect(zoomIn, &QPushButton::clicked, this, [this] { SetZoom(m_zoom * ZoomStep); });
    connect(zoomOut, &QPushButton::clicked, this, [this] { SetZoom(m_zoom / ZoomStep); });
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
}

bool CPrintPreview::Render()
{
    // The preview shows the paper the printer would take.
    const QPrinter printer;
    QSizeF paper = printer.pageLayout().pageSize().size(QPageSize::Millimeter);
    if (paper.isEmpty())
        paper = QPageSize(QPageSize::A4).size(QPageSize::Millimeter);
    // Landscape paper is transposed, so the pages are always laid out portrait.
    CPictureOutput output(paper.width() <= paper.height() ? paper : paper.transposed());
    // When PrintPages fails, the pages shown before stay as they were.
    if (!m_view.PrintPages(output))
        return false;
    m_pages = std::move(output.Pages());
    ShowPages();
    return true;
}

void CPrintPreview::SetZoom(double zoom)
{
    m_zoom = std::clamp(zoom, MinZoom, MaxZoom);
    ShowPages();
}

void CPrintPreview::ShowPages()
{
    auto *layout = static_cast<QVBoxLayout *>(m_pagesWidget->layout());
    // Every old page widget is deleted before the new ones are added.
    while (QLayoutItem *item = layout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (const CPictureOutput::Page &page : m_pages)
        layout->addWidget(new PageWidget(page, m_zoom, m_pagesWidget), 0, Qt::AlignHCenter);
}
