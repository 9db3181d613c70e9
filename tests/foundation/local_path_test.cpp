/*
 * Checks that ToLocalPath turns stored Windows-style paths into local ones: backslashes become
 * slashes and leading ".\" segments drop. Wildcards, plain names, absolute paths and the empty
 * string pass through unchanged.
 */
#include "foundation/local_path.h"

#include "tests/common/qt_printers.h"

#include <gtest/gtest.h>

TEST(LocalPathTest, StoredPathsBecomePathsOfThisSystem)
{
    struct Case {
        const char *stored;
        const char *local;
    };
    const Case cases[] = {
        {".\\LOG\\Log.txt", "LOG/Log.txt"},
        {"DATA\\Torva_LNG.xls", "DATA/Torva_LNG.xls"},
        {".\\.\\OEM\\Mask.bmp", "OEM/Mask.bmp"},
        {".\\tn\\*.ptd", "tn/*.ptd"},
        {"Log.txt", "Log.txt"},
        {"/var/log/torva/Log.txt", "/var/log/torva/Log.txt"},
        {"", ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ToLocalPath(QString::fromLatin1(c.stored)), QString::fromLatin1(c.local)) << c.stored;
}
