#pragma once

#include <QString>

// Run-time translation of the program's texts through the language table. Until a language
// table is loaded every text stays English.

// The translation of a string-table text; the English text when the table has no entry or
// an empty one.
QString TranslateText(unsigned id);

// The translation of an untranslated text; without an entry (or with an empty one) the text
// without its trailing white space. An empty text comes back unchanged.
QString TranslateString(const QString &text);

// The translation of a text that is itself a key of the language table, compared whole and
// exactly; false when there is no such key or its translation is empty. Controls and dialogs
// that translate their own captions use it.
bool FindTranslation(const QString &key, QString &translation);
