#pragma once

#include "device/param_records.h"

#include <vector>

// A device's parameter tree as the pages get it: sorted by number (equal numbers in the order
// they were added), no two elements with the same number, level and index.
using CParamTreeArray = std::vector<CParamTree>;

// Inserts a copy of the element before the first element with a greater number, unless an
// equal element (number, level, index) is there already.
void AddParamTreeElem(CParamTreeArray &list, const CParamTree &element);
