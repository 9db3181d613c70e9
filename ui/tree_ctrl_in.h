#pragma once

#include "device/param_data.h"
#include "ui/tree_item_data.h"

#include <QTreeWidget>

#include <compare>
#include <map>
#include <vector>

class CInsertListItem;
class CParamInfo;

// The device's parameters as a tree: the device name at the root, below it the parameter
// groups, parameters and elements of indexed parameters. Every item carries a record
// (tTreeItemData) with the parameter's number, index, flags, marks, value and limits. Writable
// parameters are drawn blue, chosen ones grey (in a tree that keeps a parameter from being
// chosen twice), items with children bold. Chosen parameters go to a page through
// CInsertListItem, one at once or collected and handed over one by one.
class CTreeCtrlIn : public QTreeWidget {
    Q_OBJECT

public:
    // Where an item sits: parameter number, index (-1 for a parameter with indexed elements),
    // level 1 to 4; the root is {0, 0, 0}. Any number and index, no two items alike.
    struct tItemKey {
        int number = 0;
        int index = 0;
        int level = 0;
        auto operator<=>(const tItemKey &) const = default;
    };

    explicit CTreeCtrlIn(QWidget *parent = nullptr, int controlId = 0);
    ~CTreeCtrlIn() override;

    // 1 (default): a chosen item is grey and is not handed over again; 0 (triggering dialog):
    // neither.
    void SetMarkKind(int kind) { m_nMarkKind = kind; }
    int MarkKind() const { return m_nMarkKind; }

    // Builds the tree from the current device object's parameter tree. With the filter, a Qen
    // or Qad device shows only 900, 960, 961, 962 and the parameters from 1000 up.
    void Fill(bool filter);
    // Deletes every item and record.
    bool DeleteAll();
    // Item texts in the current language.
    void RefreshTexts();

    // The item of the parameter, looked for at levels 4, 3, 2 and 1; null when none. The root
    // is never found.
    QTreeWidgetItem *FindItem(int number, int index) const;
    // The item of a text "number: ..." with an optional "[index]"; null without ":".
    QTreeWidgetItem *FindItemByText(const QString &text) const;
    static tTreeItemData *GetItemData(QTreeWidgetItem *item);
    static const tTreeItemData *GetItemData(const QTreeWidgetItem *item);
    QTreeWidgetItem *Root() const { return m_pRoot; }

    // Stores a value from the device in the record of its item; with full also type,
    // resolution, unit, access, limits and first value. Null when the parameter has no item.
    QTreeWidgetItem *GetParamValue(tTreeItemData **record, const CParamInfo *info, const CParamData *data, bool full);
    // Renews every record's limits from the device's descriptors.
    void RefreshParamInfo();

    // Marks the parameters at and below the item and hands them over (immediate) or collects
    // them; false when the target's limit refused one, which ends the walk.
    bool AddCheckedItems(CInsertListItem *target, QTreeWidgetItem *item, bool collect, bool checkLimit);
    // Hands the first collected parameter to the target; false when none is collected.
    bool FlushSelection(CInsertListItem *target);
    void ClearSelection();
    // Appends a parameter to the collection whatever its mark (a page reading its rows again).
    void Collect(int number, int index);
    int CollectedCount() const { return static_cast<int>(m_aCollected.size()); }

    // Mode 1 marks, 2 keeps a mark, any other clears it.
    void SetItemCheck(QTreeWidgetItem *item, int mode);
    // For every leaf at and below the item (null: the whole tree): keep its mark or clear it.
    void SetCheckRecursive(QTreeWidgetItem *item, bool keep);
    // The mark of the tree's kind.
    void SetMark(tTreeItemData *record, int value) const;
    int GetMark(const tTreeItemData *record) const;
    // The item shows the chosen image.
    static bool IsItemChecked(const QTreeWidgetItem *item);

    // The current device object's name; empty without one.
    static QString GetAutomatName();

    // How an item's text is drawn: its colour and whether it is bold.
    QColor TextColor(const QTreeWidgetItem *item) const;

private:
    static void SetChecked(QTreeWidgetItem *item, bool checked);
    QString ItemText(const tTreeItemData &record) const;
    void StoreLimits(tTreeItemData &record, const CParamInfo &info) const;

    int m_nMarkKind = 1;
    std::map<tItemKey, QTreeWidgetItem *> m_mapKeys;
    std::vector<CParamData> m_aCollected;
    QTreeWidgetItem *m_pRoot = nullptr;
};
