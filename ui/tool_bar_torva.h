#pragma once

#include <QToolBar>

class QAction;

// The main toolbar: the tooltip of a command's button is the translated command text (the
// part after its first line break), so that it follows the language.
class CToolBarTorva : public QToolBar {
    Q_OBJECT

public:
    explicit CToolBarTorva(QWidget *parent = nullptr);
    ~CToolBarTorva() override;

    // The command a toolbar action stands for (the string id of its text).
    static void SetCommandId(QAction *action, unsigned commandId);
    static unsigned CommandId(const QAction *action);
    // The tooltip of a command text: what follows its first line break, or the whole text
    // without one; empty keeps the action's own tooltip.
    static QString ToolTipOf(const QString &commandText);
    // The tooltip of a button's action as it would be shown now.
    QString ToolTipFor(const QAction *action) const;

protected:
    void actionEvent(QActionEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
};
