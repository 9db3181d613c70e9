#include "foundation/check_value.h"

#include "tests/common/qt_printers.h"

#include <gtest/gtest.h>

namespace {

QByteArray pattern(int length)
{
    QByteArray bytes(length, '\0');
    for (int i = 0; i < length; ++i)
        bytes[i] = static_cast<char>(i * 7 + 3);
    return bytes;
}

} // namespace

TEST(CheckValueTest, WorkedValues)
{
    EXPECT_EQ(TextCrc16("abc"), 0xC4A1);
    EXPECT_EQ(TextCrc16(QByteArray()), 0);
    // A translation-table row with key "A" and text "B", as UTF-16LE bytes.
    const unsigned char row[] = {0x41, 0x00, 0x42, 0x00};
    EXPECT_EQ(Crc16Words(0, row, 4), 0x00C0);
}

TEST(CheckValueTest, OddAndEvenLengthsEndWithByteOrWord)
{
    // Even: the last two bytes are one little-endian word.
    EXPECT_EQ(Crc16Words(0, "abcd", 4), 0xA0A1);
    // A start value with bit 15 set carries 0x8005 into the first shift.
    EXPECT_EQ(Crc16Words(0x8000, "abc", 3), 0x44AE);
}

TEST(CheckValueTest, LengthOneIsOneShiftAndTheByte)
{
    const unsigned char byte = 0x12;
    EXPECT_EQ(Crc16Words(0x1234, &byte, 1), 0x2468 ^ 0x12);
    EXPECT_EQ(Crc16Words(0x8001, &byte, 1), (0x0002 ^ 0x8005) ^ 0x12);
}

TEST(CheckValueTest, NoBytesGiveTheStartValue)
{
    EXPECT_EQ(Crc16Words(0xBEEF, "x", 0), 0xBEEF);
    EXPECT_EQ(Crc16Words(0xBEEF, "x", -3), 0xBEEF);
}

TEST(CheckValueTest, LongTextsChainPiecesOf255Bytes)
{
    const QByteArray exact = pattern(255);
    // The empty second piece changes nothing.
    EXPECT_EQ(TextCrc16(exact), Crc16Words(0, exact.constData(), 255));

    const QByteArray longer = pattern(600);
    std::uint16_t chained = Crc16Words(0, longer.constData(), 255);
    chained = Crc16Words(chained, longer.constData() + 255, 255);
    chained = Crc16Words(chained, longer.constData() + 510, 90);
    EXPECT_EQ(TextCrc16(longer), chained);
}
