#pragma once

#include <QTableWidget>
#include <QTest>

namespace params_testing {

// A click at the middle of a row's first cell, as the user selects rows; a Ctrl+click lets
// the key go afterwards, so that no later selection of the test runs with it held.
inline void clickRow(QTableWidget &list, int row, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    const QRect cell = list.visualRect(list.model()->index(row, 0));
    QTest::mouseClick(list.viewport(), Qt::LeftButton, modifiers, cell.center());
    if (modifiers & Qt::ControlModifier)
        QTest::keyRelease(&list, Qt::Key_Control, Qt::NoModifier);
}

} // namespace params_testing
