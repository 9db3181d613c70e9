#pragma once

#include <QComboBox>
#include <QIcon>
#include <QSet>

#include <map>

// A combo box that shows a 16 x 16 icon from an icon file in front of each item, the text
// 25 pixels from the item's left edge. The language page lists the languages with it.
class CComboBoxIcon : public QComboBox {
    Q_OBJECT

public:
    struct ITEMDATA {
        int flags = 0;
        // Null when the file could not be loaded.
        QIcon icon;
    };

    explicit CComboBoxIcon(QWidget *parent = nullptr, int controlId = 0);
    ~CComboBoxIcon() override;

    // Gives the item the icon of the file; a file that cannot be read gives it none.
    void SetItemIcon(int item, const QString &iconFile);
    // The item's record; null for an item that never got one.
    const ITEMDATA *ItemData(int item) const;

    // What a drawn item reports once: an item without a record, a combo without items.
    // Logged, never shown: no message box opens while the control paints.
    void ReportDrawProblem(int item);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    std::map<int, ITEMDATA> m_items;
    QSet<int> m_reported;
};
