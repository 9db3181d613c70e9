#include "pages/monitoring/status_rows.h"

#include "foundation/log.h"
#include "tests/common/qt_printers.h"
#include "tests/common/recording_log_host.h"
#include "tests/ui/ui_fixture.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using namespace status_rows;

// The test workbook describes parameter 160 as a bit group ("bitK=name" lines), 150 and 161 as
// plain values, 123 with enumeration lines.
class StatusRowsTest : public ::testing::Test {
protected:
    StatusRowsTest()
    {
        m_log.Init(m_dir.filePath(QStringLiteral("Log.txt")), 4, 0);
        SetAppLog(&m_log);
    }
    ~StatusRowsTest() override { SetAppLog(nullptr); }

    static QStringList names(const std::vector<tStatusRow> &rows)
    {
        QStringList out;
        for (const tStatusRow &row : rows)
            out << row.sName;
        return out;
    }

    QTemporaryDir m_dir;
    CLog m_log;
    testing_support::RecordingLogHost m_host;
    ui_testing::ParameterTexts m_texts;
};

TEST_F(StatusRowsTest, BitTextsComeFromTheGroupsDescriptionByBitAndIndex)
{
    ASSERT_TRUE(m_texts.crcOk);
    struct Case {
        int index, bit, variant;
        const char *text;
    };
    const Case cases[] = {
        {0, 0, 0, "Gas pressure min"},
        {0, 1, 0, "Gas pressure max"},   // "BIT1": the key's word in any case
        {1, 5, 0, "Air pressure"},       // bit 5 of index 1 is key 13 ("Bit13")
        {0, 5, 0, "Flame"},              // a key without the word counts as well
        {0, 3, 0, "second"},             // a later line wins
        {0, 4, 0, ""},                   // not described
        {1, 4, 0, ""},                   // only blanks after the equals sign
        // One name per variant, an empty name "not assigned"; variant 0 takes the whole text.
        {0, 2, 0, "Fan;;Damper"},
        {0, 2, 1, "Fan"},
        {0, 2, 2, "Bit not assigned"},
        {0, 2, 3, "Damper"},
        {0, 2, 4, ""},
        {0, 6, 3, "Bit not assigned"},   // a ";" at the end names an empty third
        {0, 7, 7, "g"},
        {0, 7, 8, ""},                   // no more than seven names are taken
    };
    for (const Case &c : cases)
        EXPECT_EQ(GetBitText(160, c.index, c.bit, c.variant), QString::fromUtf8(c.text))
            << "bit " << c.bit << " index " << c.index << " variant " << c.variant;
    EXPECT_EQ(GetBitText(150, 0, 0, 1), QString()) << "a description without bit lines";
    EXPECT_EQ(GetBitText(999, 0, 0, 0), QString()) << "no description at all";
}

TEST_F(StatusRowsTest, ListsRecordsAndBitsFollowTheLines)
{
    const QStringList lines = {
        QStringLiteral("STATE\t-1\t-1\t-1\t-1\tSEPARATOR\t--  General  --"),
        QStringLiteral("STATE\t150\t0\t161\t0\tVALUE"),
        QStringLiteral("STATE\t123\t0\t123\t0\tLED"),
        QStringLiteral("STATE\t-1\t-1\t-1\t-1\tSEPARATOR\tValves"),
        // Two tabs in a row separate like one.
        QStringLiteral("INPUT\t160\t\t0\t160\t0\tBIT"),
        QStringLiteral("BIT\t0\tOwn name"),
        QStringLiteral("BIT\t4\tOwn name"),
        QStringLiteral("BIT\t2\tOwn name"),
        QStringLiteral("OUTPUT\t150\t0\t150\t0\tVALUE"),
    };
    const tStatusRows rows = BuildStatusRows(lines, 0, 2);

    // A separator in row 0 or 1 is a single row; from row 2 on a spacer comes before it.
    const std::vector<tStatusRow> &state = rows.lists[StateList];
    ASSERT_EQ(state.size(), 5u);
    EXPECT_EQ(names(state), (QStringList{QStringLiteral("--  General  --"), QStringLiteral("Burner state"),
                                         QStringLiteral("Fan speed"), QString(), QStringLiteral("Valves")}));
    EXPECT_EQ(state[0].sValue, QStringLiteral("  "));
    EXPECT_EQ(state[3].sValue, QStringLiteral("  "));
    EXPECT_EQ(state[4].sValue, QStringLiteral("  "));
    EXPECT_EQ(state[1].nImage, NoImage);
    EXPECT_EQ(state[2].nImage, ImageGrey) << "a lamp row starts grey";

    // Bit rows: the bit's own text, or the group's description where it names none.
    const std::vector<tStatusRow> &input = rows.lists[InputList];
    EXPECT_EQ(names(input), (QStringList{QStringLiteral("Gas pressure min"), QStringLiteral("Inputs"),
                                         QStringLiteral("Bit not assigned")}));
    for (const tStatusRow &row : input)
        EXPECT_EQ(row.nImage, ImageGrey);
    EXPECT_EQ(names(rows.lists[OutputList]), QStringList{QStringLiteral("Burner state")});

    // Records in line order; the group has no row of its own; separators have none.
    ASSERT_EQ(rows.records.size(), 4u);
    const struct {
        const char *keyword, *kind;
        int row, number;
    } records[] = {{"STATE", "VALUE", 1, 150}, {"STATE", "LED", 2, 123}, {"INPUT", "BIT", -1, 160}, {"OUTPUT", "VALUE", 0, 150}};
    for (std::size_t i = 0; i < rows.records.size(); ++i) {
        EXPECT_EQ(rows.records[i].sKeyword, QLatin1String(records[i].keyword)) << i;
        EXPECT_EQ(rows.records[i].sKind, QLatin1String(records[i].kind)) << i;
        EXPECT_EQ(rows.records[i].nRow, records[i].row) << i;
        EXPECT_EQ(rows.records[i].nParNr, records[i].number) << i;
    }
    ASSERT_EQ(rows.bits.size(), 3u);
    const int bitNumbers[] = {0, 4, 2};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(rows.bits[i].nRow, i);
        EXPECT_EQ(rows.bits[i].cBit, bitNumbers[i]);
        EXPECT_EQ(rows.bits[i].nParNr, 160);
    }
    EXPECT_TRUE(m_host.boxes.empty());
}

TEST_F(StatusRowsTest, TheSecondFuelTakesTheLinesSecondParameter)
{
    const QStringList lines = {QStringLiteral("STATE\t150\t0\t161\t3\tVALUE")};
    const tStatusRows first = BuildStatusRows(lines, 0, 0);
    const tStatusRows second = BuildStatusRows(lines, 1, 0);
    EXPECT_EQ(names(first.lists[StateList]), QStringList{QStringLiteral("Burner state")});
    EXPECT_EQ(first.records.at(0).nParNr, 150);
    EXPECT_EQ(names(second.lists[StateList]), QStringList{QStringLiteral("Burner load")});
    EXPECT_EQ(second.records.at(0).nParNr, 161);
    EXPECT_EQ(second.records.at(0).nParIdx, 3);
}

TEST_F(StatusRowsTest, AnIndexedParameterIsNamedByItsElement)
{
    const tStatusRows rows = BuildStatusRows({QStringLiteral("STATE\t130\t1\t130\t1\tVALUE"),
                                              QStringLiteral("STATE\t999\t0\t999\t0\tVALUE")},
                                             0, 0);
    EXPECT_EQ(names(rows.lists[StateList]), (QStringList{QStringLiteral("Ignition valve"), QString()}))
        << "a parameter without a description gives an empty name";
}

TEST_F(StatusRowsTest, ABitLineWithoutAGroupRepeatsItsParentsRow)
{
    const tStatusRows rows = BuildStatusRows(
        {QStringLiteral("STATE\t150\t0\t150\t0\tVALUE"), QStringLiteral("BIT\t1\tStray")}, 0, 0);
    EXPECT_EQ(names(rows.lists[StateList]), (QStringList{QStringLiteral("Burner state"), QStringLiteral("Burner state")}));
    ASSERT_EQ(rows.records.size(), 2u);
    EXPECT_EQ(rows.records[1].nRow, 1);
    EXPECT_EQ(rows.records[1].nParNr, 150);
    EXPECT_TRUE(rows.bits.empty());
}

TEST_F(StatusRowsTest, AnUnreadableLineIsReportedAndTheOthersAreBuilt)
{
    const char *broken[] = {
        "STATE\t150\t0",                          // too few fields
        "STATE\t-1\t-1\t-1\t-1\tSEPARATOR",       // a separator without its text
        "BIT",                                    // a bit line without its number
        "BIT\t40\tBeyond",                        // no bit of a value
    };
    for (const char *line : broken) {
        m_host.boxes.clear();
        const tStatusRows rows = BuildStatusRows({QStringLiteral("INPUT\t160\t0\t160\t0\tBIT"), QString::fromLatin1(line),
                                                  QStringLiteral("BIT\t0\tx"), QStringLiteral("OUTPUT\t150\t0\t150\t0\tVALUE")},
                                                 0, 0);
        ASSERT_EQ(m_host.boxes.size(), 1u) << line;
        EXPECT_TRUE(m_host.boxes[0].text.contains(QStringLiteral("Error2151: Parsing parameter state file!"))) << line;
        EXPECT_EQ(rows.lists[OutputList].size(), 1u) << line;
        EXPECT_EQ(rows.records.back().sKeyword, QStringLiteral("OUTPUT")) << line;
    }
    // Fields that are no numbers count as 0 and raise nothing.
    m_host.boxes.clear();
    const tStatusRows rows = BuildStatusRows({QStringLiteral("STATE\tabc\txyz\t1\t1\tVALUE")}, 0, 0);
    EXPECT_TRUE(m_host.boxes.empty());
    ASSERT_EQ(rows.records.size(), 1u);
    EXPECT_EQ(rows.records[0].nParNr, 0);
}

} // namespace
