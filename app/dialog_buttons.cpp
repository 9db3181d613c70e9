/*
 * Builds the shared end button, whose click ends the dialog with the button's own id as the
 * result.
 */
#include "app/dialog_buttons.h"

#include "ui/butt.h"
#include "ui/child_dialog.h"

#include <QGridLayout>
#include <QHBoxLayout>

CButt *AddEndButton(CChildDialog &dialog, QGridLayout &grid, int row, int columns, int id, const QString &text)
{
    auto *button = new CButt(&dialog, dialog.handle(), id, text);
    button->setDefault(true);
    // The dialog is captured by reference; it owns the button, so it outlives the connection.
    QObject::connect(button, &QPushButton::clicked, &dialog, [&dialog, id] { dialog.done(id); });
    auto *line = new QHBoxLayout;
    line->addStretch();
    line->addWidget(button);
    grid.addLayout(line, row, 0, 1, columns);
    return button;
}
