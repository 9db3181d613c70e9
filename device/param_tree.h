#pragma once

#include "device/param_records.h"

#include <vector>

// A device's parameter tree as the pages get it: sorted by number (equal numbers in the order
// they were added), no two elements with the same number, level and index.
using CParamTreeArray = std::vector<CParamTree>;

// Builds a tree from elements added in any order, in n log n for n elements.
class CParamTreeBuilder {
public:
    void Add(const CParamTree &element);
    // The tree: of equal elements (number, level, index) the first added. The builder is
    // empty afterwards.
    CParamTreeArray Take();

private:
    CParamTreeArray m_elements;
};
