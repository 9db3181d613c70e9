// The passwords of an unload file that leaves the program: masked byte for byte, every other
// item as it was.
#include "device/unload_passwords.h"

#include "tests/common/qt_printers.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Checks MaskUnloadPasswords by writing an unload file into a temporary folder, masking it, and
// comparing the bytes read back with the expected file, one MaskCase per run. Item builds each
// line by inserting '/' after the first character of the opening tag, so Item("<UserID>", "5")
// gives "<UserID>5</UserID>\r\n". The cases expect the values of ParameterNumber41, 42 and 43, at
// indexes 0, -1 and 2, to become one '*' per byte, NUL and 0xFF included, with every other item
// kept. An end item is masked when it repeats the last password read. A missing file gives an
// empty result and stays missing.
QByteArray Item(const QByteArray &tag, const QByteArray &value)
{
    QByteArray closing = tag;
    closing.insert(1, '/');
    return tag + value + closing + "\r\n";
}

// PrintTo names each parameterised case by its text, so gtest's output shows that text rather than
// the raw file bytes.
struct MaskCase {
    const char *name;
    QByteArray before;
    QByteArray after;
    friend void PrintTo(const MaskCase &c, std::ostream *os) { *os << c.name; }
};

class MaskUnloadPasswordsTest : public ::testing::TestWithParam<MaskCase> {
protected:
    // ASSERT cannot stand in a function that returns a value, so a failed open is only an
    // expectation failure; the QFile closes when it leaves scope, so the content is on disk before
    // the test masks it.
    QString write(const QByteArray &content)
    {
        QFile file(m_dir.filePath(QStringLiteral("record.unl")));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
        return file.fileName();
    }
    static QByteArray read(const QString &fileName)
    {
        QFile file(fileName);
        // A file that cannot be opened reads as "<unreadable>", which no case expects, so the
        // comparison fails instead of matching an empty result.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
    }

    QTemporaryDir m_dir;
};

TEST_P(MaskUnloadPasswordsTest, MasksEachPasswordByteAndKeepsTheRest)
{
    const QString file = write(GetParam().before);
    EXPECT_EQ(MaskUnloadPasswords(file), QString());
    EXPECT_EQ(read(file), GetParam().after);
}

const QByteArray Head = Item("<AutomatName>", "Qen78 SIM") + Item("<UserID>", "5");
// The explicit length of 9 keeps the bytes after the first NUL, so this value carries NULs and a
// tag-like "<Param" that must pass through unmasked.
const QByteArray Image = Item("<PageNumber1to11>", QByteArray("\x00\x41<Param\x00", 9));
// 40 and 44 sit beside the password numbers, and 410 and 141 contain "41", so only a whole-number
// match may mask.
const QByteArray Neighbours = Item("<ParameterNumber40Index0>", "ab") + Item("<ParameterNumber44Index0>", "cd")
    + Item("<ParameterNumber410Index0>", "ef") + Item("<ParameterNumber141Index0>", "gh");

INSTANTIATE_TEST_SUITE_P(
    Files, MaskUnloadPasswordsTest,
    ::testing::Values(
        MaskCase{"each level's password, any index, any byte",
                 Head + Item("<ParameterNumber41Index0>", "Er42bd__") + Image
                     + Item("<ParameterNumber42Index-1>", "Pn17AC__")
                     + Item("<ParameterNumber43Index2>", QByteArray("\x00\xFF\x5A", 3)),
                 Head + Item("<ParameterNumber41Index0>", "********") + Image
                     + Item("<ParameterNumber42Index-1>", "********") + Item("<ParameterNumber43Index2>", "***")},
        MaskCase{"the neighbours' numbers are no passwords", Head + Neighbours, Head + Neighbours},
        MaskCase{"an empty password stays empty", Head + Item("<ParameterNumber41Index0>", ""),
                 Head + Item("<ParameterNumber41Index0>", "")},
        MaskCase{"the end item repeating the last password read",
                 Head + Item("<ParameterNumber43Index0>", "Lt99Hu__") + Item("<EndOfUnloadFile>", "Lt99Hu__"),
                 Head + Item("<ParameterNumber43Index0>", "********") + Item("<EndOfUnloadFile>", "********")},
        MaskCase{"the end item of another value", Head + Item("<ParameterNumber41Index0>", "Er42bd__")
                     + Item("<ParameterNumber282Index0>", "xy") + Item("<EndOfUnloadFile>", "xy"),
                 Head + Item("<ParameterNumber41Index0>", "********") + Item("<ParameterNumber282Index0>", "xy")
                     + Item("<EndOfUnloadFile>", "xy")},
        MaskCase{"a tag cut short", Head + "<ParameterNumber41Index", Head + "<ParameterNumber41Index"}));

TEST(MaskUnloadPasswords, LeavesAMissingFileMissing)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("never.unl"));
    EXPECT_EQ(MaskUnloadPasswords(file), QString());
    EXPECT_FALSE(QFileInfo::exists(file));
}

} // namespace
