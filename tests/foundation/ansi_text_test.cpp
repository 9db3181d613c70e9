#include "foundation/ansi_text.h"

#include "tests/common/qt_printers.h"

#include <gtest/gtest.h>

TEST(AnsiTextTest, Windows1252BothWays)
{
    const QByteArray narrow("Gr\xFC\xDF" "e \x80 \x9F \x8A", 11);
    const QString wide = QStringLiteral("Gr\u00FC\u00DFe \u20AC \u0178 \u0160");
    EXPECT_EQ(ConvertToWide(narrow), wide);
    int replaced = -1;
    EXPECT_EQ(WideToAnsi(wide, &replaced), narrow);
    EXPECT_EQ(replaced, 0);
}

TEST(AnsiTextTest, EveryByteSurvivesTheWayThereAndBack)
{
    QByteArray all;
    for (int b = 1; b < 256; ++b)
        all.append(static_cast<char>(b));
    int replaced = -1;
    EXPECT_EQ(WideToAnsi(ConvertToWide(all), &replaced), all);
    EXPECT_EQ(replaced, 0);
}

TEST(AnsiTextTest, CharactersWithoutCodePointBecomeQuestionMarksAndAreCounted)
{
    int replaced = -1;
    // A Latin letter outside 1252, a CJK character, a character outside the BMP (one
    // character in two UTF-16 units) and a C1 control that 1252 gives to the euro sign.
    const QString wide = QStringLiteral("a\u0101b\u4E2Dc") + QString::fromUcs4(U"\U0001F600") + QStringLiteral("\u0080d");
    EXPECT_EQ(WideToAnsi(wide, &replaced), QByteArray("a?b?c??d"));
    EXPECT_EQ(replaced, 4);
}

TEST(AnsiTextTest, TextsEndAtTheFirstZero)
{
    EXPECT_EQ(ConvertToWide(QByteArray("ab\0cd", 5)), QStringLiteral("ab"));
    EXPECT_EQ(WideToAnsi(QStringLiteral("ab") + QChar(0) + QStringLiteral("cd")), QByteArray("ab"));
}
