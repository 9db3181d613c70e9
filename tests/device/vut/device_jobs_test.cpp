// A Vut device object's backup and restore with their burner-ID checks, and its drive to a
// point, end to end through the link against the simulated unit.
#include "foundation/ansi_text.h"

#include "tests/device/vut/vut_rig.h"

#include <QFile>

namespace {

using namespace vut_testing;
using S = CAutomatStatus;

// Backup and restore replies come back to the caller under this id, and Succeeded waits for them
// by it.
constexpr platform::MessageId Reply = WM_BACKUPOK;
// The cases below treat this burner ID as a unit without one: a backup is refused with lParam 1,
// and a restore asks its question with lParam 1.
constexpr std::uint32_t NoBurnerId = 2147483647;
// The caller's "No" to a restore into a unit without a valid burner ID.
constexpr platform::LResult No = 7;

// A caller that answers the question a restore asks with WM_ERROR.
class Caller : public Recorder {
public:
    // The value returned for the next WM_ERROR; 0 until a test sets it, for example to No, or to 6
    // to go on.
    platform::LResult answer = 0;

protected:
    platform::LResult windowProc(platform::Message &m) override
    {
        // Records every message first, so the tests can count and inspect it whatever the return
        // value.
        Recorder::windowProc(m);
        return m.id == WM_ERROR ? answer : 0;
    }
};

// Rig for one logged-in device whose unit burner ID is 4711, so backups pass the burner check and
// a file naming "4711" matches.
struct JobsRig : VutRig {
    JobsRig()
    {
        LoadPages();
        LogInAt(2);
        KeepSendingLogin();
        device->m_Ident.nBurnerID = 4711;
    }
    CStringB File(const char *name) const { return WideToAnsi(QString::fromStdString(folder) + "/" + name); }
    bool Start(bool backup, const CStringB &file, const CStringB &burnerIdFile = {})
    {
        // Passes !backup as the restore flag and the byte-inverted file name as its check copy;
        // the exclusive test shows that a broken copy is refused with error 268.
        return device->StartBkpRst(caller.handle(), Reply, backup, !backup, file, InvertBytes(file), burnerIdFile);
    }
    // The n-th reply of a backup or restore that ran: (3, 0) when the unit reports success.
    bool Succeeded(std::size_t n)
    {
        // Waits until the caller has n replies, so n counts every backup and restore this rig has
        // run, not only the last.
        const auto reply = WaitFor(caller, Reply, n);
        return reply && reply->wParam == 3 && reply->lParam == 0;
    }
    // A file as an unload leaves it, naming a burner ID.
    CStringB FileNaming(const char *burnerId)
    {
        const CStringB name = File("named.unl");
        // WriteOnly truncates, so each call replaces the one-line file that the previous call
        // wrote.
        QFile file(QString::fromLocal8Bit(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(CStringB("<BurnerID>") + burnerId + "</BurnerID>\r\n");
        return name;
    }

    // Gets the job replies and the WM_ERROR questions, and answers them through its answer field.
    Caller caller;
};

TEST(VutDeviceBackup, EveryBackupAndRestoreRunsThroughTheOneKeptExchange)
{
    JobsRig rig;
    const CStringB first = rig.File("first.bkp");
    ASSERT_TRUE(rig.Start(true, first));
    ASSERT_TRUE(rig.Succeeded(1));
    const CStringB second = rig.File("second.bkp");
    ASSERT_TRUE(rig.Start(true, second)) << "the exchange that ended takes the next backup";
    ASSERT_TRUE(rig.Succeeded(2));
    EXPECT_TRUE(QFile::exists(QString::fromLocal8Bit(first)));
    EXPECT_TRUE(QFile::exists(QString::fromLocal8Bit(second)));
    // The restore reads the second image back, with a burner file that matches the unit's 4711.
    ASSERT_TRUE(rig.Start(false, second, rig.FileNaming("4711")));
    ASSERT_TRUE(rig.Succeeded(3));
    // Over all three jobs the wire shows exactly two writes of this element.
    EXPECT_EQ(rig.WireWith("write 920[1]").size(), 2u);
    // The finished jobs leave the frame out of exclusive mode.
    EXPECT_FALSE(rig.frame.exclusive);
}

// The own trace lines of a backup, its jobs' results among them, go to the frame's log at their
// trace level; the line before a write is one of the lines that are always written.
TEST(VutDeviceBackup, ItsTraceLinesGoOutAtTheirOwnLevel)
{
    JobsRig rig;
    ASSERT_TRUE(rig.Start(true, rig.File("traced.bkp")));
    ASSERT_TRUE(rig.Succeeded(1));
    // Each pair is a trace line fragment and the only level at which any matching line may appear.
    for (const auto &[part, level] : {std::pair{"OnSeqLoop entered with Step=", 107}, std::pair{"OnDataReady: END_LOOP", 107},
                                      std::pair{"After ReqData", 107}, std::pair{"After SendData", 107},
                                      std::pair{"Before SendData", 4}}) {
        std::vector<int> levels;
        for (const auto &line : rig.frame.log)
            if (line.text.contains(part))
                levels.push_back(line.level);
        ASSERT_FALSE(levels.empty()) << part;
        // Every matching line must be at the expected level: the count at that level must equal
        // the number of matches.
        EXPECT_EQ(std::count(levels.begin(), levels.end(), level), long(levels.size())) << part;
    }
}

TEST(VutDeviceBackup, AUnitWithoutAValidBurnerIdIsNotBackedUp)
{
    // Both invalid IDs refuse the backup; only the lParam of the WM_ERROR tells them apart.
    for (const auto &[burnerId, code] : {std::pair{NoBurnerId, 1}, std::pair{100000000u, 2}}) {
        JobsRig rig;
        rig.device->m_Ident.nBurnerID = burnerId;
        EXPECT_FALSE(rig.Start(true, rig.File("x.bkp"))) << burnerId;
        // The error is posted rather than sent, so it must be delivered before it can be counted.
        ASSERT_TRUE(testing_support::deliverPosted());
        const auto errors = rig.caller.of(WM_ERROR);
        ASSERT_EQ(errors.size(), 1u) << burnerId;
        EXPECT_EQ(errors[0].wParam, 0u);
        EXPECT_EQ(errors[0].lParam, code);
        // A refused backup puts nothing on the wire.
        EXPECT_TRUE(rig.WireOnce().empty());
    }
}

TEST(VutDeviceBackup, ARestoreChecksTheBurnerIdOfTheFileAgainstTheUnits)
{
    struct Case {
        const char *what;
        std::uint32_t unitBurnerId;
        const char *fileBurnerId;
        platform::LResult answer;
        platform::LParam asked; // the lParam of the caller's WM_ERROR (1, ...); -1 none
        bool runs;
    };
    // Trace of "unit without one, user says no": the unit has no ID, so WM_ERROR (1, 1) is sent,
    // the caller returns No, and the restore stops before the wire.
    const Case cases[] = {
        {"same burner", 4711, "4711", 0, -1, true},
        {"another burner", 4711, "4712", 0, 0, false},
        {"unit without one, user says no", NoBurnerId, "4711", No, 1, false},
        {"unit without one, user goes on", NoBurnerId, "4711", 6, 1, true},
        {"unit's out of range, user goes on", 100000000, "4711", 6, 2, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        JobsRig rig;
        const CStringB image = rig.File("image.bkp");
        // The image comes from a backup taken while the unit still has 4711; the unit ID is
        // changed only afterwards.
        ASSERT_TRUE(rig.Start(true, image));
        ASSERT_TRUE(rig.Succeeded(1));
        // Clears the transcript, so WireOnce below sees only the restore.
        rig.sim.clearTranscript();
        rig.device->m_Ident.nBurnerID = c.unitBurnerId;
        rig.caller.answer = c.answer;
        // Start succeeds even in the refused cases; the refusal comes later, through the question
        // and the caller's answer.
        EXPECT_TRUE(rig.Start(false, image, rig.FileNaming(c.fileBurnerId)));
        const auto errors = rig.caller.of(WM_ERROR);
        if (c.asked < 0) {
            EXPECT_TRUE(errors.empty());
        } else {
            ASSERT_EQ(errors.size(), 1u);
            EXPECT_EQ(errors[0].wParam, 1u);
            EXPECT_EQ(errors[0].lParam, c.asked);
        }
        if (c.runs) {
            EXPECT_TRUE(rig.Succeeded(2));
        } else {
            ASSERT_TRUE(testing_support::deliverPosted());
            EXPECT_TRUE(rig.WireOnce().empty());
            // Only the backup's reply; a refused restore sends no reply of its own.
            EXPECT_EQ(rig.caller.count(Reply), 1u);
        }
    }
}

TEST(VutDeviceBackup, ARestoreFromAFileThatIsNotThereIsRefusedAndCreatesNothing)
{
    JobsRig rig;
    const CStringB missing = rig.File("missing.unl");
    // A missing burner file gets the same WM_ERROR (1, 0) as a mismatched one, and Start still
    // returns true.
    EXPECT_TRUE(rig.Start(false, rig.File("image.bkp"), missing));
    const auto errors = rig.caller.of(WM_ERROR);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(std::make_pair(errors[0].wParam, errors[0].lParam), std::make_pair(platform::WParam{1}, platform::LParam{0}));
    EXPECT_FALSE(QFile::exists(QString::fromLocal8Bit(missing)));
    ASSERT_TRUE(testing_support::deliverPosted());
    EXPECT_TRUE(rig.WireOnce().empty());
}

TEST(VutDeviceBackup, RefusedWhileExclusiveOrArgumentsBrokenAndAnsweredOffline)
{
    JobsRig rig;
    rig.device->SetExclusive(true);
    EXPECT_FALSE(rig.Start(true, rig.File("x.bkp")));
    ASSERT_TRUE(testing_support::deliverPosted());
    ASSERT_EQ(rig.caller.count(WM_ERROR), 1u);
    // wParam 4 marks a refusal caused by exclusive mode.
    EXPECT_EQ(rig.caller.of(WM_ERROR)[0].wParam, 4u);
    rig.device->SetExclusive(false);

    const CStringB name = rig.File("y.bkp");
    // Asking for backup and restore at once is refused.
    EXPECT_FALSE(rig.device->StartBkpRst(rig.caller.handle(), Reply, true, true, name, InvertBytes(name), {}));
    CStringB broken = InvertBytes(name);
    // Flips one bit of the check copy, so it no longer inverts the name.
    broken[1] = static_cast<char>(broken[1] ^ 1);
    EXPECT_FALSE(rig.device->StartBkpRst(rig.caller.handle(), Reply, true, false, name, broken, {}));
    EXPECT_TRUE(rig.HasError(268));
    EXPECT_TRUE(rig.WireOnce().empty());

    CAutomatVut offline;
    // Init with false and a null broker gives a device without a link.
    offline.Init(rig.parent.handle(), rig.frame.handle(), false, CStringB(), nullptr);
    EXPECT_TRUE(offline.StartBkpRst(rig.caller.handle(), Reply, true, false, name, InvertBytes(name), {}));
    const auto reply = VutRig::WaitFor(rig.caller, Reply);
    ASSERT_TRUE(reply);
    // The device without a link answers (0, 0) at once, not the (3, 0) of a job the unit ran.
    EXPECT_EQ(reply->wParam, 0u);
    EXPECT_EQ(reply->lParam, 0);
}

TEST(VutDeviceDrive, EachDriveArrivesThroughTheKeptSequence)
{
    JobsRig rig;
    CAutomatStatus &store = rig.device->Status();
    ASSERT_TRUE(store.SetValue(S::CurrentFuel, 0, 0xFFFF));
    // The curve status is stored together with its complement, as the store expects.
    ASSERT_TRUE(store.SetValue(S::CurveStatusFuel0, 110, std::uint16_t(~110)));
    ASSERT_TRUE(store.SetValue(S::CurveTypeFuel0, 0, 0xFFFF));
    rig.device->InitCouplingPoints();
    for (const int point : {4, 2}) {
        const std::size_t before = rig.caller.count(WM_COUPLDONE);
        ASSERT_EQ(rig.device->DriveToPoint(rig.caller.handle(), WM_COUPLDONE, point, ~point, WM_DRIVEPROGRESS), 0);
        const auto end = VutRig::WaitFor(rig.caller, WM_COUPLDONE, before + 1);
        ASSERT_TRUE(end) << point;
        EXPECT_EQ(end->lParam, 0) << point;
        // Each drive sends (point + 1) * 1000: 5000 for point 4 and 3000 for point 2.
        EXPECT_EQ(rig.device->drives.back().value, (point + 1) * 1000) << point;
    }
    EXPECT_GT(rig.caller.count(WM_DRIVEPROGRESS), 0u);
    // 3 is not ~3, so the call is refused with -1 before anything is sent.
    EXPECT_EQ(rig.device->DriveToPoint(rig.caller.handle(), WM_COUPLDONE, 3, 3, WM_DRIVEPROGRESS), -1)
        << "a point failing its complement";
}

} // namespace
