// The unload file of a Vut unit: written from the pages the object holds, read back offline.
#include "tests/device/vut/unit_pages.h"
#include "tests/device/vut/vut_fixture.h"

#include "foundation/window_messages.h"
#include "tests/common/wait.h"

#include <QFile>
#include <QTemporaryDir>

namespace vut_testing {
namespace {

using S = CAutomatStatus;
using testing_support::deliverPosted;

// The message the unload caller is answered with, handed to the device through m_nUnloadArg.
constexpr platform::MessageId Done = WM_BACKUPOK;

class UnloadTest : public VutTest {
protected:
    // The fixture sets up everything OnUnloadPagesDone needs, which the tests then call directly:
    // pages and parameter info from the simulated unit, the user level, the identity, the caller,
    // the message and the file path.
    UnloadTest()
        : unit(sim::vutUnit())
    {
        LoadPages(*device, unit);
        EXPECT_TRUE(device->GenerateParamInfo());
        path = dir.filePath(QStringLiteral("unit.unl"));
        device->m_Login.nUsr = 2;
        device->m_Ident.sAutomatName = "Vut 27 SIM";
        device->m_Ident.nAutomatNumber = 0x0102;
        device->m_Ident.nBurnerID = 12345678;
        device->m_hUnloadCaller = caller.handle();
        device->m_nUnloadArg = static_cast<std::int32_t>(Done);
        device->m_sUnloadFile = path.toLocal8Bit();
    }

    // The value of an item of the unload file; none when the file does not hold it.
    std::optional<CStringB> Item(const CStringB &tag) const
    {
        CTagFile file;
        CStringB value;
        if (!file.Load(path) || !file.GetValue(tag, value))
            return std::nullopt;
        return value;
    }
    // The tag has the form of the offline test's ParameterNumber945Index1.
    std::optional<CStringB> Value(int nParNr, int nIx) const { return Item(CAutomatVut::ParameterTag(nParNr, nIx)); }

    sim::UnitModel unit;
    QTemporaryDir dir;
    QString path;
};

TEST_F(UnloadTest, TheFileHoldsTheHeadThePagesAndTheValuesTheUserMayRead)
{
    // true means every page was read, and the caller then gets Done with lParam 1.
    device->OnUnloadPagesDone(true);
    ASSERT_TRUE(deliverPosted());
    ASSERT_EQ(caller.count(Done), 1u);
    EXPECT_EQ(caller.of(Done)[0].lParam, 1);

    EXPECT_EQ(Item(unload_tag::AutomatNumber), CStringB("0x0102"));
    EXPECT_EQ(Item(unload_tag::BurnerID), CStringB("12345678"));
    // Every page from 1 on is written under its page tag with the exact bytes the object holds.
    for (std::size_t page = 1; page < device->m_tPageData.size(); ++page)
        EXPECT_EQ(Item(CAutomatVut::PageTag(static_cast<int>(page))), device->m_tPageData[page]) << page;
    tUnloadHeader header;
    CTagFile::ReadBackupHeader(path, &header);
    EXPECT_EQ(header.AutomatName, CStringB("Vut 27 SIM"));
    EXPECT_EQ(header.AutomatID, CStringB("0"));
    EXPECT_EQ(header.UserID, CStringB("2"));

    // Values as the unit keeps them, also the text, an indexed value and history fields.
    const std::vector<std::pair<int, int>> values = {{101, 0}, {102, 0}, {922, 1}, {953, 2}, {701, 0},
                                                     {701, 9}, {705, 4}, {709, 3}, {965, 12}};
    for (const auto &[number, index] : values) {
        SCOPED_TRACE(::testing::Message() << number << "[" << index << "]");
        // Each value is compared with the bytes the simulated unit itself holds for it.
        const sim::Bytes expected = unit.value(number, index);
        EXPECT_EQ(Value(number, index), ToBytes(expected));
    }
    // Read level 4: left out for a user of level 2.
    EXPECT_FALSE(Value(105, 0));
}

TEST_F(UnloadTest, TheMakersLevelGetsEveryValue)
{
    // At level 4 parameter 105 is written as well.
    device->m_Login.nUsr = 4;
    device->OnUnloadPagesDone(true);
    EXPECT_EQ(Value(105, 0), ToBytes(unit.value(105, 0)));
}

TEST_F(UnloadTest, TheCurveStatusWordsAndActiveOutputsComeFromTheStatusStore)
{
    for (const auto &[index, value] : std::vector<std::pair<int, std::uint16_t>>{
             {S::CurrentFuel, 1}, {S::CurveStatusWord3, 0x0303}, {S::CurveStatusWord2, 0x0202},
             {S::CurveStatusWord6, 0x0606}, {S::LoadPosition, 450}, {S::Phase, 60}})
        Set(index, value);
    // Status words are written as two-byte words, low byte first, under parameter numbers:
    // CurrentFuel as 926[0] and CurveStatusWord3 as 941[0].
    device->OnUnloadPagesDone(true);
    const std::vector<std::tuple<int, int, int>> items = {
        {926, 0, 1}, {941, 0, 0x0303}, {941, 1, 0x0202}, {942, 0, 0x0606}, {929, 0, 450}, {945, 0, 60}};
    for (const auto &[number, index, value] : items) {
        CStringB expected;
        PutWord(expected, value);
        EXPECT_EQ(Value(number, index), expected) << number << "[" << index << "]";
    }
}

TEST_F(UnloadTest, AStatusItemAboveTheUsersReadLevelIsLeftOut)
{
    // Read levels live in the pages, so after raising them above the user's level 2 the pages are
    // reloaded and the parameter info is built again.
    for (sim::VutDescriptor &d : unit.vut.descriptors)
        if (d.number == 929 || d.number == 941)
            d.readLevel = 3;
    LoadPages(*device, unit);
    device->GenerateParamInfo();
    Set(S::LoadPosition, 450);
    Set(S::CurveStatusWord3, 0x0303);
    device->OnUnloadPagesDone(true);
    EXPECT_FALSE(Value(929, 0));
    EXPECT_FALSE(Value(941, 0));
    EXPECT_FALSE(Value(941, 1));
    EXPECT_TRUE(Value(926, 0)) << "the status items the user may read are there";
    EXPECT_TRUE(Value(945, 0));
}

TEST_F(UnloadTest, ActiveOutputsOutsideThePagesAreTheStatusStoresAndOthersThereAreLeftOut)
{
    // Page 0xFF takes 934 and 936 out of the pages. Then 934's three indexes are filled from
    // FuelActive, AirActive and VsdActive, while 936 is left out.
    for (sim::VutDescriptor &d : unit.vut.descriptors)
        if (d.number == 934 || d.number == 936)
            d.page = 0xFF;
    LoadPages(*device, unit);
    device->GenerateParamInfo();
    Set(S::FuelActive, 1);
    Set(S::AirActive, 0);
    Set(S::VsdActive, 1);
    device->OnUnloadPagesDone(true);
    for (const auto &[index, value] : std::vector<std::pair<int, int>>{{0, 1}, {1, 0}, {2, 1}}) {
        CStringB expected;
        PutWord(expected, value);
        EXPECT_EQ(Value(934, index), expected) << index;
    }
    EXPECT_FALSE(Value(936, 0));
}

TEST_F(UnloadTest, AnExistingFileKeepsItsOtherItems)
{
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("<BackupDescription>kept</BackupDescription>\r\n<AutomatName>old</AutomatName>\r\n");
    }
    // Items the unload does not write, such as BackupDescription, stay in the file, and the ones
    // it writes replace the old text.
    device->OnUnloadPagesDone(true);
    tUnloadHeader header;
    CTagFile::ReadBackupHeader(path, &header);
    EXPECT_EQ(header.BackupDescription, CStringB("kept"));
    EXPECT_EQ(header.AutomatName, CStringB("Vut 27 SIM"));
}

TEST_F(UnloadTest, AFailedPageOrAMissingDirectoryFailsTheUnloadAndWritesNothing)
{
    // Two failing paths: a page read that failed, and a directory cut to a single entry. Each
    // sends WM_ERROR with wParam 5 and lParam 1 instead of Done, and neither creates the file.
    device->OnUnloadPagesDone(false);
    device->m_PageDir.resize(1);
    device->OnUnloadPagesDone(true);
    ASSERT_TRUE(deliverPosted());
    EXPECT_EQ(caller.count(Done), 0u);
    const std::vector<Recorder::Got> errors = caller.of(WM_ERROR);
    ASSERT_EQ(errors.size(), 2u);
    for (const Recorder::Got &e : errors)
        EXPECT_EQ(std::make_pair(e.wParam, e.lParam), std::make_pair(platform::WParam{5}, platform::LParam{1}));
    EXPECT_FALSE(QFile::exists(path));
}

} // namespace
} // namespace vut_testing
