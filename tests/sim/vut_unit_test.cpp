/*
 * Drives a fixture Vut unit through its request handling. It reads and writes parameters in binary
 * numbering, confirms writes with the token byte, logs in, and reads pages in 236-byte chunks.
 * Talk keeps its own clock, so tests move time by changing now instead of sleeping. The tests
 * cover the descriptive pages, password hashing, confirmations and their lifetime, device
 * functions, jobs, the load ramp, range checks, using modes, the fuel change, polls and the trend
 * page.
 */
#include "tests/sim/checksum.h"
#include "tests/sim/device_secrets.h"
#include "tests/sim/fault.h"
#include "tests/sim/memory_layout.h"
#include "tests/sim/unit_fixtures.h"
#include "tests/sim/wire.h"

#include <gtest/gtest.h>

#include <chrono>

using namespace sim;

namespace {

constexpr auto Binary = Numbering::Binary;

// EXPECT_TRUE only records a failure, so front() still runs afterwards.
SubRequest job(const Bytes &sub)
{
    auto jobs = decodeRequests(sub, nullptr, Binary);
    EXPECT_TRUE(jobs && jobs->size() == 1);
    return jobs->front();
}

bool isError(const SubReply &reply) { return (reply.code & code::ErrorBit) != 0; }

int word(const Bytes &b, std::size_t at) { return b[at] | b[at + 1] << 8; }

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// A Vut unit and the program's side of the talk: reads, writes, the confirmation, at a time of
// the test's choosing.
struct Talk {
    UnitModel unit = vutUnit();
    Clock::time_point now = Clock::now();

    // Every request is answered at Talk::now.
    SubReply ask(const Bytes &sub) { return unit.answer(job(sub), now); }
    SubReply read(int number, int index) { return ask(wire::readParam(number, index, 1, Binary)); }
    // The value bytes of a read (after the echoed number and index).
    Bytes value(int number, int index)
    {
        const SubReply reply = read(number, index);
        EXPECT_FALSE(isError(reply)) << number << "[" << index << "]";
        return isError(reply) ? Bytes{} : Bytes(reply.body.begin() + 3, reply.body.end());
    }
    SubReply write(int number, int index, const Bytes &value)
    {
        return ask(wire::writeParam(number, index, value, 1, Binary));
    }
    // The token is the first byte read from 911[0].
    std::uint8_t token() { return value(911, 0).at(0); }
    SubReply confirm(std::uint8_t token)
    {
        // The confirmation byte is the token plus confirmOffset, wrapping within a byte.
        return write(911, 0, {static_cast<std::uint8_t>(token + fixtureSecrets().confirmOffset)});
    }
    // Writes inside a confirmation, as every writing exchange of the program does.
    void confirmed(std::initializer_list<std::tuple<int, int, Bytes>> writes)
    {
        const std::uint8_t t = token();
        for (const auto &[number, index, bytes] : writes)
            EXPECT_FALSE(isError(write(number, index, bytes))) << number;
        EXPECT_FALSE(isError(confirm(t)));
    }
    Bytes page(int page, int offset, int count)
    {
        const SubReply reply = ask(wire::readPageNode(page, offset, count));
        EXPECT_FALSE(isError(reply));
        // Keeps only the page data, between a 4-byte head and a 2-byte tail of the reply body.
        return Bytes(reply.body.begin() + 4, reply.body.end() - 2);
    }
    Bytes wholePage(int number)
    {
        Bytes bytes;
        // The length comes from the page's directory entry. For page 2 (500 bytes) the chunks are
        // 0 to 235, 236 to 471 and 472 to 499.
        const int length = word(page(1, 0, 28), 2 * number);
        for (int offset = 0; offset < length; offset += 236) {
            const Bytes chunk = page(number, offset, std::min(236, length - offset));
            bytes.insert(bytes.end(), chunk.begin(), chunk.end());
        }
        return bytes;
    }
    void logIn(int level)
    {
        // ASSERT returns only from logIn, so the calling test carries on after a failed login.
        ASSERT_FALSE(isError(ask(wire::login(level, fixtureSecrets().vutPasswords.at(level)))));
    }
};

} // namespace

TEST(VutUnitTest, ItsDirectoryGivesTheLengthOfEveryPageAndPagesComeInChunks)
{
    Talk t;
    const Bytes directory = t.page(1, 0, 236);
    ASSERT_EQ(directory.size(), 28u);
    // 14 is the last page, 13, plus one.
    EXPECT_EQ(word(directory, 0), 14);
    EXPECT_EQ(word(directory, 2), 28) << "page 1 is the directory itself";
    for (int page = 2; page <= 13; ++page)
        EXPECT_EQ(std::size_t(word(directory, 2 * page)), t.unit.pageAsRead(page).size()) << page;
    EXPECT_EQ(word(directory, 2 * 2), 500);
    EXPECT_EQ(word(directory, 2 * 3), 236);
    EXPECT_EQ(word(directory, 2 * 4), 0);
    EXPECT_EQ(word(directory, 2 * 10), 236);

    EXPECT_EQ(t.page(2, 236, 236).size(), 236u);
    const Bytes tail = t.page(2, 472, 236);
    ASSERT_EQ(tail.size(), 28u);
    // The fixture fills page 2 with 0x20 + i, so byte 472 reads 504 mod 256.
    EXPECT_EQ(tail.front(), static_cast<std::uint8_t>(0x20 + 472));
}

TEST(VutUnitTest, DescriptorRecordsFollowTheNumberGroupsAndPlaceEachValueInItsPage)
{
    Talk t;
    const Bytes groups = t.wholePage(7);
    const Bytes records = t.wholePage(5);
    ASSERT_EQ(records.size() % 20, 0u);
    ASSERT_EQ(std::size_t(word(groups, groups.size() - 2)) * 20, records.size()) << "the last word counts every record";

    // Walk the groups as a driver does and find each record's parameter.
    std::map<int, Bytes> byNumber;
    std::size_t next = 0;
    for (std::size_t k = 0; 2 * k + 3 < groups.size(); ++k) {
        // The difference of two running totals is the size of group k, whose numbers start at 20 k
        // + 1.
        const int n = word(groups, 2 * k + 2) - word(groups, 2 * k);
        for (int i = 1; i <= n; ++i, next += 20)
            byNumber[int(20 * k) + i] = Bytes(records.begin() + long(next), records.begin() + long(next) + 20);
    }
    ASSERT_TRUE(byNumber.count(902) && byNumber.count(701) && byNumber.count(965));

    const Bytes &setting = byNumber[902];
    EXPECT_EQ(setting[0] & 0x1F, 2);
    EXPECT_EQ(word(setting, 8), 600) << "maximum";
    EXPECT_EQ(setting[12] & 0x0F, 2) << "write level";
    // The value lies at the offset that bytes 16 and 17 of its record give, in the page that byte
    // 15 names.
    const Bytes page3 = t.wholePage(setting[15]);
    EXPECT_EQ(word(page3, word(setting, 16)), 300) << "the value where its record says";

    // An error-history field steps a whole entry of 13 bytes from index to index.
    const Bytes &field = byNumber[701];
    const Bytes ring = t.wholePage(field[15]);
    EXPECT_EQ(field[15], 13);
    EXPECT_EQ(field[14], 10) << "ring size";
    for (int e : {0, 3, 9})
        EXPECT_EQ(Bytes(ring.begin() + 13 * e, ring.begin() + 13 * e + 2), t.value(701, e)) << e;

    const Bytes references = t.wholePage(8);
    EXPECT_EQ(word(references, 2 * 1), 911);
    EXPECT_EQ(word(references, 2 * 11), 701);
    const Bytes info = t.wholePage(6);
    EXPECT_EQ(word(info, info.size() - 2), 20000);
}

TEST(VutUnitTest, NumbersAndIndexesTravelInBinary)
{
    Talk t;
    EXPECT_EQ(t.value(953, 2), lowFirst(30, 2));
    EXPECT_EQ(describe(job(wire::readParam(953, 2, 1, Binary))), "read 953[2]");
    EXPECT_TRUE(isError(t.unit.answer(job(wire::readParam(953, 2))))) << "packed decimal 953 is 2387 here";
}

TEST(VutUnitTest, LoginComparesTheHashOfTheSevenCharacterPassword)
{
    Talk t;
    const auto &passwords = fixtureSecrets().vutPasswords;
    for (const auto &[level, password] : passwords) {
        EXPECT_FALSE(isError(t.unit.answer(job(wire::login(level, password))))) << level;
        EXPECT_EQ(t.unit.state.level, level);
        // Padding to seven characters with '_' yields the same hash, so the login still passes.
        EXPECT_FALSE(isError(t.unit.answer(job(wire::login(level, password + std::string(7 - password.size(), '_'))))))
            << "padding with '_' is the same password";
    }
    EXPECT_TRUE(isError(t.unit.answer(job(wire::login(3, passwords.at(2))))));

    // A new password travels as its hash and counts from the confirmation on.
    t.logIn(3);
    // "New34" padded with '_', so logging in with "New34" below matches this hash.
    Bytes newPassword{'N', 'e', 'w', '3', '4', '_', '_'};
    const std::uint16_t hash = frameChecksum(newPassword, fixtureSecrets().passwordHashStart);
    const std::uint8_t token = t.token();
    // Parameter 42 is 39 + 3, the level-3 password; it takes the hash, not the text.
    ASSERT_FALSE(isError(t.write(42, 0, lowFirst(hash, 2))));
    EXPECT_FALSE(isError(t.unit.answer(job(wire::login(3, passwords.at(3)))))) << "not yet confirmed";
    ASSERT_FALSE(isError(t.confirm(token)));
    EXPECT_TRUE(isError(t.unit.answer(job(wire::login(3, passwords.at(3))))));
    EXPECT_FALSE(isError(t.unit.answer(job(wire::login(3, "New34")))));
    EXPECT_EQ(t.value(42, 0), lowFirst(hash, 2));
    // 43 holds the level-4 password and is readable only at level 4.
    EXPECT_TRUE(isError(t.read(43, 0))) << "the level-4 password is not for level 3";
}

TEST(VutUnitTest, WritesWaitForTheConfirmationByteOfTheirToken)
{
    Talk t;
    t.logIn(2);
    const std::uint8_t token = t.token();
    ASSERT_FALSE(isError(t.write(902, 0, lowFirst(450, 2))));
    EXPECT_EQ(t.value(902, 0), lowFirst(300, 2)) << "nothing changes before the confirmation";
    // A wrong byte is refused and drops the writes waiting for it, so the next confirmation
    // applies nothing.
    EXPECT_TRUE(isError(t.confirm(static_cast<std::uint8_t>(token + 1)))) << "a wrong byte";
    ASSERT_FALSE(isError(t.confirm(token)));
    EXPECT_EQ(t.value(902, 0), lowFirst(300, 2)) << "the writes went with the wrong byte";

    const std::uint8_t next = t.token();
    ASSERT_FALSE(isError(t.write(902, 0, lowFirst(450, 2))));
    ASSERT_FALSE(isError(t.confirm(next)));
    EXPECT_EQ(t.value(902, 0), lowFirst(450, 2));
    EXPECT_NE(t.token(), next) << "every confirmation takes a new token";

    EXPECT_TRUE(isError(t.write(902, 0, {1}))) << "a value of the wrong length";
    // 904 needs write level 3.
    EXPECT_TRUE(isError(t.write(904, 0, {5}))) << "a level-3 setting at level 2";
}

TEST(VutUnitTest, ConfirmedCodesCarryOutTheDeviceFunctions)
{
    const DeviceSecrets &s = fixtureSecrets();
    struct Case {
        const char *what;
        bool lockedBefore;
        std::vector<std::tuple<int, int, Bytes>> codes;
        bool lockedAfter;
    };
    // Each case runs on a fresh unit. Partial sequences, or codes sent to the other index, leave
    // the lock as it was.
    const std::vector<Case> cases{
        {"lock", false, {{921, 1, {1}}, {921, 1, {2}}}, true},
        {"unlock function", true, {{921, 1, {7}}, {921, 1, {8}}}, false},
        {"release, confirmed way", true, {{921, 0, {s.vutUnlockConfirmed[0]}}, {921, 0, {s.vutUnlockConfirmed[1]}}, {921, 0, {s.vutUnlockConfirmed[2]}}}, false},
        {"release, direct way", true, {{921, 1, {s.vutUnlockDirect[0]}}, {921, 1, {s.vutUnlockDirect[1]}}, {921, 1, {s.vutUnlockDirect[2]}}}, false},
        {"first release code only", true, {{921, 0, {s.vutUnlockConfirmed[0]}}}, true},
        {"codes of the other way", true, {{921, 1, {s.vutUnlockConfirmed[0]}}, {921, 1, {s.vutUnlockConfirmed[1]}}, {921, 1, {s.vutUnlockConfirmed[2]}}}, true},
    };
    for (const Case &c : cases) {
        Talk t;
        t.logIn(2);
        t.unit.state.locked = c.lockedBefore;
        const std::uint8_t token = t.token();
        for (const auto &[number, index, bytes] : c.codes)
            ASSERT_FALSE(isError(t.write(number, index, bytes))) << c.what;
        ASSERT_FALSE(isError(t.confirm(token)));
        EXPECT_EQ(t.unit.state.locked, c.lockedAfter) << c.what;
        // Phase 945 holds 12 and reads 0 while the unit is locked.
        EXPECT_EQ(t.value(945, 0).at(0), c.lockedAfter ? 0 : 12) << c.what << ": the phase reads 0 while locked";
    }

    Talk t;
    t.logIn(2);
    t.confirmed({{930, 0, {1}}, {930, 0, {2}}});
    EXPECT_EQ(t.value(931, 0), Bytes{255}) << "curves deleted";
    EXPECT_EQ(t.value(931, 1), Bytes{255});
}

TEST(VutUnitTest, BackupRestoreAndCalculationRunAsJobsThatPollsFollow)
{
    Talk t;
    t.logIn(2);
    EXPECT_EQ(t.value(920, 0), Bytes{0}) << "no job before the command";
    t.confirmed({{920, 0, {1}}, {920, 0, {2}}});
    // The backup reads {3, 1, 0}, and polls after the last read keep returning 0.
    for (std::uint8_t expected : {3, 1, 0, 0})
        EXPECT_EQ(t.value(920, 0), Bytes{expected});

    // reads is replaced before the start, so this restore's polls return 2 and then 0x9D.
    t.unit.vut.restore.reads = {2, 0x9D};
    t.confirmed({{920, 1, {1}}, {920, 1, {2}}});
    EXPECT_EQ(t.value(920, 1), Bytes{2});
    EXPECT_EQ(t.value(920, 1), Bytes{0x9D}) << "-99: the unit's own way of saying done";

    t.unit.vut.calculationSwitchesFuel = true;
    // 944[1] is a plain element holding the point; only the progress at index 0 is a job.
    t.confirmed({{944, 1, {4}}, {944, 0, {2}}});
    EXPECT_EQ(t.value(944, 1), Bytes{4}) << "the point";
    for (std::uint8_t expected : {3, 2})
        EXPECT_EQ(t.value(944, 0), Bytes{expected});
    // The fuel switches only on the read that first returns the final 0.
    EXPECT_EQ(t.value(926, 0), lowFirst(0, 2));
    EXPECT_EQ(t.value(944, 0), Bytes{0});
    EXPECT_EQ(t.value(926, 0), lowFirst(1, 2)) << "the calculation moved the unit to the other fuel";

    // A last value other than 0 ends the job without a fuel switch.
    t.unit.vut.calculation.reads = {1, 0xFF};
    t.confirmed({{944, 0, {1}}});
    EXPECT_EQ(t.value(944, 0), Bytes{1});
    EXPECT_EQ(t.value(944, 0), Bytes{0xFF}) << "failed";
}

TEST(VutUnitTest, TheLoadRunsTowardsItsTargetWithTimeUnlessItIsStuck)
{
    Talk t;
    t.logIn(2);
    t.confirmed({{927, 0, lowFirst(600, 2)}});
    EXPECT_EQ(word(t.value(929, 0), 0), 0) << "no time has passed";
    EXPECT_EQ(word(t.value(929, 0), 0), 0) << "reads move nothing";
    // At step 250 per 50 ms from 0 towards 600: 250, 500, then capped at 600.
    for (int expected : {250, 500, 600, 600}) {
        t.now += 50ms;
        EXPECT_EQ(word(t.value(929, 0), 0), expected);
    }
    t.now += 20ms;
    t.confirmed({{927, 0, lowFirst(0x7FFF, 2)}});
    t.now += 100ms;
    // Writing the target settles the load at 600, and 100 ms then moves it 500 towards 0.
    EXPECT_EQ(word(t.value(929, 0), 0), 100) << "the target for off is load 0; it runs from where it stood";
    t.now += 10ms;
    // 110 ms since the write gives 550 of the 600, so the read shows 50.
    EXPECT_EQ(word(t.value(929, 0), 0), 50) << "part of a step";
    t.now += 1s;
    EXPECT_EQ(word(t.value(929, 0), 0), 0);

    t.unit.vut.loadStep = 0;
    // With loadStep 0 the load stays where it was, at 0.
    t.confirmed({{927, 0, lowFirst(400, 2)}});
    t.now += 1s;
    EXPECT_EQ(word(t.value(929, 0), 0), 0);
}

TEST(VutUnitTest, AConfirmationComesWithinTheLifetimeOfItsTokenOrItsWritesAreDropped)
{
    Talk t;
    t.logIn(2);
    t.unit.vut.confirmationLifetime = 100ms;
    std::uint8_t token = t.token();
    ASSERT_FALSE(isError(t.write(902, 0, lowFirst(450, 2))));
    t.now += 101ms;
    EXPECT_TRUE(isError(t.confirm(token))) << "too late";
    EXPECT_EQ(t.value(902, 0), lowFirst(300, 2));
    token = t.token();
    ASSERT_FALSE(isError(t.confirm(token)));
    EXPECT_EQ(t.value(902, 0), lowFirst(300, 2)) << "the writes went with the expired confirmation";

    token = t.token();
    ASSERT_FALSE(isError(t.write(902, 0, lowFirst(450, 2))));
    t.now += 100ms;
    // Exactly the lifetime still counts; 101 ms was too late.
    EXPECT_FALSE(isError(t.confirm(token))) << "just in time";
    EXPECT_EQ(t.value(902, 0), lowFirst(450, 2));
}

TEST(VutUnitTest, ItRefusesAWriteOutsideTheLimitsOfItsDescriptor)
{
    struct Case {
        const char *what;
        int number;
        Bytes value;
        bool taken;
    };
    const Case cases[] = {
        {"within", 902, lowFirst(600, 2), true},
        {"above the maximum", 902, lowFirst(601, 2), false},
        {"a byte above its maximum", 932, {4}, false},
        {"the byte's own no-value resets", 932, {0xFF}, true},
        {"a stage of a stepped load", 912, lowFirst(10003, 2), true},
        {"a load above its maximum", 912, lowFirst(1001, 2), false},
        {"a curve point above its maximum", 966, lowFirst(1001, 2), false},
        {"a text has no limits", 114, textBytes("Hall 9", 12, 0), true},
    };
    for (const Case &c : cases) {
        Talk t;
        // Level 3 is needed because settings 904 and 932 have write level 3.
        t.logIn(3);
        const std::uint8_t token = t.token();
        // A refused write errors at once; the confirmation still passes, and the value stays as it
        // was.
        EXPECT_EQ(isError(t.write(c.number, 0, c.value)), !c.taken) << c.what;
        ASSERT_FALSE(isError(t.confirm(token))) << c.what;
        EXPECT_EQ(t.value(c.number, 0) == c.value, c.taken) << c.what;
    }
}

TEST(VutUnitTest, ItRunsEachFuelInAUsingModeOfItsOwn)
{
    Talk t;
    t.logIn(2);
    t.confirmed({{933, 0, {2}}});
    // 933 has source 1, so fuel 1's running mode shows on 958.
    EXPECT_EQ(t.value(958, 0), Bytes{2});
    EXPECT_EQ(t.value(957, 0), Bytes{0});
    t.confirmed({{933, 0, {0xFF}}});
    EXPECT_EQ(t.value(958, 0), Bytes{0}) << "a reset runs the fuel in mode 0, not in the byte written";
    t.confirmed({{932, 0, {3}}});
    t.confirmed({{930, 0, {1}}, {930, 0, {2}}});
    // Deleting the curves resets both fuels to mode 0.
    EXPECT_EQ(t.value(957, 0), Bytes{0}) << "no curve left to run in that mode";
    EXPECT_TRUE(isError(t.write(957, 0, {1}))) << "the state is the unit's";
}

TEST(VutUnitTest, ItsBurnerChangesTheFuelAtTheTimeATestGives)
{
    Talk t;
    t.logIn(2);
    t.unit.vut.fuelChange = VutModel::FuelChange{1, t.now + 200ms};
    // The change is set for 200 ms and fires at 200 ms, not before.
    t.now += 199ms;
    EXPECT_EQ(t.value(926, 0), lowFirst(0, 2));
    t.now += 1ms;
    EXPECT_EQ(t.value(926, 0), lowFirst(1, 2));
    t.unit.switchFuel(0);
    EXPECT_EQ(t.value(926, 0), lowFirst(0, 2));
}

TEST(VutUnitTest, ItsPollsAreTheReadsOfWhatItWorksOnByItself)
{
    const UnitModel unit = vutUnit();
    auto poll = [&](const Bytes &sub) { return unit.isPoll(job(sub)); };
    EXPECT_TRUE(poll(wire::readParam(929, 0, 1, Binary))) << "the load";
    EXPECT_TRUE(poll(wire::readParam(944, 0, 1, Binary))) << "the calculation's progress";
    EXPECT_TRUE(poll(wire::readParam(920, 1, 1, Binary))) << "a restore's state";
    EXPECT_FALSE(poll(wire::readParam(944, 1, 1, Binary))) << "the point";
    EXPECT_FALSE(poll(wire::readParam(911, 0, 1, Binary))) << "the confirmation";
    EXPECT_FALSE(poll(wire::writeParam(927, 0, lowFirst(1000, 2), 1, Binary)));

    const Fault late = *namedFault("late-poll-reply");
    FaultPlan plan;
    plan.add(late);
    // The late-poll-reply fault fires for the load read, a poll, but not for the read of the
    // confirmation token.
    EXPECT_EQ(plan.fire({job(wire::readParam(929, 0, 1, Binary))}, 1, {true}).size(), 1u);
    EXPECT_TRUE(plan.fire({job(wire::readParam(911, 0, 1, Binary))}, 1, {false}).empty());
    EXPECT_EQ(plan.fire({job(wire::readParam(929, 0, 1, Binary))}, 1, {true}).size(), 1u) << "every time";
}

TEST(VutUnitTest, ItReportsTheTrendListOnItsTrendPage)
{
    Talk t;
    t.logIn(2);
    // Three entries, ended by the number 0xFFFF.
    t.confirmed({{924, 0, lowFirst(953, 2)}, {925, 0, {1}}, {924, 1, lowFirst(926, 2)}, {925, 1, {0}},
                 {924, 2, lowFirst(945, 2)}, {925, 2, {0}}, {924, 3, lowFirst(0xFFFF, 2)}, {925, 3, {255}}});
    const Bytes trend = t.page(10, 0, 236);
    ASSERT_EQ(trend.size(), 236u);
    EXPECT_EQ(trend[0], 3);
    // 953[1] reads 20, the fuel reads 0, and the phase reads 0 because the unit starts locked.
    EXPECT_EQ(Bytes(trend.begin() + 3, trend.begin() + 9), (Bytes{20, 0, 0, 0, 0, 0}))
        << "953[1], the fuel, the phase (locked: 0)";
}
