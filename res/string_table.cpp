/*
 * Finds the text of a string-table id by binary search over the id-sorted table; an unknown id
 * yields empty.
 */
#include "res/string_table.h"

#include <algorithm>

namespace res {

QString stringText(unsigned id)
{
    const auto table = stringTable();
    const auto it = std::lower_bound(table.begin(), table.end(), id,
                                     [](const StringEntry &e, unsigned key) { return e.id < key; });
    if (it == table.end() || it->id != id)
        return {};
    return QString::fromUtf16(it->text);
}

} // namespace res
