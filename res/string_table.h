#pragma once

#include <QString>

#include <span>

namespace res {

struct StringEntry {
    unsigned id;
    const char16_t *text;
};

// Every entry of the program's string table, sorted by id.
std::span<const StringEntry> stringTable();

// The English text of a string-table id; empty when the table has no such id.
QString stringText(unsigned id);

} // namespace res
