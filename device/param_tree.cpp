#include "device/param_tree.h"

#include <algorithm>
#include <cstdint>

void CParamTreeBuilder::Add(const CParamTree &element)
{
    m_elements.push_back(element);
}

CParamTreeArray CParamTreeBuilder::Take()
{
    // The sorts compare plain integers: a large image's tree has tens of thousands of elements.
    struct Key {
        std::uint64_t numberLevel;
        std::uint64_t indexOrder;
        std::uint64_t number() const { return numberLevel >> 32; }
        std::uint64_t index() const { return indexOrder >> 32; }
        std::uint64_t order() const { return indexOrder & 0xFFFFFFFFu; }
    };
    const auto ordered = [](std::int32_t value) {
        return static_cast<std::uint64_t>(static_cast<std::uint32_t>(value) ^ 0x80000000u);
    };
    std::vector<Key> keys;
    keys.reserve(m_elements.size());
    for (std::size_t i = 0; i < m_elements.size(); ++i) {
        const CParamTree &e = m_elements[i];
        keys.push_back({ordered(e.nParNr) << 32 | e.cLevel, ordered(e.nParIdx) << 32 | i});
    }

    // The first of equal elements stays, then the numbers come in order with the order of
    // adding kept among equal ones.
    std::sort(keys.begin(), keys.end(), [](const Key &a, const Key &b) {
        return a.numberLevel != b.numberLevel ? a.numberLevel < b.numberLevel : a.indexOrder < b.indexOrder;
    });
    keys.erase(std::unique(keys.begin(), keys.end(),
                           [](const Key &a, const Key &b) {
                               return a.numberLevel == b.numberLevel && a.index() == b.index();
                           }),
               keys.end());
    std::sort(keys.begin(), keys.end(), [](const Key &a, const Key &b) {
        return a.number() != b.number() ? a.number() < b.number() : a.order() < b.order();
    });
    CParamTreeArray tree;
    tree.reserve(keys.size());
    for (const Key &key : keys)
        tree.push_back(m_elements[key.order()]);
    m_elements.clear();
    return tree;
}
