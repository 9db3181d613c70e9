/*
 * Tests how the language and parameter tables are loaded from spreadsheet workbooks, and the
 * checksum that vouches for each table. FakeHost takes the place of ITranslationHost: it hands the
 * loader the workbook paths, sheet name and language column, and records the checksum verdict,
 * help-file path and close requests the loader reports back. The fixture installs the host and a
 * file log in a temporary folder through global setters and removes both in its destructor. Each
 * test sets the sources, calls LoadTranslationTable and then reads the loaded state through the
 * lookup functions: TranslateText, TranslateString, FindTranslation, the id vector and the
 * parameter tables.
 */
#include "foundation/check_value.h"
#include "foundation/log.h"
#include "foundation/translation.h"
#include "foundation/translation_tables.h"
#include "res/string_table.h"
#include "tests/common/recording_log_host.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Builds a path in the test workbook folder, which is given at compile time by a macro.
QString fixture(const char *name)
{
    return QStringLiteral(TORVA_TEST_WORKBOOKS "/") + QLatin1String(name);
}

class FakeHost : public ITranslationHost {
public:
    tTableSources TableSources() const override { return sources; }
    // kParameterTable sets parameterOk; any other table number sets languageOk.
    void SetTableCrcOk(int which, bool ok) override { (which == kParameterTable ? parameterOk : languageOk) = ok; }
    void SetHelpFile(const QString &path) override { helpFile = path; }
    void CloseProgram() override { ++closes; }

    tTableSources sources;
    bool languageOk = false;
    bool parameterOk = false;
    QString helpFile;
    int closes = 0;
};

class TranslationTest : public ::testing::Test {
protected:
    TranslationTest()
    {
        // The sheet read from the language workbook; the wrong-sheet case expects this name quoted
        // in its message.
        host.sources.languageSheet = QStringLiteral("Torva_LNG");
        SetTranslationHost(&host);
        EXPECT_EQ(log.Init(logDir.path() + QStringLiteral("/Log.txt"), 4, 0), 0);
        SetAppLog(&log);
    }
    // The setters hold plain pointers, so both are cleared before the fixture's host and log are
    // destroyed.
    ~TranslationTest() override
    {
        SetAppLog(nullptr);
        SetTranslationHost(nullptr);
    }

    // Texts of the message boxes captured by boxes, in the order they were shown.
    QStringList shown() const
    {
        QStringList texts;
        for (const auto &box : boxes.boxes)
            texts << box.text;
        return texts;
    }

    // Loads the language table from a test workbook in the given language column and returns the
    // checksum verdict the loader reported to the host.
    bool loadLanguage(const char *file, int language = 0)
    {
        host.sources.languageFile = fixture(file);
        host.sources.language = language;
        LoadTranslationTable(kLanguageTable);
        return host.languageOk;
    }

    bool loadParameters(const char *file, int language = 0)
    {
        host.sources.parameterFile = fixture(file);
        host.sources.language = language;
        LoadTranslationTable(kParameterTable);
        return host.parameterOk;
    }

    FakeHost host;
    QTemporaryDir logDir;
    testing_support::RecordingLogHost boxes;
    CLog log;
};

// Linear search of the loaded description table for a parameter number's key; returns an empty
// string when the number has no row.
QString description(int number)
{
    for (const auto &row : ParameterDescriptionTable())
        if (row.key == ParameterDescriptionKey(number))
            return row.text;
    return {};
}

} // namespace

TEST(CalcTableCrcTest, OneRowIsTheChecksumOfKeyAndTextAsUtf16)
{
    std::uint16_t computed = 1, stored = 1;
    // Without a check row the function returns false and sets stored to 0; computed starts at 1
    // but is overwritten, not extended.
    EXPECT_FALSE(CalcTableCrc(computed, stored, {{QStringLiteral("A"), QStringLiteral("B")}}));
    // The row "A","B" as UTF-16 little-endian bytes, key first and text second.
    const unsigned char bytes[] = {0x41, 0x00, 0x42, 0x00};
    EXPECT_EQ(computed, Crc16Words(0, bytes, 4));
    // Crc16Words seeded with 0 over those four bytes gives 0xC0.
    EXPECT_EQ(computed, 0xC0);
    EXPECT_EQ(stored, 0);
}

TEST(CalcTableCrcTest, TheCheckRowIsFoundByAnyOfItsKeysAndLeftOut)
{
    std::uint16_t plain = 0, stored = 0;
    // The key carries a leading blank and a trailing tab; its checksum is later compared with that
    // of the trimmed key "A".
    CalcTableCrc(plain, stored, {{QStringLiteral(" A\t"), QStringLiteral("B")}});
    // The check row may be keyed LANGUAGE_CRC, "0.9" or "0,9"; its text is read as the decimal
    // stored value, and the row itself is left out of the computed checksum.
    for (const char *key : {"LANGUAGE_CRC", "0.9", "0,9"}) {
        std::uint16_t computed = 0;
        EXPECT_TRUE(CalcTableCrc(computed, stored,
                                 {{QStringLiteral("A"), QStringLiteral("B")}, {QLatin1String(key), QStringLiteral("4711")}}))
            << key;
        EXPECT_EQ(stored, 4711);
        EXPECT_EQ(computed, plain) << "blanks around a key do not count";
    }
}

TEST(CalcTableCrcTest, LongRowsAreCheckedInPiecesOf255Bytes)
{
    // 255 bytes cannot come from UTF-16 alone; 510 bytes need a second full piece and an empty one.
    const QString text(254, QLatin1Char('x'));
    std::uint16_t computed = 0, stored = 0;
    CalcTableCrc(computed, stored, {{QStringLiteral("k"), text}});
    // The raw 510 bytes of the UTF-16 buffer of key followed by text.
    const QByteArray bytes(reinterpret_cast<const char *>((QStringLiteral("k") + text).utf16()), 510);
    std::uint16_t expected = Crc16Words(0, bytes.constData(), 255);
    // The second piece is seeded with the result of the first, so the pieces chain into one
    // checksum.
    expected = Crc16Words(expected, bytes.constData() + 255, 255);
    EXPECT_EQ(computed, expected);
}

TEST_F(TranslationTest, AGoodLanguageTablePassesItsCheckInEveryLanguage)
{
    // Column 0 holds English and column 1 German; the help file follows the language chosen.
    EXPECT_TRUE(loadLanguage("language_good.xls", 0));
    EXPECT_EQ(TranslateText(65150), QStringLiteral("Error2150: General error!"));
    EXPECT_EQ(host.helpFile, QStringLiteral("DATA/Torva_en.pdf"));
    EXPECT_TRUE(loadLanguage("language_good.xls", 1));
    EXPECT_EQ(TranslateText(65150), QStringLiteral("Fehler2150: Allgemeiner Fehler!"));
    EXPECT_EQ(TranslateString(QStringLiteral("Ready")), QStringLiteral("Bereit"));
    EXPECT_EQ(host.helpFile, QStringLiteral("DATA/Torva_de.pdf"));
    EXPECT_EQ(host.closes, 0);
}

TEST_F(TranslationTest, AWrongOrMissingCheckRowIsRefusedButTheTableIsUsed)
{
    // Each language column carries its own check value, so one workbook can pass in one language
    // and fail in another.
    EXPECT_FALSE(loadLanguage("language_wrong_check.xls", 0));
    EXPECT_TRUE(loadLanguage("language_wrong_check.xls", 1)) << "only the English check value is off";
    // A workbook with no check row fails its check, yet the German text below shows its table is
    // still in use.
    EXPECT_FALSE(loadLanguage("language_no_check.xls", 1));
    EXPECT_EQ(TranslateText(65150), QStringLiteral("Fehler2150: Allgemeiner Fehler!"));
}

TEST_F(TranslationTest, TextsWithoutATranslationStayEnglish)
{
    ASSERT_TRUE(loadLanguage("language_good.xls", 1));
    // A row whose translation is empty returns the English text.
    EXPECT_EQ(TranslateString(QStringLiteral("Only English")), QStringLiteral("Only English")) << "empty translation";
    // Text with no row comes back with its trailing blanks trimmed.
    EXPECT_EQ(TranslateString(QStringLiteral("Not in the table  ")), QStringLiteral("Not in the table"));
    EXPECT_EQ(TranslateString(QString()), QString());
    // An id with no table row falls back to the built-in string resource, and an unknown id gives
    // an empty text.
    EXPECT_EQ(TranslateText(268), res::stringText(268));
    EXPECT_EQ(TranslateText(1), QString());

    // A language whose column the workbook lacks: every text stays English.
    EXPECT_FALSE(loadLanguage("language_english_only.xls", 1));
    EXPECT_EQ(TranslateText(65150), QStringLiteral("Error2150: General error!"));
    EXPECT_EQ(TranslateText(57345), QStringLiteral("Ready"));
}

TEST_F(TranslationTest, TrailingBlanksOnEitherSideStillMatch)
{
    // Trailing blanks are trimmed from keys and from looked-up texts before matching.
    ASSERT_TRUE(loadLanguage("language_trailing_blanks.xls", 1));
    EXPECT_EQ(TranslateText(65150), QStringLiteral("Allgemeiner Fehler (Leerzeichen)")) << "key with blanks";
    // The translation is returned as stored, trailing blank included.
    EXPECT_EQ(TranslateString(QStringLiteral("Torva   ")), QStringLiteral("Torva mit Leerzeichen "));
    // An empty translation returns the trimmed input text.
    EXPECT_EQ(TranslateString(QStringLiteral("Empty translation \t")), QStringLiteral("Empty translation"));
    QString translation;
    EXPECT_FALSE(FindTranslation(QStringLiteral("Error2150: General error!"), translation)) << "exact keys only";
    // A successful lookup fills translation with the stored text, untrimmed.
    EXPECT_TRUE(FindTranslation(QStringLiteral("Torva"), translation));
    EXPECT_EQ(translation, QStringLiteral("Torva mit Leerzeichen "));
}

TEST_F(TranslationTest, TheIdVectorHoldsTheUnitAndCommandTextsThatHaveATranslation)
{
    ASSERT_TRUE(loadLanguage("language_good.xls", 1));
    // The id vector maps ids to the translated unit and command texts of the loaded language.
    EXPECT_EQ(GetIdVectorText(476), QStringLiteral("U/min"));
    EXPECT_EQ(GetIdVectorText(175), QStringLiteral("\u00b0"));
    EXPECT_EQ(GetIdVectorText(57345), QStringLiteral("Bereit"));
    EXPECT_EQ(GetIdVectorText(226), QStringLiteral("Deutsch"));
    EXPECT_EQ(GetIdVectorText(177), QString()) << "no row for it";
    // The test workbook yields exactly these four entries.
    EXPECT_EQ(IdVector().size(), 4u);
    ShowIdVector();

    // When an id is appended twice, the first record is kept.
    AppendToIdVector(1234, QStringLiteral("&OK"), QStringLiteral("&OK"));
    AppendToIdVector(1234, QStringLiteral("&OK"), QStringLiteral("later"));
    EXPECT_EQ(GetIdVectorText(1234), QStringLiteral("&OK")) << "the first record of an id counts";
    // Reloading clears the vector and refills it in the new language, so the appended id is gone.
    ASSERT_TRUE(loadLanguage("language_good.xls", 0));
    EXPECT_EQ(GetIdVectorText(1234), QString()) << "a load starts the vector afresh";
    EXPECT_EQ(GetIdVectorText(476), QStringLiteral("rpm"));
}

TEST_F(TranslationTest, ParameterDescriptionsAndTheTypeMap)
{
    // The two workbooks differ only in their number notation and must give the same tables.
    for (const char *file : {"parameters_point.xls", "parameters_comma.xls"}) {
        EXPECT_TRUE(loadParameters(file, 0)) << file;
        EXPECT_EQ(description(12), QStringLiteral("Burner ID\nThe identifier of the burner"));
        EXPECT_EQ(description(105), QStringLiteral("Software version"));
        const std::map<int, std::uint8_t> expected{{12, 4}, {13, 4}, {105, 1}};
        EXPECT_EQ(ParameterTypeMap(), expected) << "lower-case b counts, number 0 and mark X do not";
        EXPECT_TRUE(loadParameters(file, 1)) << file;
        EXPECT_EQ(description(12), QStringLiteral("Brenner-ID"));
    }
    // Whichever workbook was loaded last, the description table is sorted by key.
    EXPECT_TRUE(std::is_sorted(ParameterDescriptionTable().begin(), ParameterDescriptionTable().end(),
                               [](const auto &a, const auto &b) { return a.key < b.key; }));
}

TEST_F(TranslationTest, AMissingWorkbookClosesTheProgramAndKeepsTheTable)
{
    ASSERT_TRUE(loadLanguage("language_good.xls", 1));
    // A missing workbook makes the loader ask the host to close the program once and show a single
    // not-found message.
    EXPECT_FALSE(loadLanguage("does_not_exist.xls", 1));
    EXPECT_EQ(host.closes, 1);
    ASSERT_EQ(shown().size(), 1);
    EXPECT_EQ(shown()[0], QStringLiteral("File ") + fixture("does_not_exist.xls") + QStringLiteral(" not found!"));
    // The table loaded before the failure is still the one in use.
    EXPECT_EQ(TranslateText(65150), QStringLiteral("Fehler2150: Allgemeiner Fehler!"));
}

TEST_F(TranslationTest, AnUnreadableWorkbookFailsItsCheckAndKeepsTheTable)
{
    ASSERT_TRUE(loadLanguage("language_good.xls", 1));
    // Unreadable workbooks fail their check without closing the program and leave the earlier
    // table in place.
    for (const char *file : {"not_a_workbook.xls", "truncated.xls", "wrong_sheet.xls"}) {
        EXPECT_FALSE(loadLanguage(file, 1)) << file;
        EXPECT_EQ(TranslateText(65150), QStringLiteral("Fehler2150: Allgemeiner Fehler!")) << file;
    }
    EXPECT_EQ(host.closes, 0);
    ASSERT_EQ(shown().size(), 3) << "each failure is shown with the reader's reason";
    // The third failure, the wrong-sheet workbook, names the sheet it looked for in quotes.
    EXPECT_TRUE(shown()[2].contains(QLatin1String("\"Torva_LNG\"")));
}

TEST_F(TranslationTest, TheProgramsOwnWorkbooksPassTheirChecks)
{
    // Loads the workbooks shipped in the source tree's DATA folder, so an edit to them that breaks
    // their check value fails this test.
    host.sources.languageFile = QStringLiteral(TORVA_SOURCE_DIR "/DATA/Torva_LNG.xls");
    host.sources.language = 0;
    LoadTranslationTable(kLanguageTable);
    EXPECT_TRUE(host.languageOk);
    EXPECT_EQ(TranslateText(65150), QStringLiteral("Error2150: General error!"));
    EXPECT_EQ(TranslateText(476), QStringLiteral("rpm"));
    EXPECT_EQ(TranslateString(QStringLiteral("ST_WAIT")), QStringLiteral("Please wait ..."));
    for (const char *file : {"ParaInfo doku_VLT_Qen.xls", "ParaInfo doku_VLT_Qen78.xls", "ParaInfo doku_VLT_Vut.xls"}) {
        host.sources.parameterFile = QStringLiteral(TORVA_SOURCE_DIR "/DATA/") + QLatin1String(file);
        LoadTranslationTable(kParameterTable);
        EXPECT_TRUE(host.parameterOk) << file;
        // Each shipped parameter workbook describes parameter 113 in English.
        EXPECT_EQ(description(113), QStringLiteral("Burner ID")) << file;
    }
}
