/*
 * Keeps a set of disabled tab indexes beside a QTabBar, along with the last enabled active tab. A
 * mouse press on a tab, a key press or a wheel turn emits selectionChanging before the base class
 * changes the tab, so the owner can record where the user came from and whether it was a click.
 * SettleActiveTab reads that record to move the selection off a disabled tab. tabInserted and
 * tabRemoved shift both the set and m_lastActive so they go on naming the same tabs. Painting
 * leaves the tab frame to the style and draws the caption itself.
 */
#include "ui/tab_ctrl_disable.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QStyleOptionTab>
#include <QStylePainter>
#include <QWheelEvent>

#include <utility>

CTabCtrlDisable::CTabCtrlDisable(QWidget *parent)
    : QTabBar(parent)
{
    m_boldFont = font();
    // Kept apart so that tabSizeHint and paintEvent can measure and draw the active caption in
    // bold.
    m_boldFont.setWeight(QFont::Bold);
    setDrawBase(true);
}

CTabCtrlDisable::~CTabCtrlDisable() = default;

void CTabCtrlDisable::DisableTab(int tab)
{
    m_disabled.insert(tab);
    // Repaints at once so the tab turns grey, or back, without waiting for another change.
    update();
}

void CTabCtrlDisable::EnableTab(int tab)
{
    m_disabled.remove(tab);
    update();
}

bool CTabCtrlDisable::IsTabDisabled(int tab) const
{
    return m_disabled.contains(tab);
}

int CTabCtrlDisable::NextEnabledTab(int start, bool forward) const
{
    const int n = count();
    // Every tab once, also from a start that is no tab (any more).
    for (int step = 1; step <= n; ++step) {
        // The double modulo keeps negative sums in range: start 0, backward, 4 tabs gives (-1 % 4
        // + 4) % 4 = 3. With no tabs the loop does not run and start comes back.
        const int i = ((start + (forward ? step : -step)) % n + n) % n;
        if (!IsTabDisabled(i))
            return i;
    }
    return start;
}

void CTabCtrlDisable::tabInserted(int index)
{
    // A disabled tab stays disabled, whatever comes and goes before it.
    QSet<int> shifted;
    for (const int tab : std::as_const(m_disabled))
        shifted.insert(tab >= index ? tab + 1 : tab);
    m_disabled = shifted;
    if (m_lastActive >= index)
        ++m_lastActive;
    QTabBar::tabInserted(index);
}

void CTabCtrlDisable::tabRemoved(int index)
{
    QSet<int> shifted;
    for (const int tab : std::as_const(m_disabled))
        if (tab != index)
            shifted.insert(tab > index ? tab - 1 : tab);
    m_disabled = shifted;
    if (m_lastActive == index)
        m_lastActive = -1;
    else if (m_lastActive > index)
        --m_lastActive;
    QTabBar::tabRemoved(index);
}

void CTabCtrlDisable::SettleActiveTab()
{
    const int active = currentIndex();
    if (active < 0)
        return;
    int last = m_lastActive < 0 ? 0 : m_lastActive;
    if (IsTabDisabled(active) && !IsTabDisabled(last)) {
        // A keyboard move goes on in its own direction, except from the first tab, whence the
        // search runs backward and wraps round to the last; a click goes back to where it came
        // from.
        if (!m_click)
            last = NextEnabledTab(last, last < active && last != 0);
        m_click = false;
        m_lastActive = last;
        setCurrentIndex(last);
    } else if (IsTabDisabled(active) && IsTabDisabled(last) && active != 0) {
        // Tab 0 is taken even when it is disabled; when the active tab already is 0, nothing
        // moves.
        m_lastActive = 0;
        setCurrentIndex(0);
    } else if (!IsTabDisabled(active)) {
        m_lastActive = active;
    }
}

QSize CTabCtrlDisable::tabSizeHint(int index) const
{
    // Room for the caption in bold, which the active tab uses.
    QSize size = QTabBar::tabSizeHint(index);
    const int extra = QFontMetrics(m_boldFont).horizontalAdvance(tabText(index))
                      - fontMetrics().horizontalAdvance(tabText(index));
    // Only a positive difference widens the tab, since the base hint already fits the normal
    // caption.
    if (extra > 0)
        size.rwidth() += extra;
    return size;
}

void CTabCtrlDisable::paintEvent(QPaintEvent *)
{
    QStylePainter painter(this);
    for (int i = 0; i < count(); ++i) {
        QStyleOptionTab option;
        initStyleOption(&option, i);
        const QString text = option.text;
        // Text and icon are cleared so the style draws only the frame; the caption follows in this
        // class's font and colour, and icons are not drawn at all.
        option.text.clear();
        option.icon = QIcon();
        painter.drawControl(QStyle::CE_TabBarTab, option);

        const bool disabled = IsTabDisabled(i);
        painter.setFont(i == currentIndex() ? m_boldFont : font());
        painter.setPen(palette().color(disabled ? QPalette::Disabled : QPalette::Active, QPalette::ButtonText));
        painter.drawText(option.rect, Qt::AlignCenter | Qt::TextSingleLine, text);
    }
}

void CTabCtrlDisable::mousePressEvent(QMouseEvent *event)
{
    // Only a left press on a tab counts as a click; presses on empty bar space emit nothing.
    if (event->button() == Qt::LeftButton && tabAt(event->position().toPoint()) >= 0)
        emit selectionChanging(true);
    QTabBar::mousePressEvent(event);
}

void CTabCtrlDisable::keyPressEvent(QKeyEvent *event)
{
    // Emitted for every key, including keys that do not change the tab.
    emit selectionChanging(false);
    QTabBar::keyPressEvent(event);
}

void CTabCtrlDisable::wheelEvent(QWheelEvent *event)
{
    emit selectionChanging(false);
    QTabBar::wheelEvent(event);
}
