/*
 * Tests the settings store and the helpers that make the program's files and folders private to
 * the user. The store keeps named values in backslash-nested sections of one text file. The
 * fixture points each store at a file two folders inside a fresh temporary folder. It reads the
 * bytes, mode and inode of that file directly, so each test checks what reached the disk and not
 * only what the store answers. Each changing write replaces the file whole. A batch collects
 * changes in memory until it is committed in one write. A file that cannot be read, or a path that
 * is no file, is left untouched.
 */
#include "platform/settings_store.h"

#include "platform/com_port_map.h"
#include "platform/private_folders.h"
#include "tests/common/file_replacements.h"
#include "tests/common/temporary_settings.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <climits>
#include <utility>
#include <sys/stat.h>
#include <unistd.h>

using platform::SettingsStore;

namespace {

class SettingsStoreTest : public ::testing::Test {
protected:
    // The file sits two folders below the temporary folder, so the store must create both folders
    // on opening.
    QString path() const { return m_dir.path() + QStringLiteral("/VELTRON/Torva/settings.conf"); }

    QByteArray fileContent() const
    {
        QFile file(path());
        // A file that cannot be opened reads as empty bytes.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    void writeFile(const QByteArray &content) const
    {
        // Parent folders are made first, so a test can lay down a file before any store exists.
        // Truncate replaces anything already there.
        QDir().mkpath(QFileInfo(path()).absolutePath());
        QFile file(path());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(content);
    }

    static mode_t modeOf(const QString &p)
    {
        struct stat s {};
        ::stat(QFile::encodeName(p).constData(), &s);
        // Only the permission bits are kept; for example, 0100600 for a regular file gives 0600.
        return s.st_mode & 0777;
    }

    static ino_t inodeOf(const QString &p)
    {
        struct stat s {};
        ::stat(QFile::encodeName(p).constData(), &s);
        // A changed inode after a write shows the file was replaced by a new one, not rewritten in
        // place.
        return s.st_ino;
    }

    // Removed with everything in it when the test ends.
    QTemporaryDir m_dir;
};

} // namespace

TEST_F(SettingsStoreTest, OpeningCreatesAPrivateFileAndFolders)
{
    SettingsStore store(path());
    ASSERT_TRUE(store.isOpen());
    EXPECT_TRUE(QFile::exists(path()));
    // The file is 0600 and both folders 0700, so only the owner can read the file or list the
    // folders.
    EXPECT_EQ(modeOf(path()), 0600u);
    EXPECT_EQ(modeOf(m_dir.path() + QStringLiteral("/VELTRON/Torva")), 0700u);
    EXPECT_EQ(modeOf(m_dir.path() + QStringLiteral("/VELTRON")), 0700u);
}

// Whichever makes the program's folders first, the settings or the port links, they are the
// user's alone; a looser folder of ours is tightened, the configuration folder itself is not.
class PrivateFoldersTest : public SettingsStoreTest {
protected:
    // Being a void function lets it use ASSERT_EQ, which fails the current test when chmod fails.
    static void setMode(const QString &p, mode_t mode) { ASSERT_EQ(::chmod(QFile::encodeName(p).constData(), mode), 0); }

    // Declared before the paths below, so root() is ready when they are initialised in declaration
    // order.
    const testing_support::TemporarySettings settings;
    const QString company = settings.root() + QStringLiteral("/VELTRON");
    const QString program = company + QStringLiteral("/Torva");
    const QString ports = program + QStringLiteral("/ports");
};

TEST_F(PrivateFoldersTest, AFileIsMadeOrTightenedToTheUsersAlone)
{
    const QString made = settings.root() + QStringLiteral("/made.conf");
    // Under umask 022, a file made with default permissions would come out 0644. The 0600 result
    // therefore comes from makePrivateFile itself. The old mask is restored before any assertion
    // can end the test.
    const mode_t mask = ::umask(022);
    const bool created = platform::makePrivateFile(made);
    ::umask(mask);
    ASSERT_TRUE(created);
    EXPECT_EQ(modeOf(made), 0600u);

    const QString loose = settings.root() + QStringLiteral("/loose.conf");
    QFile file(loose);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("kept");
    file.close();
    // An existing file is first loosened to 0644. makePrivateFile must narrow it to 0600 and keep
    // its four bytes.
    setMode(loose, 0644);
    ASSERT_TRUE(platform::makePrivateFile(loose));
    EXPECT_EQ(modeOf(loose), 0600u);
    EXPECT_EQ(QFile(loose).size(), 4);

    // A missing parent folder is not created here, so the call fails.
    EXPECT_FALSE(platform::makePrivateFile(settings.root() + QStringLiteral("/missing/x.conf")));
}

TEST_F(PrivateFoldersTest, ThePortLinksMadeFirstArePrivateAllTheWay)
{
    // The links are made before any settings file exists, so binding through the map alone must
    // create company, program and ports folders at 0700.
    ASSERT_EQ(platform::ComPortMap(ports).bind(QStringLiteral("/dev/null"), QStringLiteral("/dev/null")), 1);
    for (const QString &folder : {company, program, ports})
        EXPECT_EQ(modeOf(folder), 0700u) << folder.toStdString();
}

TEST_F(PrivateFoldersTest, ALooserFolderOfOursIsTightened)
{
    // Every folder is loosened first, including the configuration root, which must come out still
    // 0755.
    setMode(settings.root(), 0755);
    ASSERT_TRUE(QDir().mkpath(ports));
    setMode(company, 0755);
    setMode(program, 0775);
    setMode(ports, 0777);
    // Opening the store tightens the company and program folders. The ports folder is checked only
    // after a bind.
    ASSERT_TRUE(SettingsStore(program + QStringLiteral("/settings.conf")).isOpen());
    EXPECT_EQ(modeOf(company), 0700u);
    EXPECT_EQ(modeOf(program), 0700u);
    EXPECT_EQ(modeOf(settings.root()), 0755u) << "the user's configuration folder is not ours";
    ASSERT_EQ(platform::ComPortMap(ports).bind(QStringLiteral("/dev/null"), QStringLiteral("/dev/null")), 1);
    EXPECT_EQ(modeOf(ports), 0700u);

    // Only reading the links tightens the folder as well.
    setMode(ports, 0755);
    setMode(program, 0755);
    // Reading the single link made above tightens ports and program again.
    EXPECT_EQ(platform::ComPortMap(ports).entries().size(), 1);
    EXPECT_EQ(modeOf(ports), 0700u);
    EXPECT_EQ(modeOf(program), 0700u);
}

TEST_F(SettingsStoreTest, ValuesSurviveReopening)
{
    // Backslashes, quotes, a newline, a tab, an embedded NUL and a non-ASCII character must all
    // come back unchanged.
    const QString awkward = QStringLiteral(".\\OEM\\Mask.bmp \"quoted\"\nline\ttab") + QChar(0) + QStringLiteral("after \u20AC");
    {
        SettingsStore store(path());
        EXPECT_TRUE(store.setValue(QStringLiteral("Common"), QStringLiteral("PosX"), -5));
        // INT_MIN must round-trip at the very end of the number range.
        EXPECT_TRUE(store.setValue(QStringLiteral("Common"), QStringLiteral("Min"), INT_MIN));
        EXPECT_TRUE(store.setValue(QStringLiteral("OEM"), QStringLiteral("MaskLogo"), awkward));
        // A null QString is stored and read back as empty text, not as a missing value.
        EXPECT_TRUE(store.setValue(QStringLiteral("OEM"), QStringLiteral("Empty"), QString()));
        EXPECT_TRUE(store.setValue(QStringLiteral("OEM"), QStringLiteral("Digits"), QStringLiteral("123")));
    }
    SettingsStore store(path());
    EXPECT_EQ(store.value(QStringLiteral("Common"), QStringLiteral("PosX")), SettingsStore::Value(-5));
    EXPECT_EQ(store.value(QStringLiteral("Common"), QStringLiteral("Min")), SettingsStore::Value(INT_MIN));
    EXPECT_EQ(store.value(QStringLiteral("OEM"), QStringLiteral("MaskLogo")), SettingsStore::Value(awkward));
    EXPECT_EQ(store.value(QStringLiteral("OEM"), QStringLiteral("Empty")), SettingsStore::Value(QString()));
    // A text of digits stays a text.
    EXPECT_EQ(store.value(QStringLiteral("OEM"), QStringLiteral("Digits")), SettingsStore::Value(QStringLiteral("123")));
    // A value never set tests false.
    EXPECT_FALSE(store.value(QStringLiteral("OEM"), QStringLiteral("Missing")));
}

TEST_F(SettingsStoreTest, NamesCompareWithoutCaseAndKeepTheirFirstSpelling)
{
    SettingsStore store(path());
    ASSERT_TRUE(store.setValue(QStringLiteral("Common"), QStringLiteral("PosX"), 1));
    // Section and name match the first write regardless of case, so the value is overwritten while
    // the file keeps the first spelling.
    ASSERT_TRUE(store.setValue(QStringLiteral("COMMON"), QStringLiteral("posx"), 2));
    EXPECT_EQ(store.value(QStringLiteral("common"), QStringLiteral("POSX")), SettingsStore::Value(2));
    EXPECT_TRUE(fileContent().contains("[Common]\nPosX=2\n"));
}

TEST_F(SettingsStoreTest, SectionsNestAndListTheirDirectChildrenInNameOrder)
{
    SettingsStore store(path());
    // Automat is never created directly, yet it exists once a path below it does.
    for (const char *name : {"Automat\\Vut2X3X", "Automat\\Qen7_8", "Automat\\Qen12KL-Qad", "Automat\\Qen12KL",
                             "Automat\\Qen12KL\\Deeper"})
        ASSERT_TRUE(store.createSection(QString::fromLatin1(name)));
    EXPECT_TRUE(store.hasSection(QStringLiteral("Automat")));
    // Only direct children are listed, so Deeper is absent. Names sort character by character:
    // Qen12KL comes before Qen12KL-Qad as its prefix, and before Qen7_8 because '1' is less than
    // '7'.
    EXPECT_EQ(store.subSections(QStringLiteral("Automat")),
              QStringList({QStringLiteral("Qen12KL"), QStringLiteral("Qen12KL-Qad"), QStringLiteral("Qen7_8"),
                           QStringLiteral("Vut2X3X")}));
    EXPECT_TRUE(store.subSections(QStringLiteral("Automat\\Vut2X3X")).isEmpty());
    // An unknown section gives an empty list, not an error.
    EXPECT_TRUE(store.subSections(QStringLiteral("Nothing")).isEmpty());
}

TEST_F(SettingsStoreTest, DeletingValuesAndSections)
{
    SettingsStore store(path());
    ASSERT_TRUE(store.setValue(QStringLiteral("Common\\TimSel_Slow"), QStringLiteral("StatusPagePeriod"), 10000));
    EXPECT_TRUE(store.deleteValue(QStringLiteral("Common\\TimSel_Slow"), QStringLiteral("StatusPagePeriod")));
    // Deleting a value that is already gone reports false.
    EXPECT_FALSE(store.deleteValue(QStringLiteral("Common\\TimSel_Slow"), QStringLiteral("StatusPagePeriod")));
    // A section with sub-sections stays.
    EXPECT_FALSE(store.deleteSection(QStringLiteral("Common")));
    EXPECT_TRUE(store.deleteSection(QStringLiteral("Common\\TimSel_Slow")));
    // Once its only child is gone, Common can be deleted; a second attempt finds nothing and
    // fails.
    EXPECT_TRUE(store.deleteSection(QStringLiteral("Common")));
    EXPECT_FALSE(store.deleteSection(QStringLiteral("Common")));

    // A fresh store reads the file, showing that the deletions reached it.
    SettingsStore reopened(path());
    EXPECT_FALSE(reopened.hasSection(QStringLiteral("Common")));
}

TEST_F(SettingsStoreTest, NamesThatTheFileCannotHoldAreRefused)
{
    SettingsStore store(path());
    const QString section = QStringLiteral("S");
    // Each refused name would break a line of the file: an equals sign, a line break, a leading
    // space, an opening bracket, an empty part between two backslashes, a closing bracket in a
    // section, and an empty section.
    EXPECT_FALSE(store.setValue(section, QStringLiteral("a=b"), 1));
    EXPECT_FALSE(store.setValue(section, QStringLiteral("a\nb"), 1));
    EXPECT_FALSE(store.setValue(section, QStringLiteral(" padded"), 1));
    EXPECT_FALSE(store.setValue(section, QStringLiteral("[x"), 1));
    EXPECT_FALSE(store.setValue(QStringLiteral("A\\\\B"), QStringLiteral("n"), 1));
    EXPECT_FALSE(store.setValue(QStringLiteral("A]"), QStringLiteral("n"), 1));
    EXPECT_FALSE(store.setValue(QString(), QStringLiteral("n"), 1));
    // No refused call leaves its section behind.
    EXPECT_FALSE(store.hasSection(section));
}

TEST_F(SettingsStoreTest, EveryWriteReplacesTheFileWholeAndPrivate)
{
    // The file starts at 0644 to show that a replacing write brings it to 0600.
    writeFile("[Common]\nPosX=1\n");
    ::chmod(QFile::encodeName(path()).constData(), 0644);
    SettingsStore store(path());
    const ino_t before = inodeOf(path());

    // The value already held: nothing is written.
    ASSERT_TRUE(store.setValue(QStringLiteral("Common"), QStringLiteral("PosX"), 1));
    EXPECT_EQ(inodeOf(path()), before);

    ASSERT_TRUE(store.setValue(QStringLiteral("Common"), QStringLiteral("PosX"), 2));
    // A changed value is written to a new file, so the inode differs, and the new file is 0600
    // whatever the old mode was.
    EXPECT_NE(inodeOf(path()), before);
    EXPECT_EQ(modeOf(path()), 0600u);
    // No temporary file is left behind.
    EXPECT_EQ(QDir(QFileInfo(path()).absolutePath()).entryList(QDir::Files | QDir::Hidden),
              QStringList({QStringLiteral("settings.conf")}));
}

TEST_F(SettingsStoreTest, ABatchOfChangesReachesTheFileInOneWrite)
{
    SettingsStore store(path());
    ASSERT_TRUE(store.setValue(QStringLiteral("Common"), QStringLiteral("PosX"), 1));
    ASSERT_TRUE(store.setValue(QStringLiteral("Common"), QStringLiteral("Old"), 1));
    // Counts replacements of the file from here on. The two values above were written before it
    // started watching.
    testing_support::FileReplacements writes(path());
    ASSERT_TRUE(writes.watching());

    store.beginBatch();
    ASSERT_TRUE(store.setValue(QStringLiteral("Common"), QStringLiteral("PosX"), 2));
    ASSERT_TRUE(store.setValue(QStringLiteral("Trend\\Colors"), QStringLiteral("First"), QStringLiteral("red")));
    ASSERT_TRUE(store.deleteValue(QStringLiteral("Common"), QStringLiteral("Old")));
    ASSERT_TRUE(store.createSection(QStringLiteral("Automat\\Qen")));
    // The store answers with the batch's values before the file has them.
    EXPECT_EQ(store.value(QStringLiteral("Common"), QStringLiteral("PosX")), SettingsStore::Value(2));
    EXPECT_FALSE(store.value(QStringLiteral("Common"), QStringLiteral("Old")));
    // Nothing is written yet, and a second store reading the file still sees 1.
    EXPECT_EQ(writes.count(), 0);
    EXPECT_EQ(SettingsStore(path()).value(QStringLiteral("Common"), QStringLiteral("PosX")), SettingsStore::Value(1));

    ASSERT_TRUE(store.commitBatch());
    // Four changes of different kinds, set, new section with a value, delete, and create, reach
    // the file in one replacement.
    EXPECT_EQ(writes.count(), 1);
    SettingsStore reopened(path());
    EXPECT_EQ(reopened.value(QStringLiteral("Common"), QStringLiteral("PosX")), SettingsStore::Value(2));
    EXPECT_EQ(reopened.value(QStringLiteral("Trend\\Colors"), QStringLiteral("First")),
              SettingsStore::Value(QStringLiteral("red")));
    EXPECT_FALSE(reopened.value(QStringLiteral("Common"), QStringLiteral("Old")));
    EXPECT_TRUE(reopened.hasSection(QStringLiteral("Automat\\Qen")));

    // A batch that changes nothing writes nothing; after it every change writes again.
    store.beginBatch();
    ASSERT_TRUE(store.setValue(QStringLiteral("Common"), QStringLiteral("PosX"), 2));
    EXPECT_TRUE(store.commitBatch());
    EXPECT_EQ(writes.count(), 0);
    // Outside a batch, each real change writes the file at once.
    ASSERT_TRUE(store.setValue(QStringLiteral("Common"), QStringLiteral("PosX"), 3));
    EXPECT_EQ(writes.count(), 1);
}

TEST_F(SettingsStoreTest, ABatchThatCannotBeWrittenIsReportedAndDropped)
{
    SettingsStore store(path());
    ASSERT_TRUE(store.setValue(QStringLiteral("Common"), QStringLiteral("PosX"), 1));
    store.beginBatch();
    ASSERT_TRUE(store.setValue(QStringLiteral("Common"), QStringLiteral("PosX"), 2));
    // A folder in the file's place: the write cannot replace it.
    ASSERT_TRUE(QFile::remove(path()));
    ASSERT_TRUE(QDir().mkpath(path() + QStringLiteral("/inside")));

    // The commit fails, and the batch is dropped from memory too. PosX then reads as missing,
    // neither the batch's 2 nor the earlier 1.
    EXPECT_FALSE(store.commitBatch());
    EXPECT_FALSE(store.value(QStringLiteral("Common"), QStringLiteral("PosX")));
    // The folder still stands where the file was.
    EXPECT_TRUE(QFileInfo(path()).isDir());
}

TEST_F(SettingsStoreTest, ReadsAFileEditedByHand)
{
    // CRLF endings, comment lines starting with # or ;, spaces around section and value names, and
    // a quoted value are all accepted.
    writeFile("# comment\r\n"
              "; another\r\n"
              "[ Common ]\r\n"
              "  ProcDatPeriod = 3000  \r\n"
              "Unsigned=4294967295\r\n"
              "Word = not a number\r\n"
              "[OEM]\r\n"
              "MaskLogo=\".\\OEM\\Mask.bmp\"\r\n");
    SettingsStore store(path());
    // The padded value reads as the number 3000.
    EXPECT_EQ(store.value(QStringLiteral("Common"), QStringLiteral("ProcDatPeriod")), SettingsStore::Value(3000));
    // A registry number is 32 bits: an unsigned value reads as the same bits.
    EXPECT_EQ(store.value(QStringLiteral("Common"), QStringLiteral("Unsigned")), SettingsStore::Value(-1));
    // Text that is no number stays text, trimmed of the spaces around it.
    EXPECT_EQ(store.value(QStringLiteral("Common"), QStringLiteral("Word")),
              SettingsStore::Value(QStringLiteral("not a number")));
    // The quotes are stripped, and the backslashes are kept as they stand.
    EXPECT_EQ(store.value(QStringLiteral("OEM"), QStringLiteral("MaskLogo")),
              SettingsStore::Value(QStringLiteral(".\\OEM\\Mask.bmp")));
}

TEST_F(SettingsStoreTest, LinesThatCannotBeReadAreKeptAsideBeforeTheFirstWrite)
{
    // The stray line before any section and the value with no closing quote make the file partly
    // unreadable.
    const QByteArray original("stray line\n[Common]\nPosX=1\nbroken=\"no end\n");
    writeFile(original);
    SettingsStore store(path());
    EXPECT_EQ(store.value(QStringLiteral("Common"), QStringLiteral("PosX")), SettingsStore::Value(1));
    // The first write copies the original bytes, unchanged, to a .bad file beside the store's
    // file.
    ASSERT_TRUE(store.setValue(QStringLiteral("Common"), QStringLiteral("PosY"), 2));
    QFile bad(path() + QStringLiteral(".bad"));
    ASSERT_TRUE(bad.open(QIODevice::ReadOnly));
    EXPECT_EQ(bad.readAll(), original);
}

TEST_F(SettingsStoreTest, LinesThatCannotBeReadAreNamedAndReadAsMissing)
{
    // Latin-1 "\xe4" and a cut multi-byte sequence are no UTF-8: no replacement character is taken.
    writeFile("[Common]\n"
              "PosX=1\n"
              "Unterminated=\"no end\n"
              "MaskLogo=\".\\OEM\\M\xe4sk.bmp\"\n"
              "no equals sign\n"
              "[Automat\\Qen12KL-Qad]\n"
              "LoginPassword23=\"ab\xc3\"\n"
              "[Broken\n"
              "LoginPassword4=\"x\"\n");
    SettingsStore store(path());
    EXPECT_EQ(store.unreadableValues(),
              (QStringList{"Common\\Unterminated", "Common\\MaskLogo", "line 5", "Automat\\Qen12KL-Qad\\LoginPassword23",
                           "line 8", "line 9"}));
    EXPECT_EQ(store.value(QStringLiteral("Common"), QStringLiteral("PosX")), SettingsStore::Value(1));
    // The readable PosX survives beside them, while each named value reads as missing.
    for (const auto &[section, name] : {std::pair{"Common", "Unterminated"}, {"Common", "MaskLogo"},
                                        {"Automat\\Qen12KL-Qad", "LoginPassword23"}})
        EXPECT_FALSE(store.value(QString::fromLatin1(section), QString::fromLatin1(name))) << name;

    // The text as it was goes aside with the first write; the file written is whole again.
    const QByteArray original = fileContent();
    ASSERT_TRUE(store.setValue(QStringLiteral("Common"), QStringLiteral("PosY"), 2));
    QFile bad(path() + QStringLiteral(".bad"));
    ASSERT_TRUE(bad.open(QIODevice::ReadOnly));
    EXPECT_EQ(bad.readAll(), original);
    // The set-aside copy is private too.
    EXPECT_EQ(modeOf(path() + QStringLiteral(".bad")), 0600u);
    // A store opening the rewritten file finds nothing unreadable.
    EXPECT_TRUE(SettingsStore(path()).unreadableValues().isEmpty());
}

TEST_F(SettingsStoreTest, AFileThatCannotBeReadIsNeverOverwritten)
{
    if (::geteuid() == 0)
        GTEST_SKIP() << "root reads every file";
    writeFile("[Common]\nPosX=1\n");
    ::chmod(QFile::encodeName(path()).constData(), 0200);
    SettingsStore store(path());
    EXPECT_FALSE(store.isOpen());
    EXPECT_FALSE(store.value(QStringLiteral("Common"), QStringLiteral("PosX")));
    EXPECT_FALSE(store.setValue(QStringLiteral("Common"), QStringLiteral("PosX"), 2));
    EXPECT_FALSE(store.createSection(QStringLiteral("Other")));
    ::chmod(QFile::encodeName(path()).constData(), 0600);
    // With read permission back, the original bytes are intact.
    EXPECT_EQ(fileContent(), QByteArray("[Common]\nPosX=1\n"));
}

TEST_F(SettingsStoreTest, APathThatIsNoFileIsNeverReplaced)
{
    // A folder at the file's path: opening fails, and no write replaces it.
    ASSERT_TRUE(QDir().mkpath(path()));
    SettingsStore store(path());
    EXPECT_FALSE(store.isOpen());
    EXPECT_FALSE(store.setValue(QStringLiteral("Common"), QStringLiteral("PosX"), 2));
    EXPECT_TRUE(QFileInfo(path()).isDir());
}

TEST_F(SettingsStoreTest, UserFileFollowsXdgConfigHome)
{
    // EXPECT does not end the test, so the saved value is always put back at the end.
    const QByteArray previous = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", "/somewhere/config");
    // An absolute value is used as the base, followed by the two names and settings.conf.
    EXPECT_EQ(SettingsStore::userFilePath(QStringLiteral("VELTRON"), QStringLiteral("Torva")),
              QStringLiteral("/somewhere/config/VELTRON/Torva/settings.conf"));
    // A relative value is ignored, as XDG has it.
    qputenv("XDG_CONFIG_HOME", "relative");
    EXPECT_EQ(SettingsStore::userFilePath(QStringLiteral("VELTRON"), QStringLiteral("Torva")),
              QDir::homePath() + QStringLiteral("/.config/VELTRON/Torva/settings.conf"));
    qputenv("XDG_CONFIG_HOME", previous);
}
