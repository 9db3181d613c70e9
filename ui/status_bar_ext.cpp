/*
 * Keeps the status bar's panes as labels in a vector, each with the id it was made for, so a
 * pane's index in the vector is its index in the bar. SetIndicators builds the panes; the other
 * methods look one up by index or id and refuse indexes outside the vector. The bar answers
 * tooltip events itself with the message pane's text.
 */
#include "ui/status_bar_ext.h"

#include "res/string_table.h"

#include <QFontMetrics>
#include <QHelpEvent>
#include <QLabel>
#include <QToolTip>

CStatusBarExt::CStatusBarExt(QWidget *parent, platform::WindowHandle parentWindow)
    : QStatusBar(parent)
    , platform::MessageWindow(parentWindow)
{
}

CStatusBarExt::~CStatusBarExt() = default;

bool CStatusBarExt::SetIndicators(const std::vector<unsigned> &ids)
{
    // Old panes leave the bar and are deleted before the vector is cleared, so indexes start again
    // at 0.
    for (const tPane &pane : m_panes) {
        removeWidget(pane.label);
        delete pane.label;
    }
    m_panes.clear();
    for (unsigned id : ids) {
        auto *label = new QLabel(this);
        label->setObjectName(QString::number(id));
        label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        label->setTextFormat(Qt::PlainText);
        // Indicators show their state through the controls over them, not through this text.
        const QString sizing = id ? res::stringText(id) : QString();
        if (!sizing.isEmpty())
            label->setMinimumWidth(label->fontMetrics().horizontalAdvance(sizing) + 2 * label->frameWidth() + 4);
        addWidget(label);
        m_panes.push_back({id, label});
    }
    return true;
}

int CStatusBarExt::CommandToIndex(unsigned id) const
{
    // A linear search; with duplicate ids the first pane wins.
    for (std::size_t index = 0; index < m_panes.size(); ++index)
        if (m_panes[index].id == id)
            return static_cast<int>(index);
    return -1;
}

unsigned CStatusBarExt::GetItemID(int index) const
{
    return index >= 0 && index < GetCount() ? m_panes[static_cast<std::size_t>(index)].id : 0;
}

QRect CStatusBarExt::GetItemRect(int index) const
{
    const QWidget *pane = Pane(index);
    // A hidden pane has no useful geometry, so it gives an empty rectangle, as a missing one does.
    return pane && pane->isVisible() ? pane->geometry() : QRect();
}

QWidget *CStatusBarExt::Pane(int index) const
{
    return index >= 0 && index < GetCount() ? m_panes[static_cast<std::size_t>(index)].label : nullptr;
}

void CStatusBarExt::SetPaneStretch(int index)
{
    QWidget *pane = Pane(index);
    if (!pane)
        return;
    // A widget's stretch is given when it is added: add it again in its place.
    removeWidget(pane);
    // Inserting at the same index keeps the pane order that the vector's indexes rely on; show is
    // needed because removeWidget hides the widget.
    insertWidget(index, pane, 1);
    pane->show();
}

bool CStatusBarExt::SetPaneText(int index, const QString &text)
{
    if (index < 0 || index >= GetCount())
        return false;
    m_panes[static_cast<std::size_t>(index)].label->setText(text);
    return true;
}

QString CStatusBarExt::GetPaneText(int index) const
{
    return index >= 0 && index < GetCount() ? m_panes[static_cast<std::size_t>(index)].label->text() : QString();
}

bool CStatusBarExt::OnToolTipNeedText(QString &text) const
{
    // With fewer than six panes the text is empty. Example: a text of three blanks gives false,
    // and event then hides any shown tip.
    text = GetPaneText(kMessagePane);
    return !text.trimmed().isEmpty();
}

bool CStatusBarExt::event(QEvent *event)
{
    if (event->type() == QEvent::ToolTip) {
        auto *help = static_cast<QHelpEvent *>(event);
        QString text;
        if (OnToolTipNeedText(text))
            QToolTip::showText(help->globalPos(), text, this);
        else
            QToolTip::hideText();
        // The event is taken in both cases, so the base class adds no tooltip of its own.
        return true;
    }
    return QStatusBar::event(event);
}
