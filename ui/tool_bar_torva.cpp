/*
 * Gives tool bar actions a command id, kept as a dynamic property, and shows the translated
 * command text of that id as each button's tooltip. Every button added for an action gets this bar
 * as its event filter, which answers tooltip events through ToolTipFor in place of the button's
 * own tip.
 */
#include "ui/tool_bar_torva.h"

#include "foundation/translation.h"

#include <QAction>
#include <QActionEvent>
#include <QHelpEvent>
#include <QToolButton>
#include <QToolTip>

namespace {

constexpr char kCommandIdProperty[] = "commandId";

} // namespace

CToolBarTorva::CToolBarTorva(QWidget *parent)
    : QToolBar(parent)
{
}

CToolBarTorva::~CToolBarTorva() = default;

void CToolBarTorva::SetCommandId(QAction *action, unsigned commandId)
{
    action->setProperty(kCommandIdProperty, commandId);
}

unsigned CToolBarTorva::CommandId(const QAction *action)
{
    return action ? action->property(kCommandIdProperty).toUInt() : 0;
}

QString CToolBarTorva::ToolTipOf(const QString &commandText)
{
    const qsizetype lineBreak = commandText.indexOf(u'\n');
    // Example: Open, a line break, then Opens a file gives Opens a file; a text without a line
    // break is the tip whole.
    return lineBreak < 0 ? commandText : commandText.mid(lineBreak + 1);
}

QString CToolBarTorva::ToolTipFor(const QAction *action) const
{
    const unsigned id = CommandId(action);
    const QString tip = id != 0 ? ToolTipOf(TranslateText(id)) : QString();
    // The action's own tooltip is used when there is no id or the translated text gives an empty
    // tip.
    return tip.isEmpty() && action ? action->toolTip() : tip;
}

void CToolBarTorva::actionEvent(QActionEvent *event)
{
    // The base class creates the button first, so widgetForAction can find it; an action without a
    // widget gives null and is skipped.
    QToolBar::actionEvent(event);
    if (event->type() == QEvent::ActionAdded) {
        if (QWidget *button = widgetForAction(event->action()))
            button->installEventFilter(this);
    }
}

bool CToolBarTorva::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::ToolTip) {
        // Only tool buttons with a default action are handled here; anything else goes to the base
        // filter.
        if (auto *button = qobject_cast<QToolButton *>(watched); button && button->defaultAction()) {
            QToolTip::showText(static_cast<QHelpEvent *>(event)->globalPos(), ToolTipFor(button->defaultAction()), button);
            // Returning true keeps the button from showing its own tooltip.
            return true;
        }
    }
    return QToolBar::eventFilter(watched, event);
}
