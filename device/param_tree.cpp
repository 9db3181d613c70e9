#include "device/param_tree.h"

void AddParamTreeElem(CParamTreeArray &list, const CParamTree &element)
{
    auto at = list.begin();
    for (; at != list.end() && at->nParNr <= element.nParNr; ++at) {
        if (at->nParNr == element.nParNr && at->cLevel == element.cLevel && at->nParIdx == element.nParIdx)
            return;
    }
    list.insert(at, element);
}
