/*
 * Checks lookups before any language table is loaded: known ids fall back to built-in text,
 * unknown ids give an empty text, strings come back with trailing blanks trimmed, and
 * FindTranslation reports no match and leaves its output untouched.
 */
#include "foundation/translation.h"

#include "tests/common/qt_printers.h"

#include <gtest/gtest.h>

// Without a language table every text stays English.
TEST(TranslationTest, WithoutALanguageTableTextsStayEnglish)
{
    EXPECT_EQ(TranslateText(65049), QStringLiteral("OK"));
    EXPECT_EQ(TranslateText(1), QString());
    EXPECT_EQ(TranslateString(QStringLiteral("ST_WAIT  \t")), QStringLiteral("ST_WAIT"));
    EXPECT_EQ(TranslateString(QString()), QString());
    // Pre-filled so the check below shows that a failed lookup leaves its output alone.
    QString translation = QStringLiteral("unchanged");
    EXPECT_FALSE(FindTranslation(QStringLiteral("ST_WAIT"), translation));
    EXPECT_EQ(translation, QStringLiteral("unchanged"));
}
