#pragma once

class QTreeWidgetItem;
struct tTreeItemData;

// What a page that takes parameters from the parameter tree offers the tree: the change-
// parameter page, the trending page and the triggering dialog implement it.
class CInsertListItem {
public:
    virtual ~CInsertListItem() = default;

    // Adds the chosen parameter as a row now, keeping the tree item as the row's item data.
    virtual void InsertItem(QTreeWidgetItem *item, tTreeItemData *record) = 0;
    // Takes one collected parameter; the page asks for its value and calls the tree's
    // FlushSelection again once it has arrived.
    virtual void InsertItems(int number, int index) = 0;
    // Asked before each parameter of a hand-over with the limit check on; pending counts the
    // parameters collected so far. An answer r refuses the parameter when r is not 0 and
    // r + pending reaches 9; a full list tells the user and answers 9.
    virtual int GetCountItemsForLimit(int pending) = 0;
};
