#pragma once

#include "tests/sim/telegram.h"
#include "tests/sim/vut_model.h"

#include <chrono>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace sim {

// A burner-control unit as data: what it answers is decided by the tables below, so a
// driver test that needs another parameter, page or memory layout changes data, not code.
// Parameter numbers and indexes are decimal here; on the wire they travel as packed BCD to a
// Qen unit and in binary to a Vut unit.

enum class Family : std::uint8_t { Vut = 0, Qen = 1, Qen78 = 4, Qad = 99 };

struct ErrorWords {
    std::uint16_t e2 = 0;
    std::uint16_t e3 = 0;
};

// The error words a unit answers with, by the reason it refuses a job. The session-lost
// pair is the one on which the program sends its password again.
struct UnitErrors {
    ErrorWords wrongPassword{0x0001, 0x0000};
    ErrorWords accessDenied{0x0002, 0x0000};
    ErrorWords writeLocked{0x0002, 0x0001};
    ErrorWords unknown{0x0008, 0x0000};
    ErrorWords badValue{0x0008, 0x0001};
    ErrorWords sessionLost{0x0400, 0x0120};
};

// What a write needs: nothing; the key window (opening key written to the key parameter,
// closing key not yet); or a confirmation: the write waits until the confirmation parameter
// is written with its current token plus the shared offset, and is dropped by a wrong one.
enum class Guard { Free, KeyWindow, Confirmation };

// What a parameter does beyond keeping its value.
enum class Role {
    Plain,
    Key,           // takes the opening and closing keys, one byte per write
    UnlockCode,    // index 0 takes the unlock code, index 1 the lock code
    RestoreStatus, // reads the restore state; not writable
    LevelPassword, // the password of one access level, eight bytes padded with '_' (a Vut
                   // unit: the 16-bit hash of its seven characters)
    ProgramModule, // a write starts a program-module action (recorded); reads its result code
    Confirmation,  // reads the token; takes token + offset to commit the waiting writes
    FunctionCode,  // collects one-byte codes that a confirmation turns into a device function
    DeviceJob,     // the same, and its elements read the state of the job the codes started
    Calculation,   // index 1 the point, index 0 the direction; index 0 reads the progress
    Phase,         // reads 0 in its low byte while the parameters are locked
    Load,          // runs towards the target load with time
    UsingMode,     // selects the using mode of fuel `source`; the byte's "no value" resets it
    UsingModeState, // reads the using mode the unit runs fuel `source` in
};

struct Parameter {
    int number = 0;
    std::map<int, Bytes> elements; // by index: the value bytes after the echoed index, as sent
    int readLevel = 0;
    int writeLevel = 0;
    Guard guard = Guard::KeyWindow;
    Role role = Role::Plain;
    int level = 0;  // Role::LevelPassword
    int source = 0; // Role::UsingMode, Role::UsingModeState: the fuel
};

// A page byte that shows the unit's live state instead of stored data.
enum class LiveByte { LockState, RestoreStatus };
struct PageBinding {
    int page = 0;
    std::size_t offset = 0;
    LiveByte source = LiveByte::LockState;
};

// The restore states lie within the restore-status parameter's own range (105..195); 'i'
// (105) is the unit waiting for a restore.
struct StateBytes {
    std::uint8_t restoreIdle = 0x78;
    std::uint8_t restoreReady = 0x69;
    std::uint8_t restoreDone = 0x6A;
    std::uint8_t locked = 0x01;
    std::uint8_t unlocked = 0x00;
};

struct ProgramModuleAction {
    int index = 0;
    Bytes value;
};

struct PendingWrite {
    int number = 0;
    int index = 0;
    Bytes value;
};

// The Qad unit's line: its data image (carriage return, line feed, length word, blocks) sent
// over and over, two bytes per frame of 2 x frameHalf bytes.
struct QadLine {
    Bytes image;
    int frameHalf = 3;
    Bytes filler; // the frame bytes before the payload pair; zeros when short
};

// What the unit remembers between jobs.
struct UnitState {
    int level = 0;            // access level of the open login, 0 without one
    bool sessionLost = false; // forgot its login: refuses all but ping and password
    Bytes keyBytes;           // last bytes written to the key parameter
    bool writeOpen = false;
    Bytes unlockBytes;
    Bytes lockBytes;
    bool locked = true;
    enum class Restore { Idle, Ready, Done } restore = Restore::Idle;
    std::vector<ProgramModuleAction> actions;
    std::vector<PendingWrite> unconfirmed;
    std::uint8_t token = 0x41;
    // When the confirmation token was last read: the unit takes its confirmation only within
    // the confirmation's lifetime from then.
    std::chrono::steady_clock::time_point tokenRead{};
    int backupOffset = -1; // device-led image transfer: next block, -1 when idle
    int backupLast = 0;
    int restoreOffset = -1;
    int restoreWanted = 0;
};

struct UnitModel {
    Family family = Family::Qen78;
    std::string name;
    std::uint8_t node = 1;
    std::uint8_t adapterNode = 3; // the interface adapter answers the probe for the unit
    std::uint8_t status = 2;      // the status byte of the probe and the login's state word
    int maxLevel = 4;
    // The lowest level a login opens; a Vut unit opens its level 0 ("IS") to anyone.
    int minLevel = 1;

    std::map<int, Parameter> parameters;
    std::map<int, Bytes> pages;
    std::vector<PageBinding> bindings;
    Bytes eeprom;           // also the image of the device-led transfer
    int transferBlock = 200; // bytes per block of that transfer
    Guard pageWrites = Guard::KeyWindow;
    Guard eepromWrites = Guard::KeyWindow;

    Bytes openKey;
    Bytes closeKey;
    Bytes unlockCode;
    Bytes lockCode;
    std::map<int, Bytes> passwords; // by level, eight bytes padded with '_'
    // A Vut unit keeps only the hash of each password: of its first seven characters, padded
    // with '_', from this start value.
    bool hashedPasswords = false;
    std::uint16_t passwordHashStart = 0;
    std::map<int, std::uint16_t> passwordHashes;
    std::uint8_t confirmOffset = 0;
    StateBytes stateBytes;
    // The result code a program-module action leaves in its element, by index. An action that
    // succeeds copies the module's identity and ASN: a backup from page 86 to page 88 (an OEM
    // backup also the unit's ASN, parameter 101, into parameter 119), a restore back.
    std::map<int, std::uint8_t> moduleResults;
    UnitErrors errors;

    QadLine qad;
    VutModel vut;
    UnitState state;

    // The reply of the unit to one job that arrives at `now`. Jobs of a malformed shape are
    // refused (0x50).
    SubReply answer(const SubRequest &request,
                    std::chrono::steady_clock::time_point now = std::chrono::steady_clock::now());

    // Test conveniences.
    Parameter &parameter(int number);
    void setValue(int number, int index, Bytes value);
    Bytes value(int number, int index) const;
    void setPassword(int level, const std::string &password);
    // A Vut unit's burner goes over to that fuel (0 or 1) now; vut.fuelChange has it do so
    // by itself at a given time.
    void switchFuel(int fuel);
    // A read of a value that the unit changes by itself while it works (the load, the
    // calculation's progress, the state of a backup or restore): what the program polls.
    bool isPoll(const SubRequest &request) const;
    std::uint8_t liveByte(LiveByte source) const;
    Bytes pageAsRead(int page) const; // with the live bytes patched in
    // What a read of the element gives, without changing anything.
    Bytes valueAsRead(const Parameter &p, int index) const;
    std::uint16_t passwordHash(const Bytes &password) const;
    // A level without a password takes any.
    bool passwordMatches(int level, const Bytes &password) const;

private:
    SubReply readParameter(const SubRequest &r, Parameter &p, int index);
    SubReply writeParameter(const SubRequest &r, Parameter &p, int number, int index);
    SubReply confirm(const SubRequest &r);
    void carryOut(PendingWrite &write);
    std::uint8_t runModuleAction(const ProgramModuleAction &action);
    void runFunctions();
    VutJob *jobOf(const Parameter &p, int index);
    std::uint8_t readJob(VutJob &job);
    // The pages a Vut unit shows of itself.
    Bytes vutPage(int page) const;
    // The current load, as the actuators have moved it by now.
    std::uint16_t loadNow() const;
    int loadGoal() const;
    // Keeps where the load stands now in its parameter, and the part of a step under way.
    void settleLoad(Parameter &load);
    // A Vut unit's own range check of a written value against its descriptor.
    bool inRange(int number, const Bytes &value) const;
    // What happens at the unit on its own before it answers a job at `now`.
    void runClock();

    std::chrono::steady_clock::time_point m_now{};
};

// The shape of a refusal with error words, and of the refusal without them.
SubReply errorReply(const SubRequest &request, ErrorWords words);
SubReply refusal(const SubRequest &request);

} // namespace sim
