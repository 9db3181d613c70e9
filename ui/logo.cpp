/*
 * Places a picture label at the right end of the main window, just below a visible menu bar, and
 * hides it whenever the button area of a visible, non-floating tool bar docked at the top overlaps
 * it. Moving the mouse over it with no button held sends the configured web address to the main
 * window as status text, leaving sends the idle text back, and a left press sends the logo-click
 * message to the main window. OpenLogoUrl accepts only http or https addresses that have a host,
 * and it logs every address it does not open.
 */
#include "ui/logo.h"

#include "foundation/configuration.h"
#include "foundation/log.h"
#include "foundation/translation.h"
#include "foundation/window_messages.h"
#include "ui/frame_objects.h"
#include "ui/main_window.h"

#include <QDesktopServices>
#include <QMainWindow>
#include <QMouseEvent>
#include <QPixmap>
#include <QToolBar>
#include <QUrl>

namespace {

// The status bar's idle text.
constexpr unsigned kIdleMessage = 57345;
// The gap the logo keeps to the right edge.
constexpr int kEdge = 2;

// The part of the main window that a tool bar docked at the top covers: from its left end to
// the end of its buttons (a tool bar may be laid out wider than its buttons).
QRect coveredBy(const QToolBar *bar)
{
    const QRect geometry = bar->geometry();
    const QRect used = bar->childrenRect();
    // A bar whose children rectangle is empty counts with its whole geometry.
    if (used.isEmpty())
        return geometry;
    // The children rectangle is in the bar's own coordinates, so right() + 1 is the width from the
    // bar's left edge. For example, children ending at x 119 with a right margin of 4 give a
    // 124-pixel-wide area that starts at the bar's position in the frame.
    return QRect(geometry.topLeft(), QSize(used.right() + 1 + bar->contentsMargins().right(), geometry.height()));
}

} // namespace

CLogo::CLogo(QWidget *parent, platform::WindowHandle parentWindow, int controlId)
    : QLabel(parent)
    , platform::MessageWindow(parentWindow, controlId)
{
    setObjectName(QString::number(controlId));
    setAlignment(Qt::AlignCenter);
    setMouseTracking(true);
    setCursor(Qt::PointingHandCursor);
    hide();
}

CLogo::~CLogo() = default;

bool CLogo::LoadBitmap(const QString &path)
{
    QPixmap picture;
    if (path.isEmpty() || !picture.load(path))
        return false;
    setPixmap(picture);
    resize(picture.size());
    return true;
}

QMainWindow *CLogo::GetDockBar() const
{
    return qobject_cast<QMainWindow *>(parentWidget());
}

void CLogo::RecalcPosition()
{
    QMainWindow *frame = GetDockBar();
    if (!frame)
        return;
    const QWidget *menu = frame->menuWidget();
    // With a menu whose bottom is 21, the logo's top is 22. Without a visible menu it sits at 0.
    const int top = menu && menu->isVisible() ? menu->geometry().bottom() + 1 : 0;
    // With a frame 800 pixels wide and a 120-pixel logo, x = 800 - 120 - 2 = 678.
    const QPoint place(frame->width() - width() - kEdge, top);
    if (pos() != place)
        move(place);
    // Keeps the logo drawn above the frame's other children, tool bars included.
    raise();

    QRect covered;
    for (const QToolBar *bar : frame->findChildren<QToolBar *>(Qt::FindDirectChildrenOnly)) {
        // toolBarArea takes a non-const pointer, hence the const_cast.
        if (bar->isVisible() && !bar->isFloating() && frame->toolBarArea(const_cast<QToolBar *>(bar)) == Qt::TopToolBarArea)
            covered |= coveredBy(bar);
    }
    // With no qualifying bar the covered rectangle stays empty, so the logo is shown.
    const bool free = !covered.intersects(geometry());
    // Shows or hides only when the state actually changes.
    if (free && isHidden())
        show();
    else if (!free && !isHidden())
        hide();
}

void CLogo::mouseMoveEvent(QMouseEvent *event)
{
    QLabel::mouseMoveEvent(event);
    // Nothing is sent while the left or right button is held.
    if (event->buttons() & (Qt::LeftButton | Qt::RightButton))
        return;
    const CConfiguration *configuration = FrameConfiguration();
    if (!configuration)
        return;
    const QString url = configuration->GetUrl();
    platform::sendMessage(MainWindowHandle(), WM_SETMESSAGESTRING, 0, 0, platform::Payload::borrowed(&url));
}

void CLogo::leaveEvent(QEvent *event)
{
    QLabel::leaveEvent(event);
    const QString idle = TranslateText(kIdleMessage);
    platform::sendMessage(MainWindowHandle(), WM_POPMESSAGESTRING, 0, 0, platform::Payload::borrowed(&idle));
}

void CLogo::mousePressEvent(QMouseEvent *event)
{
    QLabel::mousePressEvent(event);
    if (event->button() == Qt::LeftButton)
        platform::sendMessage(MainWindowHandle(), logoClickMessage());
}

bool OpenLogoUrl(const QString &url)
{
    // The tag that both log entries carry.
    static const QString source = QStringLiteral("CMainFrame::OnLogoClick");
    const QUrl address(url.trimmed(), QUrl::StrictMode);
    const QString scheme = address.scheme();
    if (!address.isValid() || address.host().isEmpty() || (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
        if (CLog *log = AppLog())
            log->WriteEntry(false, 0, 1, source, __LINE__, QStringLiteral("Logo link is no web address, not opened: '%1'").arg(url));
        return false;
    }
    if (QDesktopServices::openUrl(address))
        return true;
    if (CLog *log = AppLog())
        log->WriteEntry(false, 0, 1, source, __LINE__, QStringLiteral("Logo link could not be opened: '%1'").arg(url));
    return false;
}
