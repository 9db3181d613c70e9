/*
 * Places a label over a status bar pane. It finds the pane widget by its object name and lays the
 * label out inside it, then keeps the string id of its tooltip so that a language change can
 * translate the tip again.
 */
#include "ui/status_static.h"

#include "foundation/translation.h"
#include "foundation/window_messages.h"

#include <QHBoxLayout>
#include <QStatusBar>

namespace {

QWidget *paneOf(QStatusBar *bar, int paneId)
{
    // Only direct children of the bar are searched, matched by the pane id as object name, the
    // name CStatusBarExt gives its pane labels.
    return bar->findChild<QWidget *>(QString::number(paneId), Qt::FindDirectChildrenOnly);
}

} // namespace

CStatusStatic::CStatusStatic(QStatusBar *bar, platform::WindowHandle barWindow, int paneId)
    : platform::MessageWindow(barWindow, paneId)
{
    setObjectName(QString::number(paneId));
    setFont(bar->font());
    QWidget *pane = paneOf(bar, paneId);
    if (pane && !pane->isHidden()) {
        if (auto *label = qobject_cast<QLabel *>(pane))
            label->clear();
        setParent(pane);
        auto *layout = new QHBoxLayout(pane);
        // No margins, so the label fills the whole pane.
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(this);
    } else {
        setParent(bar);
        // One pixel past the bar's right edge: the label exists but lies outside the visible area.
        setGeometry(bar->width() + 1, 0, 1, bar->height());
    }
    show();
}

CStatusStatic::~CStatusStatic() = default;

void CStatusStatic::SetTipText(unsigned resourceId)
{
    m_nTipId = resourceId;
    setToolTip(TranslateText(resourceId));
}

platform::LResult CStatusStatic::OnLanguage(platform::WParam, platform::LParam)
{
    // Uses the id stored by SetTipText; the label's text is left as it is.
    setToolTip(TranslateText(m_nTipId));
    return 0;
}

platform::LResult CStatusStatic::windowProc(platform::Message &message)
{
    if (message.id == WM_LANGUAGE)
        return OnLanguage(message.wParam, message.lParam);
    return platform::MessageWindow::windowProc(message);
}
