/*
 * Tests the text helpers. XML escaping writes entities without a closing semicolon, and unescaping
 * turns them back into text. Further checks cover splitting a text at its last separator, bit and
 * digit tests, scanf-like float detection and integer powers by repeated squaring. Three
 * formatting helpers, printf-style, cut their output at fixed lengths.
 */
#include "foundation/text_helpers.h"

#include "tests/common/qt_printers.h"

#include <gtest/gtest.h>

TEST(TextHelpersTest, EscapesTheSevenCharactersWithoutSemicolon)
{
    QString out = QStringLiteral("kept:");
    // Escaping appends to out, so the prefix survives; the euro sign is outside the escaped set
    // and passes through unchanged.
    XmlEscape(out, QStringLiteral("a\nb\rc\"d&e'f<g>h\u20ACi"));
    // Line feed and carriage return become hex character references, and the five markup
    // characters become named entities, none of them followed by a semicolon.
    EXPECT_EQ(out, QStringLiteral("kept:a&#x0ab&#x0dc&quotd&ampe&aposf&ltg&gth\u20ACi"));
}

TEST(TextHelpersTest, EscapeAndUnescapeGiveTheTextBack)
{
    // The texts already hold entity-like sequences, with and without semicolons, so the round trip
    // must escape their ampersands for them to come back unchanged.
    const QString texts[] = {
        QString(),
        QStringLiteral("plain"),
        QStringLiteral("<tag attr=\"v\">&amp;'\n\r</tag>"),
        QStringLiteral("&lt &gt literally"),
        QStringLiteral("\u0100\u4E2D & \u00FF"),
    };
    for (const QString &text : texts) {
        QString escaped;
        XmlEscape(escaped, text);
        EXPECT_EQ(XmlUnescape(escaped), text) << text.toStdString();
    }
}

TEST(TextHelpersTest, LiteralLineEndEntitiesComeBackAsLineEnds)
{
    QString escaped;
    // The input spells out a line-feed entity literally; after escaping and unescaping it comes
    // back as a real line feed rather than as the original text.
    XmlEscape(escaped, QStringLiteral("x&#x0ay"));
    EXPECT_EQ(XmlUnescape(escaped), QStringLiteral("x\ny"));
}

TEST(TextHelpersTest, SplitAtLastSeparator)
{
    struct Case {
        const char *text;
        const char *left;
        const char *right;
    };
    // With no separator the left part is empty; a trailing separator leaves the right part empty;
    // an empty text clears both parts.
    const Case cases[] = {
        {".\\LOG\\Log.txt", ".\\LOG", "Log.txt"},
        {"Log.txt", "", "Log.txt"},
        {"folder\\", "folder", ""},
        {"\\Log.txt", "", "Log.txt"},
        {"", "", ""},
    };
    for (const Case &c : cases) {
        // Both outputs are pre-filled so every case proves that each output is overwritten.
        QString left = QStringLiteral("stale");
        QString right = QStringLiteral("stale");
        SplitAtLast(QString::fromLatin1(c.text), u'\\', left, right);
        EXPECT_EQ(left, QString::fromLatin1(c.left)) << c.text;
        EXPECT_EQ(right, QString::fromLatin1(c.right)) << c.text;
    }
}

TEST(TextHelpersTest, SmallTests)
{
    EXPECT_EQ(IntToStr(-42), QStringLiteral("-42"));

    EXPECT_TRUE(IsBitSet(0b1010, 1));
    EXPECT_FALSE(IsBitSet(0b1010, 0));
    // Bit 31 of -1 is the sign bit of a 32-bit int; positions 32 and -1 lie outside it and report
    // false.
    EXPECT_TRUE(IsBitSet(-1, 31));
    EXPECT_FALSE(IsBitSet(-1, 32));
    EXPECT_FALSE(IsBitSet(1, -1));

    // An empty text counts as all digits.
    EXPECT_TRUE(IsAllDigits(QString()));
    EXPECT_TRUE(IsAllDigits(QStringLiteral("0123456789")));
    EXPECT_FALSE(IsAllDigits(QStringLiteral("12a4")));
    EXPECT_FALSE(IsAllDigits(QStringLiteral("-1")));
    EXPECT_FALSE(IsAllDigits(QStringLiteral("\u0661"))); // a digit, but not 0..9
}

TEST(TextHelpersTest, FloatTextReadsLikeScanf)
{
    struct Case {
        const char *text;
        bool isFloat;
    };
    // Leading blanks, a sign, trailing text after the number, hex notation and an overflowing
    // exponent are all accepted; blanks only, a lone dot or sign, and an exponent without digits
    // before it are not.
    const Case cases[] = {
        {"1.5", true},  {"  -3e2", true}, {"+.5", true},  {"7", true},      {"1.5 V", true},
        {"0x1A", true}, {"", false},      {"   ", false}, {"abc", false},   {".", false},
        {"-", false},   {"e5", false},    {"1e999", true},
    };
    for (const Case &c : cases)
        EXPECT_EQ(IsFloatText(QString::fromLatin1(c.text)), c.isFloat) << c.text;
}

TEST(TextHelpersTest, PowerByRepeatedSquaring)
{
    EXPECT_FLOAT_EQ(PowerF(2.0f, 10), 1024.0f);
    EXPECT_FLOAT_EQ(PowerF(2.0f, -2), 0.25f);
    EXPECT_FLOAT_EQ(PowerF(-2.0f, 3), -8.0f);
    EXPECT_FLOAT_EQ(PowerF(3.5f, 0), 1.0f);
    // INT_MIN has no positive counterpart in int; with base 1 the result must still be 1.
    EXPECT_FLOAT_EQ(PowerF(1.0f, INT_MIN), 1.0f);
}

TEST(TextHelpersTest, BoundedFormattingCutsInsteadOfOverrunning)
{
    QByteArray small;
    // FormatSmall keeps at most 63 characters of the 200-character argument.
    FormatSmall(small, "%s", QByteArray(200, 'x').constData());
    EXPECT_EQ(small, QByteArray(63, 'x'));
    // A second call replaces the earlier contents rather than appending.
    FormatSmall(small, "P%d.%d", 12, 3);
    EXPECT_EQ(small, QByteArray("P12.3"));

    QByteArray shortText;
    FormatShort(shortText, "%s", QByteArray(200, 'y').constData());
    // FormatShort keeps at most 99 characters.
    EXPECT_EQ(shortText, QByteArray(99, 'y'));

    QString port;
    FormatPortName(port, "COM%d", 7);
    EXPECT_EQ(port, QStringLiteral("COM7"));
    FormatPortName(port, "%s", QByteArray(300, 'z').constData());
    // FormatPortName keeps at most 127 characters.
    EXPECT_EQ(port, QString(127, u'z'));
}
