#pragma once

#include <QString>

#include <vector>

// One row of a translation table: the untranslated key and its text.
struct tTranslationRow {
    QString key;
    QString text;
};

using TranslationTable = std::vector<tTranslationRow>;
