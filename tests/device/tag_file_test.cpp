/*
 * Tests CTagFile, a text of items that each consist of an opening tag, a value and a closing tag,
 * usually followed by CRLF. A file comes from the constructor or Load, is read with GetValue and
 * changed in place with SetValue, which updates Text and the modified flag. Save writes only after
 * a change, keeps the file's permissions, and leaves the old file intact when writing fails.
 * ReadBackupHeader is static and reads ten fixed items straight from a file.
 */
#include "device/tag_file.h"

#include "tests/common/file_size_limit.h"
#include "tests/common/qt_printers.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// The value of an item, or a marker that no value can be.
QByteArray ValueOf(const CTagFile &file, const char *tag)
{
    CStringB value;
    // GetValue leaves value alone on failure, so the marker is returned instead of whatever value
    // held.
    return file.GetValue(tag, value) ? value : QByteArray("<missing>");
}

class TagFileTest : public ::testing::Test {
protected:
    QString path(const QString &name) const { return m_dir.filePath(name); }

    QString write(const QString &name, const QByteArray &content) const
    {
        QFile file(path(name));
        // EXPECT rather than ASSERT because gtest's ASSERT cannot be used in a function that
        // returns a value; the path is returned even if the write failed.
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
        return path(name);
    }

    static QByteArray read(const QString &fileName)
    {
        QFile file(fileName);
        // A marker rather than an empty array, so a file that cannot be opened never compares
        // equal to empty content.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
    }

    QTemporaryDir m_dir;
};

TEST_F(TagFileTest, SetValueWritesAnItemAndReplacesItInPlace)
{
    CTagFile file;
    // On an empty text SetValue appends the item with CRLF; an existing tag is replaced where it
    // stands, so <A> stays before <B>.
    EXPECT_TRUE(file.SetValue("<A>", "1"));
    EXPECT_EQ(file.Text(), QByteArray("<A>1</A>\r\n"));
    EXPECT_TRUE(file.SetValue("<B>", "x"));
    EXPECT_TRUE(file.SetValue("<A>", "22"));
    EXPECT_EQ(file.Text(), QByteArray("<A>22</A>\r\n<B>x</B>\r\n"));
    EXPECT_EQ(ValueOf(file, "<A>"), QByteArray("22"));
    EXPECT_TRUE(file.IsModified());
}

TEST_F(TagFileTest, MissingItemLeavesTheCallersValueAlone)
{
    CTagFile file;
    file.SetValue("<A>", "1");
    CStringB value = "unchanged";
    EXPECT_FALSE(file.GetValue("<C>", value));
    // A tag without angle brackets is never found.
    EXPECT_FALSE(file.GetValue("A", value));
    EXPECT_EQ(value, QByteArray("unchanged"));

    const QString name = write("open.unl", "<A>never closed\r\n");
    // An opening tag with no closing tag has no value.
    CTagFile open(name);
    EXPECT_FALSE(open.GetValue("<A>", value));
    EXPECT_EQ(value, QByteArray("unchanged"));
}

TEST_F(TagFileTest, FirstOccurrenceWins)
{
    const QString name = write("twice.unl", "<A>1</A>\r\n<A>2</A>\r\n");
    CTagFile file(name);
    EXPECT_EQ(ValueOf(file, "<A>"), QByteArray("1"));
    // SetValue also changes only the first occurrence; the second <A> stays as it was.
    file.SetValue("<A>", "3");
    EXPECT_EQ(file.Text(), QByteArray("<A>3</A>\r\n<A>2</A>\r\n"));

    // Without escaping, an opening tag inside an earlier value is found first.
    CTagFile nested(write("nested.unl", "<A><B>inner</B></A>\r\n<B>outer</B>\r\n"));
    EXPECT_EQ(ValueOf(nested, "<B>"), QByteArray("inner"));
}

TEST_F(TagFileTest, ItemWithoutLineBreakIsReadAndChangedInPlace)
{
    // Items need not end in a line break, and the last has none; SetValue keeps that layout byte
    // for byte.
    const QString name = write("edited.unl", "<A>1</A><B>2</B>\r\n<C>3</C>");
    CTagFile file(name);
    EXPECT_EQ(ValueOf(file, "<A>"), QByteArray("1"));
    EXPECT_EQ(ValueOf(file, "<C>"), QByteArray("3"));

    EXPECT_TRUE(file.SetValue("<A>", "9"));
    EXPECT_TRUE(file.SetValue("<C>", "8"));
    EXPECT_EQ(file.Text(), QByteArray("<A>9</A><B>2</B>\r\n<C>8</C>"));
    EXPECT_EQ(ValueOf(file, "<A>"), QByteArray("9"));
}

TEST_F(TagFileTest, ValueHoldingItsOwnClosingTagIsRefused)
{
    CTagFile file;
    file.SetValue("<A>", "1");
    file.SetValue("<B>", "2");
    const QByteArray before = file.Text();
    // Each refused value contains </A>, one of them behind a zero byte. A refused SetValue leaves
    // Text unchanged and names the tag in LastError.
    const auto refused = {QByteArray("x</A>y"), QByteArray("</A>"), QByteArray("\0</A>\r\n", 7)};
    for (const QByteArray &value : refused) {
        EXPECT_FALSE(file.SetValue("<A>", value));
        EXPECT_FALSE(file.SetValue("<N>", "</N>"));
        EXPECT_EQ(file.Text(), before);
        EXPECT_TRUE(file.LastError().contains("<A>") || file.LastError().contains("<N>"));
    }
    // A tag without brackets and an empty tag are refused too.
    EXPECT_FALSE(file.SetValue("A", "1"));
    EXPECT_FALSE(file.SetValue("", "1"));
    EXPECT_EQ(file.Text(), before);
    // Another item's closing tag can be stored.
    EXPECT_TRUE(file.SetValue("<A>", "</B>"));
}

struct TrickyValue {
    const char *name;
    QByteArray value;
};

class TagFileRoundTripTest : public TagFileTest, public ::testing::WithParamInterface<TrickyValue> {};

TEST_P(TagFileRoundTripTest, ValueSurvivesSaveAndLoadByteForByte)
{
    // The file does not exist yet, so Load creates it empty.
    const QString name = path("round.unl");
    {
        CTagFile file;
        ASSERT_TRUE(file.Load(name));
        // <A> first gets a placeholder between two items and is then replaced, so the round trip
        // covers an in-place replacement with neighbours on both sides.
        ASSERT_TRUE(file.SetValue("<Before>", "first"));
        ASSERT_TRUE(file.SetValue("<A>", "placeholder"));
        ASSERT_TRUE(file.SetValue("<After>", "last"));
        ASSERT_TRUE(file.SetValue("<A>", GetParam().value));
        ASSERT_TRUE(file.Save()) << file.LastError().toStdString();
    }
    CTagFile file(name);
    EXPECT_EQ(ValueOf(file, "<A>"), GetParam().value);
    EXPECT_EQ(ValueOf(file, "<Before>"), QByteArray("first"));
    EXPECT_EQ(ValueOf(file, "<After>"), QByteArray("last"));
    // A file that has just been loaded is not modified.
    EXPECT_FALSE(file.IsModified());
}

// Each byte is i * 7 wrapped to a char; any </A> that forms is rewritten so that SetValue does not
// refuse the value.
QByteArray AllBytes(int length)
{
    QByteArray bytes(length, '\0');
    for (int i = 0; i < length; ++i)
        bytes[i] = static_cast<char>(i * 7);
    return bytes.replace("</A>", "<-A>");
}

// Covers zero bytes, CRLF inside a value, a lone '<', the tags of another item and of <A> itself,
// an empty value, high bytes, and 9000 bytes.
INSTANTIATE_TEST_SUITE_P(
    Values, TagFileRoundTripTest,
    ::testing::Values(TrickyValue{"zeroBytes", QByteArray("\0a\0\0", 4)},
                      TrickyValue{"lineBreaks", QByteArray("one\r\ntwo\r\n")},
                      TrickyValue{"lessThan", QByteArray("<")},
                      TrickyValue{"openingTagOfAnEarlierItem", QByteArray("<Before>x</Before>")},
                      TrickyValue{"ownOpeningTag", QByteArray("<A><A>")},
                      TrickyValue{"empty", QByteArray()},
                      TrickyValue{"highBytes", QByteArray("\xE4\xF6\xFC\xFF\x80")},
                      TrickyValue{"longerThanABlock", AllBytes(9000)}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(TagFileTest, LoadCreatesAMissingFileAndRefusesWhatItCannotRead)
{
    const QString name = path("new.unl");
    CTagFile file;
    // A missing file in an existing folder is created and starts empty.
    EXPECT_TRUE(file.Load(name));
    EXPECT_TRUE(file.Text().isEmpty());
    EXPECT_TRUE(QFile::exists(name));
    EXPECT_EQ(file.FileName(), name);

    CTagFile nowhere;
    // A missing folder, a folder itself and an empty name all fail.
    EXPECT_FALSE(nowhere.Load(path("missing/folder/x.unl")));
    EXPECT_FALSE(nowhere.LastError().isEmpty());
    EXPECT_FALSE(nowhere.Load(m_dir.path()));
    EXPECT_FALSE(nowhere.Load(QString()));
    // A failed load leaves nothing to save to.
    nowhere.SetValue("<A>", "1");
    EXPECT_FALSE(nowhere.Save());
}

TEST_F(TagFileTest, SaveWritesOnlyAfterAChange)
{
    const QString name = write("kept.unl", "<A>1</A>\r\n");
    CTagFile file(name);
    // The file is removed behind the object's back; Save without a change writes nothing, so the
    // file stays gone.
    QFile::remove(name);
    EXPECT_TRUE(file.Save());
    EXPECT_FALSE(QFile::exists(name));

    file.SetValue("<A>", "2");
    EXPECT_TRUE(file.Save());
    EXPECT_EQ(read(name), QByteArray("<A>2</A>\r\n"));
    // Save does not clear the modified flag.
    EXPECT_TRUE(file.IsModified());
}

TEST_F(TagFileTest, SaveKeepsTheFilesPermissions)
{
    const QString name = write("private.unl", "<A>1</A>\r\n");
    const auto permissions = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup;
    ASSERT_TRUE(QFile::setPermissions(name, permissions));
    CTagFile file(name);
    file.SetValue("<A>", "2");
    ASSERT_TRUE(file.Save());
    const auto everyone = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::WriteGroup
        | QFile::ExeGroup | QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;
    // Only the nine permission bits are compared, which masks out the user bits that
    // QFile::permissions also reports.
    EXPECT_EQ(QFile::permissions(name) & everyone, permissions);
}

TEST_F(TagFileTest, FailedSaveLeavesTheOldFileIntact)
{
    const QByteArray old = "<AutomatName>QEN78</AutomatName>\r\n<SlowData>0102</SlowData>\r\n";
    const QString name = write("backup.bkp", old);
    // A large file fails while it is written, a small one only when it is flushed at the end.
    for (const int size : {20000, 550}) {
        CTagFile file(name);
        file.SetValue("<SlowData>", QByteArray(size, 'x'));
        {
            // The limit holds only in this scope, so the checks below and the final save run
            // without it.
            testing_support::FileSizeLimit limit(400);
            EXPECT_FALSE(file.Save()) << size;
        }
        EXPECT_TRUE(file.LastError().contains(name)) << file.LastError().toStdString();
        EXPECT_EQ(read(name), old) << size;
        // No temporary or partial file is left beside the original.
        EXPECT_EQ(QDir(m_dir.path()).entryList(QDir::Files), QStringList{"backup.bkp"});
    }

    // Without the limit, the same 20000-byte value saves and reads back.
    CTagFile file(name);
    file.SetValue("<SlowData>", QByteArray(20000, 'x'));
    EXPECT_TRUE(file.Save());
    EXPECT_EQ(ValueOf(CTagFile(name), "<SlowData>"), QByteArray(20000, 'x'));
}

// The ten header items in order, with an AutomatID holding zero bytes, an empty Field3, Field4
// only on request, and 10000 bytes of SlowData after them.
QByteArray Header(bool withField4, int descriptionLength = 10)
{
    QByteArray text = "<AutomatName>QEN 78 unit</AutomatName>\r\n"
                      "<AutomatNumber>0x0101</AutomatNumber>\r\n"
                      "<AutomatID>" + QByteArray("ID\0\0X", 5) + "</AutomatID>\r\n"
                      "<BurnerID>1234</BurnerID>\r\n"
                      "<UserID>3</UserID>\r\n"
                      "<LastSaveDate>20240305070809</LastSaveDate>\r\n";
    text += "<BackupDescription>" + QByteArray(descriptionLength, 'd') + "</BackupDescription>\r\n";
    text += "<Field2>f2</Field2>\r\n<Field3></Field3>\r\n";
    if (withField4)
        text += "<Field4>f4</Field4>\r\n";
    return text + "<SlowData>" + QByteArray(10000, 's') + "</SlowData>\r\n";
}

TEST_F(TagFileTest, BackupHeaderReadsTheTenItems)
{
    // The long description puts the later items, and a closing tag, across block borders.
    for (int length : {10, 4000, 4090, 9000}) {
        tUnloadHeader header;
        // Starts stale to show that an empty item overwrites the old value.
        header.Field3 = "stale";
        ASSERT_TRUE(CTagFile::ReadBackupHeader(write("full.unl", Header(true, length)), &header)) << length;
        EXPECT_EQ(header.AutomatName, QByteArray("QEN 78 unit"));
        EXPECT_EQ(header.AutomatNumber, QByteArray("0x0101"));
        EXPECT_EQ(header.AutomatID, QByteArray("ID\0\0X", 5));
        EXPECT_EQ(header.BurnerID, QByteArray("1234"));
        EXPECT_EQ(header.UserID, QByteArray("3"));
        EXPECT_EQ(header.LastSaveDate, QByteArray("20240305070809"));
        EXPECT_EQ(header.BackupDescription, QByteArray(length, 'd'));
        EXPECT_EQ(header.Field2, QByteArray("f2"));
        EXPECT_TRUE(header.Field3.isEmpty());
        EXPECT_EQ(header.Field4, QByteArray("f4"));
    }
}

TEST_F(TagFileTest, BackupHeaderWithoutAnItemAnswersFalseButKeepsTheOthers)
{
    tUnloadHeader header;
    // Without Field4 the call answers false but still fills the items it found.
    EXPECT_FALSE(CTagFile::ReadBackupHeader(write("nofield4.unl", Header(false, 5000)), &header));
    EXPECT_EQ(header.AutomatName, QByteArray("QEN 78 unit"));
    EXPECT_EQ(header.Field2, QByteArray("f2"));
    EXPECT_TRUE(header.Field4.isEmpty());

    header.AutomatName = "stale";
    // A missing file is not created, and the header is cleared: the stale AutomatName comes back
    // empty.
    EXPECT_FALSE(CTagFile::ReadBackupHeader(path("absent.unl"), &header));
    EXPECT_TRUE(header.AutomatName.isEmpty());
    EXPECT_FALSE(QFile::exists(path("absent.unl")));
    EXPECT_FALSE(CTagFile::ReadBackupHeader(write("empty.unl", QByteArray()), &header));
    // A null header is refused even for a complete file.
    EXPECT_FALSE(CTagFile::ReadBackupHeader(path("full.unl"), nullptr));
}

} // namespace
