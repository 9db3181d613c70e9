/*
 * Checks the .xls reader Workbook: its constructor opens the file, sheetNames lists the sheets,
 * selectSheet picks one by name, and rowCount, columnCount and cellText read it. Every cell kind
 * comes back as text, with numbers formatted by numberCellText. A failed open leaves the object
 * closed with a Status and an error text naming the file, and later calls then answer false, zero
 * or a null string; the file may be missing, not be a workbook, or make its reader hang.
 */
#include "platform/workbook.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <limits>

#include <sys/stat.h>
#include <sys/wait.h>

using platform::Workbook;

namespace {

QString fixture(const char *name)
{
    // TORVA_TEST_WORKBOOKS is a string literal, so the "/" joins it at compile time and only the
    // file name is added at run time.
    return QStringLiteral(TORVA_TEST_WORKBOOKS "/") + QLatin1String(name);
}

} // namespace

TEST(NumberCellTextTest, WholeNumbersHaveNoPointAndOthersReadBackExactly)
{
    // Each case pairs a double with its exact text: -0.0 loses its sign and 9007199254740992 still
    // prints every digit, while 1e20 and 1e300 turn to exponent form and infinity prints as inf.
    const struct {
        double value;
        const char *text;
    } cases[] = {
        {0.0, "0"},       {-0.0, "0"},          {5.0, "5"},          {-3.0, "-3"},
        {123.0, "123"},   {123456789012.0, "123456789012"},          {0.9, "0.9"},
        {2.5, "2.5"},     {-0.25, "-0.25"},     {1e300, "1e+300"},   {9007199254740992.0, "9007199254740992"},
        {1e20, "1e+20"},  {std::numeric_limits<double>::infinity(), "inf"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(platform::numberCellText(c.value), QLatin1String(c.text)) << c.value;
}

TEST(WorkbookTest, CellsOfEveryKindBecomeTextByOneRule)
{
    Workbook book(fixture("cells.xls"));
    ASSERT_TRUE(book.isOpen()) << book.errorText().toStdString();
    EXPECT_EQ(book.sheetNames(), (QStringList{"Cells", "Empty"}));
    ASSERT_TRUE(book.selectSheet(QStringLiteral("Cells")));
    EXPECT_EQ(book.rowCount(), 3u);
    EXPECT_EQ(book.columnCount(), 9u);
    // Row 2 holds one cell of each kind; text cells keep their trailing blank and their non-ASCII
    // letters as stored.
    const QStringList expected{"5", "0.9", "123456789012", "0,9", "Text with blank ", "-3", "1e+300", "2.5",
                               QString::fromUtf8("\u00fcml\u00e4ut \u2713")};
    for (unsigned column = 0; column < 9; ++column)
        EXPECT_EQ(book.cellText(2, column), expected[static_cast<int>(column)]) << column;
    // Empty cells and cells outside the sheet both give a null QString rather than an error.
    EXPECT_EQ(book.cellText(0, 0), QString()) << "an empty cell";
    EXPECT_EQ(book.cellText(3, 0), QString()) << "below the sheet";
    EXPECT_EQ(book.cellText(2, 9), QString()) << "right of the sheet";
}

TEST(WorkbookTest, AnEmptySheetHasNoRows)
{
    Workbook book(fixture("cells.xls"));
    ASSERT_TRUE(book.selectSheet(QStringLiteral("Empty")));
    EXPECT_EQ(book.rowCount(), 0u);
    EXPECT_EQ(book.cellText(0, 0), QString());
}

TEST(WorkbookTest, UnreadableFilesFailWithAReasonAndCloseCleanly)
{
    const struct {
        const char *name;
        Workbook::Status status;
    } cases[] = {
        {"does_not_exist.xls", Workbook::Status::FileNotFound},
        {"not_a_workbook.xls", Workbook::Status::NotAWorkbook},
        {"truncated.xls", Workbook::Status::NotAWorkbook},
        {"damaged.xls", Workbook::Status::NotAWorkbook}, // the parser crashes on it
    };
    for (const auto &c : cases) {
        Workbook book(fixture(c.name));
        EXPECT_EQ(book.status(), c.status) << c.name;
        EXPECT_FALSE(book.isOpen());
        EXPECT_TRUE(book.errorText().contains(QLatin1String(c.name))) << book.errorText().toStdString();
        EXPECT_TRUE(book.sheetNames().isEmpty());
        EXPECT_FALSE(book.selectSheet(QStringLiteral("Cells")));
        EXPECT_EQ(book.cellText(0, 0), QString());
    }
}

TEST(WorkbookTest, AReaderThatHangsIsStoppedAtItsTimeOut)
{
    // Nothing ever writes into the pipe: opening it waits for ever.
    QTemporaryDir dir;
    const QString fifo = dir.filePath(QStringLiteral("hangs.xls"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const Workbook book(fifo, std::chrono::milliseconds(50));
    EXPECT_EQ(book.status(), Workbook::Status::NotAWorkbook);
    EXPECT_TRUE(book.errorText().contains(QLatin1String("did not finish"))) << book.errorText().toStdString();
    // The reader is gone, not left behind as a process of its own.
    errno = 0;
    // With WNOHANG, waitpid returns -1 with ECHILD only when the process has no child at all; a
    // reader still running would give 0 and an unreaped one its pid. errno is cleared first so
    // that a stale ECHILD cannot pass.
    EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);
}

TEST(WorkbookTest, ABigWorkbookComesThroughWhole)
{
    Workbook book(QStringLiteral(TORVA_SOURCE_DIR "/DATA/Torva_LNG.xls"));
    ASSERT_TRUE(book.isOpen()) << book.errorText().toStdString();
    ASSERT_TRUE(book.selectSheet(QStringLiteral("Torva_LNG")));
    EXPECT_GT(book.rowCount(), 400u);
    // The last row's first cell being LANGUAGE_CRC shows the reader reached the end of a sheet of
    // over 400 rows rather than stopping early.
    EXPECT_EQ(book.cellText(book.rowCount() - 1, 0), QStringLiteral("LANGUAGE_CRC"));
}

TEST(WorkbookTest, AMissingSheetIsNamedInTheError)
{
    Workbook book(fixture("wrong_sheet.xls"));
    ASSERT_TRUE(book.isOpen());
    // A workbook that opened but lacks the sheet fails selectSheet with the name in quotes in
    // errorText, and with no sheet selected rowCount is 0 and cells are null.
    EXPECT_FALSE(book.selectSheet(QStringLiteral("Torva_LNG")));
    EXPECT_TRUE(book.errorText().contains(QLatin1String("\"Torva_LNG\""))) << book.errorText().toStdString();
    EXPECT_EQ(book.rowCount(), 0u);
    EXPECT_EQ(book.cellText(0, 0), QString());
}
