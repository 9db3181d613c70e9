/*
 * Gives the current language's text for a string-table id or for an English text through the
 * translation tables. It falls back to the English text when no row is found or the row's
 * translation is empty.
 */
#include "foundation/translation.h"

#include "foundation/translation_tables.h"
#include "res/string_table.h"

namespace {

// A translation ends at its first zero character, as the texts of the workbook always did.
QString upToZero(const QString &text)
{
    const qsizetype zero = text.indexOf(QChar(u'\0'));
    return zero < 0 ? text : text.left(zero);
}

} // namespace

QString TranslateText(unsigned id)
{
    const QString english = res::stringText(id);
    // An id without text skips the lookup.
    if (english.isEmpty())
        return english;
    tTranslationRow row;
    if (FindLanguageRow(english, row) && !row.text.isEmpty())
        return upToZero(row.text);
    return english;
}

QString TranslateString(const QString &text)
{
    if (text.isEmpty())
        return text;
    tTranslationRow row;
    if (FindLanguageRow(text, row) && !row.text.isEmpty())
        return row.text;
    // Only the fallback is trimmed; a translation found is returned as stored and, unlike in
    // TranslateText, is not cut at a zero character.
    return TrimTrailingBlanks(text);
}

bool FindTranslation(const QString &key, QString &translation)
{
    tTranslationRow row;
    // Uses the exact row lookup, unlike the two translate functions, and leaves translation
    // unchanged on failure.
    if (!FindExactLanguageRow(key, row) || row.text.isEmpty())
        return false;
    translation = row.text;
    return true;
}
