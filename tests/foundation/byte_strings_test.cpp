/*
 * Checks two conversions: IntToBcd keeps the four lowest decimal digits as packed BCD and gives 0
 * for negative input, while Int16ToBytes and Int32ToBytes give little-endian bytes of fixed length
 * with zero bytes kept.
 */
#include "foundation/byte_strings.h"

#include "tests/common/qt_printers.h"

#include <gtest/gtest.h>

#include <climits>

TEST(ByteStringsTest, BcdKeepsTheFourLowestDigits)
{
    struct Case {
        int value;
        int bcd;
    };
    // INT_MAX is 2147483647, so its four lowest digits give 0x3647.
    const Case cases[] = {
        {0, 0},           {7, 0x7},         {1234, 0x1234},   {9999, 0x9999}, {10000, 0},
        {12345, 0x2345},  {99999, 0x9999},  {123456, 0x3456}, {-5, 0},        {-7, 0},
        {INT_MAX, 0x3647},
    };
    for (const Case &c : cases)
        EXPECT_EQ(IntToBcd(c.value), c.bcd) << c.value;
}

TEST(ByteStringsTest, IntegersBecomeLittleEndianBytesWithZeroBytesKept)
{
    EXPECT_EQ(Int16ToBytes(0x1200), QByteArray("\x00\x12", 2));
    // 0x12345 is cut to its low 16 bits, 0x2345, and comes out as 45 23.
    EXPECT_EQ(Int16ToBytes(0x12345), QByteArray("\x45\x23", 2));
    EXPECT_EQ(Int16ToBytes(-1), QByteArray("\xFF\xFF", 2));
    EXPECT_EQ(Int32ToBytes(0x12345678), QByteArray("\x78\x56\x34\x12", 4));
    EXPECT_EQ(Int32ToBytes(0x00010000), QByteArray("\x00\x00\x01\x00", 4));
    EXPECT_EQ(Int32ToBytes(-2), QByteArray("\xFE\xFF\xFF\xFF", 4));
}
