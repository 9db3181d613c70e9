/*
 * Tests the backup files of Qen and Qen78 units. Each item is a tagged value on its own line
 * ending in CRLF, and the file closes with a CRCSignature item. That item holds TextCrc16 of the
 * values, without tags or line ends, as decimal text. The fixture gives each test a temporary
 * directory plus raw Read and Write helpers. Tests use these to change the text between
 * WriteQen/WriteQen78 and the readers. The readers' Check result separates Valid, BadSignature and
 * Unreadable. The image fixture's Load fills m_data from blocks, and BackupData writes the Qen
 * file from them.
 */
#include "tests/device/image_fixture.h"

#include "device/qen_backup_file.h"
#include "device/tag_file.h"
#include "foundation/check_value.h"

#include <QFile>
#include <QTemporaryDir>

namespace {

using testing_support::Bytes;
using testing_support::ImageTest;

class QenBackupFileTest : public ImageTest {
protected:
    void SetUp() override
    {
        ImageTest::SetUp();
        // Every Path depends on the temporary directory, so a test cannot go on without it.
        ASSERT_TRUE(m_dir.isValid());
    }
    QString Path(const char *name) const { return m_dir.filePath(name); }
    static QByteArray Read(const QString &path)
    {
        // A file that cannot be opened reads as empty text.
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    static void Write(const QString &path, const QByteArray &text)
    {
        QFile file(path);
        // The file is truncated, so the new text replaces the old completely. An ASSERT here
        // leaves only this helper, not the calling test.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text);
    }

    QTemporaryDir m_dir;
};

TEST_F(QenBackupFileTest, QenLayoutFromTheImageRoundTrips)
{
    Load(block_family::Qen, sim::qenImageBlocks());
    const CStringB file = Path("unit.bkp").toLocal8Bit();
    // The file name goes with its inverted bytes as complement. The strings that follow come out
    // as EEPROM version, burner ID, name and ROM version, as the expected text below shows.
    ASSERT_TRUE(m_data.BackupData(file, InvertBytes(file), "1234", "1234AbCd", "Qen 3 SIM", ""));

    const CStringB block7 = Bytes({4, 5, 6, 7});
    // The signature's input follows the file's item order: block 7, name, EEPROM version, ROM
    // version and burner ID.
    const QByteArray values = block7 + "Qen 3 SIM" + "1234" + "" + "1234AbCd";
    EXPECT_EQ(Read(Path("unit.bkp")),
              "<dataBlock07>" + block7 + "</dataBlock07>\r\n<AutomatName>Qen 3 SIM</AutomatName>\r\n"
                  "<SWVersionEEPROM>1234</SWVersionEEPROM>\r\n<SWVersionROM></SWVersionROM>\r\n"
                  "<BurnerID>1234AbCd</BurnerID>\r\n<CRCSignature>"
                  + QByteArray::number(TextCrc16(values)) + "</CRCSignature>\r\n");

    qen_backup::QenValues read;
    ASSERT_EQ(qen_backup::ReadQen(Path("unit.bkp"), read), qen_backup::Check::Valid);
    EXPECT_EQ(read.DataBlock07, block7);
    EXPECT_EQ(read.BurnerID, "1234AbCd");
}

TEST_F(QenBackupFileTest, BackupNeedsTheFileComplementAndBlock7)
{
    const CStringB file = Path("refused.bkp").toLocal8Bit();
    // This image has no block 7, so the backup is refused. Next, a complement with one bit flipped
    // is refused too, and no file is ever created.
    Load(block_family::Qen, {{1, {'Q', 1, 2}}});
    EXPECT_FALSE(m_data.BackupData(file, InvertBytes(file), "", "", "", ""));
    Load(block_family::Qen, sim::qenImageBlocks());
    CStringB wrong = InvertBytes(file);
    wrong[0] = static_cast<char>(wrong[0] ^ 1);
    EXPECT_FALSE(m_data.BackupData(file, wrong, "", "", "", ""));
    EXPECT_FALSE(QFile::exists(Path("refused.bkp")));
}

TEST_F(QenBackupFileTest, EveryChangedByteOfAValueBreaksTheSignature)
{
    // The block holds 0, CR, LF, '<' and 0xFF. These bytes could pass for line ends or tags, so
    // the value must survive unchanged.
    const qen_backup::QenValues values{Bytes({7, 0, 0x0D, 0x0A, '<', 0xFF, 1}), "Name", "12", "", "ID"};
    ASSERT_TRUE(qen_backup::WriteQen(Path("q.bkp"), values));
    const QByteArray good = Read(Path("q.bkp"));
    // 13 is the length of "<dataBlock07>", so from is the offset of the value's first byte.
    const qsizetype from = good.indexOf("<dataBlock07>") + 13;
    // Each value byte, flipped by one bit, must give BadSignature. The streamed offset names the
    // case that fails.
    for (qsizetype at = from; at < from + values.DataBlock07.size(); ++at) {
        QByteArray bad = good;
        bad[at] = static_cast<char>(bad[at] ^ 0x01);
        Write(Path("q.bkp"), bad);
        qen_backup::QenValues read;
        EXPECT_EQ(qen_backup::ReadQen(Path("q.bkp"), read), qen_backup::Check::BadSignature) << at;
    }
    // A file cut before its signature item counts as a bad signature, not as unreadable. A missing
    // file, by contrast, is Unreadable and is not created.
    QByteArray noSignature = good.left(good.indexOf("<CRCSignature>"));
    Write(Path("q.bkp"), noSignature);
    qen_backup::QenValues read;
    EXPECT_EQ(qen_backup::ReadQen(Path("q.bkp"), read), qen_backup::Check::BadSignature);
    EXPECT_EQ(qen_backup::ReadQen(Path("missing.bkp"), read), qen_backup::Check::Unreadable);
    EXPECT_FALSE(QFile::exists(Path("missing.bkp")));
}

// Builds a Qen78 sample: 30 bytes of 0x90, then blocks that each start with their own index so no
// two are equal. Each block also carries 0, CR, LF and '<'.
qen_backup::Qen78Values Qen78Sample()
{
    qen_backup::Qen78Values v;
    v.BackupRestore90 = CStringB(30, '\x90');
    for (std::size_t i = 0; i < v.Blocks.size(); ++i)
        v.Blocks[i] = Bytes({int(i), 2, 0, 0x0D, 0x0A, '<'});
    v.BurnerID = "1234AbCd";
    v.AutomatName = "Qen78 SIM";
    return v;
}

TEST_F(QenBackupFileTest, Qen78LayoutRoundTripsAndKeepsOtherItems)
{
    // The file already holds a foreign item and an old block 16. Writing keeps the foreign item in
    // place and puts Blocks[1] into block 16's item.
    Write(Path("b.bkp"), "<Extra>keep me</Extra>\r\n<dataBlock16>old</dataBlock16>\r\n");
    const qen_backup::Qen78Values v = Qen78Sample();
    ASSERT_TRUE(qen_backup::WriteQen78(Path("b.bkp"), v));
    const QByteArray text = Read(Path("b.bkp"));
    EXPECT_TRUE(text.startsWith("<Extra>keep me</Extra>\r\n<dataBlock16>" + v.Blocks[1] + "</dataBlock16>\r\n"));
    // Items follow the order of the block table, not block numbers: 22 comes before 12.
    EXPECT_LT(text.indexOf("<dataBlock7>"), text.indexOf("<dataBlock17>"));
    EXPECT_LT(text.indexOf("<dataBlock22>"), text.indexOf("<dataBlock12>"));
    EXPECT_LT(text.indexOf("<AutomatName>"), text.indexOf("<CRCSignature>"));

    // The Qen78 signature covers BackupRestore90, then every block in table order, then the burner
    // ID and then the name.
    QByteArray values = v.BackupRestore90;
    for (const CStringB &b : v.Blocks)
        values += b;
    EXPECT_TRUE(text.contains("<CRCSignature>" + QByteArray::number(TextCrc16(values + v.BurnerID + v.AutomatName))
                              + "</CRCSignature>"));

    qen_backup::Qen78Values read;
    ASSERT_EQ(qen_backup::ReadQen78(Path("b.bkp"), read), qen_backup::Check::Valid);
    EXPECT_EQ(read.Blocks[9], v.Blocks[9]);
    EXPECT_EQ(read.AutomatName, v.AutomatName);
}

TEST_F(QenBackupFileTest, Qen78MissingItemRepeatsThePreviousValue)
{
    qen_backup::Qen78Values v = Qen78Sample();
    ASSERT_TRUE(qen_backup::WriteQen78(Path("m.bkp"), v));
    QByteArray text = Read(Path("m.bkp"));
    const qsizetype from = text.indexOf("<dataBlock19>");
    // Removes the whole block 19 item. 16 is the length of "</dataBlock19>\r\n".
    text.remove(from, text.indexOf("</dataBlock19>\r\n") + 16 - from);
    Write(Path("m.bkp"), text);
    qen_backup::Qen78Values read;
    EXPECT_EQ(qen_backup::ReadQen78(Path("m.bkp"), read), qen_backup::Check::BadSignature);
    // The reader repeats the previous item's value for the missing one, so Blocks[3] (block 19)
    // gets block 17's value and the signature fails.
    EXPECT_EQ(read.Blocks[3], v.Blocks[2]); // block 19 takes block 17's value

    // A file signed over that very text (block 17 twice) passes.
    v.Blocks[3] = v.Blocks[2];
    // Here the signature is written over block 17's value twice. The text the reader rebuilds
    // after the removal therefore matches it.
    ASSERT_TRUE(qen_backup::WriteQen78(Path("n.bkp"), v));
    text = Read(Path("n.bkp"));
    text.remove(text.indexOf("<dataBlock19>"), text.indexOf("</dataBlock19>\r\n") + 16 - text.indexOf("<dataBlock19>"));
    Write(Path("n.bkp"), text);
    EXPECT_EQ(qen_backup::ReadQen78(Path("n.bkp"), read), qen_backup::Check::Valid);
}

TEST_F(QenBackupFileTest, Qen78ReaderNeitherCreatesNorTakesWhatIsNoFile)
{
    qen_backup::Qen78Values read;
    EXPECT_EQ(qen_backup::ReadQen78(Path("missing.bkp"), read), qen_backup::Check::Unreadable);
    EXPECT_FALSE(QFile::exists(Path("missing.bkp")));
    // A directory is not a file and is Unreadable as well.
    EXPECT_EQ(qen_backup::ReadQen78(m_dir.path(), read), qen_backup::Check::Unreadable);
}

TEST(QenBackupSignatureTest, StoredSignatureIsReadAsALeadingNumberInSixteenBits)
{
    const QByteArray values = "abc";
    // 0xC4A1 is 50337, the decimal text that SignatureText gives.
    ASSERT_EQ(TextCrc16(values), 0xC4A1);
    EXPECT_EQ(qen_backup::SignatureText(values), "50337");
    // The stored number is read after leading spaces, trailing text is ignored, and the number is
    // taken modulo 65536, so 50337 + 65536 also matches. An empty signature fails against "abc"
    // but matches empty values.
    EXPECT_TRUE(qen_backup::SignatureMatches("50337", values));
    EXPECT_TRUE(qen_backup::SignatureMatches("  50337xyz", values));
    EXPECT_TRUE(qen_backup::SignatureMatches(QByteArray::number(50337 + 65536), values));
    EXPECT_FALSE(qen_backup::SignatureMatches("50338", values));
    EXPECT_FALSE(qen_backup::SignatureMatches("", values));
    EXPECT_TRUE(qen_backup::SignatureMatches("", ""));
}

TEST(QenBackupLayoutTest, Qen78BlockLengths)
{
    using qen_backup::Qen78Blocks;
    // Length takes an argument and its result depends on it. For example, entry 1 gives 14 for 3,
    // while entry 9 gives 5 for 3. Entry 4 lies at directory 194, and entry 9 is block 25.
    EXPECT_EQ(Qen78Blocks[0].number, 7);
    EXPECT_EQ(Qen78Blocks[0].Length(0), 1);
    EXPECT_EQ(Qen78Blocks[1].Length(3), 14);
    EXPECT_EQ(Qen78Blocks[4].directory, 194);
    EXPECT_EQ(Qen78Blocks[4].Length(2), 30);
    EXPECT_EQ(Qen78Blocks[9].Length(3), 5);
    EXPECT_EQ(Qen78Blocks[9].Tag(), "<dataBlock25>");
}

} // namespace
