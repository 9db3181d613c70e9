#include "platform/workbook.h"
#include "res/string_table.h"

#include <QSet>

#include <gtest/gtest.h>

// Translation looks the English text up byte for byte, so every text of the string table must
// stand as a key in the program's language workbook.
TEST(LanguageWorkbookTest, EveryStringTableTextIsAKeyOfTheWorkbook)
{
    platform::Workbook book(QStringLiteral(TORVA_SOURCE_DIR "/DATA/Torva_LNG.xls"));
    ASSERT_TRUE(book.isOpen()) << book.errorText().toStdString();
    ASSERT_TRUE(book.selectSheet(QStringLiteral("Torva_LNG"))) << book.errorText().toStdString();
    QSet<QString> keys;
    for (unsigned row = 0; row < book.rowCount(); ++row)
        keys.insert(book.cellText(row, 0));
    for (const auto &entry : res::stringTable()) {
        const QString text = QString::fromUtf16(entry.text);
        EXPECT_TRUE(keys.contains(text)) << entry.id << " \"" << text.toStdString() << "\"";
    }
}
