#include "device/param_tree.h"

#include <algorithm>
#include <tuple>

void CParamTreeBuilder::Add(const CParamTree &element)
{
    m_elements.push_back(element);
}

CParamTreeArray CParamTreeBuilder::Take()
{
    struct Added {
        CParamTree element;
        std::size_t order;
        auto key() const { return std::tie(element.nParNr, element.cLevel, element.nParIdx); }
    };
    std::vector<Added> added;
    added.reserve(m_elements.size());
    for (const CParamTree &element : m_elements)
        added.push_back({element, added.size()});
    m_elements.clear();

    // The first of equal elements stays, then the numbers come in order with the order of
    // adding kept among equal ones.
    std::sort(added.begin(), added.end(), [](const Added &a, const Added &b) {
        return std::tuple_cat(a.key(), std::tie(a.order)) < std::tuple_cat(b.key(), std::tie(b.order));
    });
    added.erase(std::unique(added.begin(), added.end(), [](const Added &a, const Added &b) { return a.key() == b.key(); }),
                added.end());
    std::sort(added.begin(), added.end(), [](const Added &a, const Added &b) {
        return std::tie(a.element.nParNr, a.order) < std::tie(b.element.nParNr, b.order);
    });
    CParamTreeArray tree;
    tree.reserve(added.size());
    for (const Added &a : added)
        tree.push_back(a.element);
    return tree;
}
