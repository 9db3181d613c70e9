// Backing a Qen78 and a Qen unit up into a ".bkp" file and restoring the file into a second
// unit, through the real link; the refusals; link faults in the middle.
#include "tests/device/qen/write_fixture.h"

#include "device/qen_backup_file.h"
#include "foundation/ansi_text.h"

#include "tests/common/file_size_limit.h"

#include <QFile>

#include <optional>

namespace {

using namespace qen_testing;

std::uint16_t PointerAt(const sim::UnitModel &unit, std::uint16_t directory)
{
    return static_cast<std::uint16_t>(unit.eeprom[directory] | unit.eeprom[directory + 1u] << 8);
}

// A Qen78 unit like the fixture's with other data in the blocks a restore carries (the
// lengths stay) and another page 90.
sim::UnitModel OtherQen78Unit()
{
    sim::UnitModel unit = sim::qen78Unit();
    for (const auto &block : qen_backup::Qen78Blocks) {
        if (block.number == 14 || (block.number >= 19 && block.number <= 22))
            continue; // information pages: the unit must stay loadable
        const std::uint16_t at = PointerAt(unit, block.directory);
        const int length = block.Length(unit.eeprom[at + 1u]);
        for (int i = 2; i < length; ++i)
            unit.eeprom[at + static_cast<std::size_t>(i)] ^= 0x5A;
    }
    for (std::uint8_t &b : unit.pages[90])
        b ^= 0x33;
    return unit;
}

// A Qen unit like the fixture's whose block 7 holds other data of the same length.
sim::UnitModel OtherQenUnit()
{
    sim::UnitModel unit = sim::qenUnit();
    const std::uint16_t at = PointerAt(unit, sim::qen_directory::Block7);
    const int length = unit.eeprom[at + 1u];
    for (int i = 1; i < length; ++i)
        unit.eeprom[at + 1u + static_cast<std::size_t>(i)] ^= 0x5A;
    return unit;
}

template<class Device>
class BackupRestore : public ::testing::Test {
protected:
    using Rig = QenRig<Device>;

    std::unique_ptr<Rig> Unit(sim::UnitModel model)
    {
        auto rig = std::make_unique<Rig>(std::move(model));
        EXPECT_TRUE(rig->Start());
        rig->sim.clearTranscript();
        return rig;
    }
    CStringB File(const char *name) const { return (dir.path() + "/" + name).toLocal8Bit(); }

    // Runs a backup or a restore as the backup page does: its answer, or WM_ERROR with its code.
    struct Outcome {
        bool started = false;
        std::optional<platform::WParam> error;
        bool done = false;
    };
    Outcome Run(Rig &rig, bool backup, const CStringB &file)
    {
        const platform::MessageId msg = backup ? WM_BACKUPOK : WM_EEPROMADDR;
        Outcome outcome;
        outcome.started = rig.device->StartBkpRst(rig.page.handle(), msg, backup, !backup, file, InvertBytes(file),
                                                  CStringB());
        processEventsUntil([&] { return rig.page.count(msg) > 0 || rig.page.count(WM_ERROR) > 0; });
        if (rig.page.count(WM_ERROR) > 0)
            outcome.error = rig.page.of(WM_ERROR)[0].wParam;
        outcome.done = rig.page.count(msg) > 0;
        // The exchange is over once write access is closed and exclusive mode has ended.
        processEventsUntil([&] { return !rig.sim.unit().state.writeOpen && !rig.frame.exclusive; });
        return outcome;
    }
    // A restore into target of the backup of source, asked for with a file name whose
    // complement is broken, starts nothing and is reported to the device's parent.
    void ExpectBrokenNameRefused(sim::UnitModel source, sim::UnitModel target)
    {
        const CStringB file = File("unit.bkp");
        {
            auto a = Unit(std::move(source));
            ASSERT_TRUE(Run(*a, true, file).done);
        }
        auto b = Unit(std::move(target));
        Rig &rig = *b;
        CStringB inverse = InvertBytes(file);
        inverse[0] = static_cast<char>(inverse[0] ^ 0x01);
        EXPECT_FALSE(rig.device->StartBkpRst(rig.page.handle(), WM_EEPROMADDR, false, true, file, inverse, {}));
        ASSERT_TRUE(processEventsUntil([&] { return rig.parent.count(WM_ERROR) > 0; }));
        EXPECT_EQ(rig.parent.of(WM_ERROR)[0].wParam, 268u);
        EXPECT_EQ(rig.page.count(WM_ERROR), 0u);
        EXPECT_TRUE(rig.WireOnce().empty());
        EXPECT_FALSE(rig.frame.exclusive);
    }

    // A restore of file into a unit whose memory cannot be read fails before anything is
    // written.
    void ExpectFailedWithoutMemory(Rig &rig, const CStringB &file)
    {
        rig.sim.addFault(sim::namedFault("refused")->on(sim::code::ReadEeprom).always());
        const Outcome restore = Run(rig, false, file);
        EXPECT_EQ(restore.error, 7u);
        EXPECT_GE(rig.CountOnWire("read-eeprom"), 1u);
        EXPECT_FALSE(Wrote(rig));
        EXPECT_EQ(rig.CountOnWire("write 83"), 0u);
        EXPECT_FALSE(rig.frame.exclusive);
    }

    static bool Wrote(const Rig &rig)
    {
        for (const std::string &call : rig.WireOnce())
            if (call.rfind("write-eeprom", 0) == 0 || call.rfind("write-node", 0) == 0)
                return true;
        return false;
    }

    QTemporaryDir dir;
};

using Qen78Backup = BackupRestore<CAutomatQen78>;
using QenBackup = BackupRestore<CAutomatQen>;

TEST_F(Qen78Backup, ABackupRestoredIntoASecondUnitMakesBothEqual)
{
    const CStringB file = File("unit.bkp");
    sim::UnitModel first;
    {
        auto a = Unit(sim::qen78Unit());
        const Outcome backup = Run(*a, true, file);
        ASSERT_TRUE(backup.started);
        ASSERT_TRUE(backup.done) << (backup.error ? *backup.error : 999);
        EXPECT_FALSE(a->frame.exclusive);
        EXPECT_FALSE(Wrote(*a));
        first = a->sim.unit();
    }
    qen_backup::Qen78Values values;
    ASSERT_EQ(qen_backup::ReadQen78(ConvertToWide(file), values), qen_backup::Check::Valid);
    EXPECT_EQ(values.BurnerID, "1234AbCd");
    EXPECT_EQ(values.BackupRestore90, ToBytes(first.pages.at(90)));

    auto b = Unit(OtherQen78Unit());
    ASSERT_NE(b->sim.unit().eeprom, first.eeprom);
    const Outcome restore = Run(*b, false, file);
    ASSERT_TRUE(restore.started);
    EXPECT_TRUE(restore.done) << (restore.error ? *restore.error : 999);
    EXPECT_FALSE(restore.error.has_value());
    const sim::UnitModel second = b->sim.unit();
    EXPECT_TRUE(second.eeprom == first.eeprom) << "the memories differ";
    EXPECT_EQ(second.pages.at(90), first.pages.at(90));
    EXPECT_EQ(second.state.restore, sim::UnitState::Restore::Done);
    EXPECT_FALSE(second.state.writeOpen);
    EXPECT_FALSE(b->frame.exclusive);
    // Keys around the writes, the password again, the information pages read again.
    const auto wire = b->WireOnce();
    const auto at = [&](const std::string &call) { return std::find(wire.begin(), wire.end(), call) - wire.begin(); };
    EXPECT_LT(at(OpeningKey[2]), at("read 46[0]") + 100);
    EXPECT_LT(at(OpeningKey[2]), at(ClosingKey[0]));
    EXPECT_EQ(b->CountOnWire("login L2 Er42bd"), 1u);
    EXPECT_EQ(b->page.count(WM_PARAMINFOPAGE), 3u);
    EXPECT_FALSE(b->frame.logContains("Data'5a"));
}

TEST_F(Qen78Backup, AUnitWithoutAValidBurnerIdIsNotBackedUp)
{
    auto a = Unit(sim::qen78Unit());
    a->sim.withUnit([](sim::UnitModel &u) { u.setValue(113, 0, sim::textBytes("burnErId")); });
    const Outcome backup = Run(*a, true, File("none.bkp"));
    EXPECT_EQ(backup.error, 0u);
    EXPECT_FALSE(QFile::exists(ConvertToWide(File("none.bkp"))));
}

// A burner ID that could not be read is a failure, never taken for an invalid one (backup) or
// for another burner's (restore).
TEST_F(Qen78Backup, ABurnerIdThatCannotBeReadIsAFailedBackup)
{
    auto a = Unit(sim::qen78Unit());
    a->sim.addFault(sim::namedFault("refused-error-bit")->onParameter(113).on(sim::code::ReadParam).always());
    const Outcome backup = Run(*a, true, File("unread.bkp"));
    EXPECT_FALSE(backup.done);
    EXPECT_EQ(backup.error, 5u);
    EXPECT_EQ(a->page.of(WM_ERROR)[0].lParam, 1);
    EXPECT_FALSE(QFile::exists(ConvertToWide(File("unread.bkp"))));
}

TEST_F(Qen78Backup, AFileThatCannotBeSavedIsAFailedBackupAndKeepsTheOlderFile)
{
    const QByteArray older = "<CRCSignature>1</CRCSignature>\r\n";
    QFile kept(ConvertToWide(File("kept.bkp")));
    ASSERT_TRUE(kept.open(QIODevice::WriteOnly));
    kept.write(older);
    kept.close();
    struct Case {
        const char *name;
        const char *file;
        std::optional<rlim_t> limit;
    };
    // The whole file fits any write buffer: the full disk shows only when it is flushed.
    for (const Case &c : {Case{"missing folder", "missing/folder/unit.bkp", {}}, Case{"full disk", "kept.bkp", 300}}) {
        auto a = Unit(sim::qen78Unit());
        std::optional<testing_support::FileSizeLimit> limit;
        if (c.limit)
            limit.emplace(*c.limit);
        const Outcome backup = Run(*a, true, File(c.file));
        limit.reset();
        EXPECT_FALSE(backup.done) << c.name;
        EXPECT_EQ(backup.error, 5u) << c.name;
        ASSERT_EQ(a->page.count(WM_ERROR), 1u) << c.name;
        EXPECT_EQ(a->page.of(WM_ERROR)[0].lParam, 1) << c.name << ": reported as a failed backup";
        EXPECT_FALSE(a->frame.exclusive) << c.name;
    }
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), older);
}

TEST_F(Qen78Backup, ALinkFaultMidBackupIsAFailedBackup)
{
    auto a = Unit(sim::qen78Unit());
    a->sim.addFault(sim::namedFault("silence")->on(sim::code::ReadEeprom).after(6).times(3));
    const Outcome backup = Run(*a, true, File("lost.bkp"));
    EXPECT_FALSE(backup.done);
    EXPECT_EQ(backup.error, 5u);
    EXPECT_EQ(a->page.of(WM_ERROR)[0].lParam, 1);
    EXPECT_FALSE(a->frame.exclusive);
    EXPECT_FALSE(QFile::exists(ConvertToWide(File("lost.bkp"))));
}

class Qen78Restore : public Qen78Backup {
protected:
    void SetUp() override
    {
        auto a = Unit(sim::qen78Unit());
        ASSERT_TRUE(Run(*a, true, file).done);
    }
    const CStringB file = File("unit.bkp");
};

TEST_F(Qen78Restore, AFileOfAnotherBurnerIsRefused)
{
    sim::UnitModel other = OtherQen78Unit();
    other.setValue(113, 0, sim::textBytes("9999AbCd"));
    auto b = Unit(other);
    const Outcome restore = Run(*b, false, file);
    EXPECT_EQ(restore.error, 1u);
    EXPECT_FALSE(Wrote(*b));
    EXPECT_EQ(b->CountOnWire("write 83"), 0u);
}

TEST_F(Qen78Restore, ABurnerIdThatCannotBeReadIsAFailedRestore)
{
    auto b = Unit(OtherQen78Unit());
    b->sim.addFault(sim::namedFault("refused-error-bit")->onParameter(113).on(sim::code::ReadParam).always());
    const Outcome restore = Run(*b, false, file);
    EXPECT_EQ(restore.error, 7u);
    EXPECT_FALSE(Wrote(*b));
    EXPECT_EQ(b->CountOnWire("write 83"), 0u);
    EXPECT_FALSE(b->frame.exclusive);
}

// The lengths of the unit's blocks are unknown: nothing may be written.
TEST_F(Qen78Restore, AMemoryDirectoryThatCannotBeReadIsAFailedRestore)
{
    auto b = Unit(OtherQen78Unit());
    ExpectFailedWithoutMemory(*b, file);
}

TEST_F(Qen78Restore, AUnitWithoutABurnerIdOfItsOwnTakesAnyBackup)
{
    sim::UnitModel blank = OtherQen78Unit();
    blank.setValue(113, 0, sim::textBytes("burnErId"));
    auto b = Unit(blank);
    const Outcome restore = Run(*b, false, file);
    EXPECT_TRUE(restore.done);
}

TEST_F(Qen78Restore, AChangedFileIsRefused)
{
    QFile f(ConvertToWide(file));
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    QByteArray text = f.readAll();
    const qsizetype at = text.indexOf("<dataBlock17>") + 14;
    text[at] = static_cast<char>(text[at] ^ 0x01);
    f.seek(0);
    f.write(text);
    f.close();
    auto b = Unit(OtherQen78Unit());
    const Outcome restore = Run(*b, false, file);
    EXPECT_EQ(restore.error, 3u);
    EXPECT_TRUE(b->WireOnce().empty());
}

TEST_F(Qen78Restore, BlocksOfOtherLengthsAreRefusedBeforeAnythingIsWritten)
{
    sim::UnitModel other = OtherQen78Unit();
    // Block 17 of this unit is one byte longer.
    other.eeprom[PointerAt(other, qen_backup::Qen78Blocks[2].directory) + 1u] += 1;
    auto b = Unit(other);
    const Outcome restore = Run(*b, false, file);
    EXPECT_EQ(restore.error, 2u);
    EXPECT_FALSE(Wrote(*b));
    EXPECT_EQ(b->CountOnWire("write 83"), 0u);
}

TEST_F(Qen78Restore, AnUnreadyUnitGetsNothingWrittenAndItsAccessClosed)
{
    sim::UnitModel other = OtherQen78Unit();
    other.stateBytes.restoreReady = 0x07;
    auto b = Unit(other);
    const Outcome restore = Run(*b, false, file);
    EXPECT_EQ(restore.error, 8u);
    EXPECT_FALSE(restore.done);
    // Page 90 goes before the status is read; no block is written.
    EXPECT_EQ(b->CountOnWire("write-eeprom"), 0u);
    const auto wire = b->WireOnce();
    ASSERT_GE(wire.size(), 3u);
    EXPECT_EQ(b->CountOnWire("write 83[0] C3"), 1u);
    EXPECT_FALSE(b->sim.unit().state.writeOpen);
    EXPECT_FALSE(b->frame.exclusive);
}

// The statuses a unit shows are settings: a restore waits for the ones it was given.
TEST_F(Qen78Restore, TheRestoreStatusesAreTheOnesTheDeviceWasGiven)
{
    sim::UnitModel other = OtherQen78Unit();
    other.stateBytes.restoreReady = 150;
    other.stateBytes.restoreDone = 151;
    {
        auto b = Unit(other);
        EXPECT_EQ(Run(*b, false, file).error, 8u) << "the defaults are not this unit's";
    }
    auto b = Unit(other);
    b->device->SetRestoreStatus({.ready = 150, .done = 151});
    const Outcome restore = Run(*b, false, file);
    EXPECT_TRUE(restore.done);
    EXPECT_FALSE(restore.error.has_value());
    EXPECT_EQ(b->sim.unit().state.restore, sim::UnitState::Restore::Done);
}

TEST_F(Qen78Restore, ALinkFaultMidRestoreClosesAccessAndReportsTheFailure)
{
    auto b = Unit(OtherQen78Unit());
    b->sim.addFault(sim::namedFault("silence")->on(sim::code::WriteEeprom).after(2).times(3));
    const CStringB name = file;
    ASSERT_TRUE(b->device->StartBkpRst(b->page.handle(), WM_EEPROMADDR, false, true, name, InvertBytes(name), {}));
    ASSERT_TRUE(processEventsUntil([&] { return b->page.count(WM_ERROR) > 0; }));
    EXPECT_EQ(b->page.of(WM_ERROR)[0].wParam, 7u);
    // The frame's reconnection opens the lost link again, whenever the link drops it: the
    // failed job may close it only after the error has been reported.
    ASSERT_TRUE(processEventsUntil([&] {
        if (!b->broker->IsComOpen())
            b->broker->ComInit(platform::WindowHandle::None, b->Port);
        return !b->sim.unit().state.writeOpen && !b->frame.exclusive;
    }));
    const auto wire = b->WireOnce();
    EXPECT_EQ(std::vector<std::string>(wire.end() - 3, wire.end()), ClosingKey);
    EXPECT_EQ(b->page.count(WM_EEPROMADDR), 0u);
}

// A restore is never cut off by another: the second is refused and the first goes on to its end.
TEST_F(Qen78Restore, ASecondRestoreWhileOneRunsIsRefused)
{
    auto b = Unit(OtherQen78Unit());
    const CStringB name = file;
    ASSERT_TRUE(b->device->StartBkpRst(b->page.handle(), WM_EEPROMADDR, false, true, name, InvertBytes(name), {}));
    ASSERT_TRUE(processEventsUntil([&] { return b->CountOnWire("write-eeprom") > 0; }));
    EXPECT_FALSE(b->device->StartBkpRst(b->page.handle(), WM_EEPROMADDR, false, true, name, InvertBytes(name), {}));
    ASSERT_TRUE(processEventsUntil([&] { return b->page.count(WM_EEPROMADDR) > 0 && !b->frame.exclusive; }));
    EXPECT_EQ(b->page.count(WM_ERROR), 0u);
    EXPECT_FALSE(b->sim.unit().state.writeOpen);
    EXPECT_EQ(b->CountOnWire(OpeningKey[0]), 1u);
}

TEST_F(Qen78Backup, AFileNameWhoseComplementIsBrokenStartsNoRestore)
{
    ExpectBrokenNameRefused(sim::qen78Unit(), OtherQen78Unit());
}

TEST_F(QenBackup, AFileNameWhoseComplementIsBrokenStartsNoRestore)
{
    ExpectBrokenNameRefused(sim::qenUnit(), OtherQenUnit());
}

TEST_F(QenBackup, ABackupRestoredIntoASecondUnitMakesBothEqual)
{
    const CStringB file = File("qen.bkp");
    sim::UnitModel first;
    {
        auto a = Unit(sim::qenUnit());
        const Outcome backup = Run(*a, true, file);
        ASSERT_TRUE(backup.done) << (backup.error ? *backup.error : 999);
        first = a->sim.unit();
    }
    qen_backup::QenValues values;
    ASSERT_EQ(qen_backup::ReadQen(ConvertToWide(file), values), qen_backup::Check::Valid);
    EXPECT_EQ(values.BurnerID, "1234AbCd");

    auto b = Unit(OtherQenUnit());
    ASSERT_NE(b->sim.unit().eeprom, first.eeprom);
    const Outcome restore = Run(*b, false, file);
    EXPECT_TRUE(restore.done) << (restore.error ? *restore.error : 999);
    EXPECT_TRUE(b->sim.unit().eeprom == first.eeprom) << "the memories differ";
    EXPECT_FALSE(b->sim.unit().state.writeOpen);
    const auto wire = b->WireOnce();
    EXPECT_EQ(std::count_if(wire.begin(), wire.end(), [](const std::string &c) { return c.rfind("write-eeprom", 0) == 0; }),
              2);
}

// File names come from the pages in the ANSI code page; the backup is written where the restore
// and the page look for it.
TEST_F(QenBackup, AFileNameBeyondAsciiIsTheOneTheRestoreReads)
{
    const CStringB file = File("M\xFCller.bkp");
    {
        auto a = Unit(sim::qenUnit());
        ASSERT_TRUE(Run(*a, true, file).done);
    }
    EXPECT_TRUE(QFile::exists(ConvertToWide(file)));
    auto b = Unit(OtherQenUnit());
    EXPECT_TRUE(Run(*b, false, file).done);
}

TEST_F(QenBackup, ABurnerIdThatCannotBeReadIsAFailure)
{
    const CStringB file = File("qen.bkp");
    {
        auto a = Unit(sim::qenUnit());
        ASSERT_TRUE(Run(*a, true, file).done);
        a->sim.addFault(sim::namedFault("refused-error-bit")->onParameter(113).on(sim::code::ReadParam).always());
        a->page.got.clear();
        const Outcome backup = Run(*a, true, File("unread.bkp"));
        EXPECT_EQ(backup.error, 5u);
        EXPECT_FALSE(QFile::exists(ConvertToWide(File("unread.bkp"))));
    }
    auto b = Unit(OtherQenUnit());
    b->sim.addFault(sim::namedFault("refused-error-bit")->onParameter(113).on(sim::code::ReadParam).always());
    const Outcome restore = Run(*b, false, file);
    EXPECT_EQ(restore.error, 7u);
    EXPECT_FALSE(Wrote(*b));
}

// Where the unit keeps the burner ID and block 7, and how long they are, is unknown: nothing
// may be written.
TEST_F(QenBackup, AMemoryDirectoryThatCannotBeReadIsAFailedRestore)
{
    const CStringB file = File("qen.bkp");
    {
        auto a = Unit(sim::qenUnit());
        ASSERT_TRUE(Run(*a, true, file).done);
    }
    auto b = Unit(OtherQenUnit());
    ExpectFailedWithoutMemory(*b, file);
}

TEST_F(QenBackup, AFileOfAnotherDeviceOrAChangedFileIsRefusedAtOnce)
{
    const CStringB file = File("qen.bkp");
    {
        auto a = Unit(sim::qenUnit());
        ASSERT_TRUE(Run(*a, true, file).done);
    }
    qen_backup::QenValues values;
    ASSERT_EQ(qen_backup::ReadQen(ConvertToWide(file), values), qen_backup::Check::Valid);

    auto b = Unit(OtherQenUnit());
    values.AutomatName = "Another";
    ASSERT_TRUE(qen_backup::WriteQen(ConvertToWide(File("other.bkp")), values));
    Outcome refused = Run(*b, false, File("other.bkp"));
    EXPECT_FALSE(refused.started);
    EXPECT_EQ(refused.error, 6u);

    QFile f(ConvertToWide(file));
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    QByteArray text = f.readAll();
    text.replace("<BurnerID>1234AbCd", "<BurnerID>1234AbCE");
    f.seek(0);
    f.write(text);
    f.close();
    auto c = Unit(OtherQenUnit());
    refused = Run(*c, false, file);
    EXPECT_FALSE(refused.started);
    EXPECT_EQ(refused.error, 3u);
    EXPECT_TRUE(c->WireOnce().empty());
}

} // namespace
