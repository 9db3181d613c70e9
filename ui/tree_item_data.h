#pragma once

#include <QByteArray>

#include <cstdint>

// The record of one item of a parameter tree. The pages keep the tree item as the item data of
// their list rows and read the record back through it; the tree owns the records.
struct tTreeItemData {
    int nParNr = 0;
    int nParIdx = 0;
    // The item is one element of an indexed parameter: its text shows the index.
    std::uint8_t cIndexElement = 0;
    // 0 when the parameter can be changed at the current access level.
    std::uint8_t cReadOnly = 0;
    std::uint8_t cAccess = 0;
    // Set while the item is chosen, one field per mark kind of the tree.
    int nMark1 = 0;
    int nMark0 = 0;
    // The root and the groups cannot be handed to a list.
    int nSelectable = 0;
    int nNumeric = 0;
    int nType = 0;
    int nResolution = 0;
    // 0x80000000: no value.
    int nValue = 0;
    int nFirstValue = 0;
    QByteArray sRawValue;
    QByteArray sFirstRawValue;
    // INT_MIN and INT_MAX after a broken complement, so every value is out of range.
    int nMax = 0;
    int nMin = 0;
    int nNumericCopy = 0;
    int nUnit = 0;
    // The description table's marker of the number: 4 "B", 1 "D", 0 none.
    int nMarker = 0;
};
