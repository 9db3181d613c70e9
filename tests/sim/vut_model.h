#pragma once

#include "tests/sim/telegram.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <utility>
#include <vector>

namespace sim {

// What a Vut unit keeps beyond parameters: the pages that describe it (directory, descriptor
// records, page-information list, number groups, reference numbers), the data pages that show
// its values, the trend page, the error-history ring, and the device functions and long jobs
// that a confirmed write sets going.

// A parameter as the unit describes it in its descriptor page (one 20-byte record), and where
// its value lies in its data pages: element i at offset + i x stride of that page.
struct VutDescriptor {
    int number = 0;
    std::uint8_t type = 2;         // 2 unsigned 16 bit, 4 signed 32, 5 one byte, 11 text
    std::uint8_t resolution = 0;
    std::uint8_t unit = 0;
    std::uint8_t ecode = 4;        // 0: never writable
    std::int32_t min = 0;
    std::int32_t max = 0xFFFF;
    std::uint8_t writeLevel = 0;
    std::uint8_t readLevel = 0;
    std::uint8_t filter = 0xF0;    // shown for every device variant
    std::uint8_t count = 1;        // indexes; the text length of a text
    std::uint8_t page = 0;         // the data page that holds the value; 0 or above the last: none
    std::uint16_t offset = 0;
};
Bytes encode(const VutDescriptor &descriptor);
// Bytes of one element of a value of that type (a text: count bytes).
std::size_t vutValueSize(const VutDescriptor &descriptor);
// Distance between two elements in the data page: an error-history field steps by a whole
// ring entry, anything else by its own size.
std::size_t vutStride(const VutDescriptor &descriptor);

// What a confirmed series of one-byte codes to one parameter element makes the unit do.
enum class VutAction { Lock, Unlock, DeleteCurves, Backup, Restore };
struct VutFunction {
    int number = 0;
    int index = 0;
    Bytes codes;
    VutAction action = VutAction::Lock;
};

// A job the unit carries out on its own after the confirmation; polls read the values in turn
// and keep reading the last one.
struct VutJob {
    std::vector<std::uint8_t> reads;
    std::optional<std::size_t> at; // the next read once started
    bool done = false;             // the last value has been read

    void start()
    {
        at = 0;
        done = false;
    }
};

struct VutModel {
    // Page 8: the parameter number of each reference index.
    std::vector<int> references;
    // Pages 5 and 7, in number order; every number belongs to a run that starts at 20 k + 1.
    std::vector<VutDescriptor> descriptors;
    // Page 6, before its end mark.
    std::vector<std::uint16_t> pageInfo;
    // Pages 1 to last and their lengths (page 1 is the directory).
    std::map<int, std::size_t> pageLengths;
    int trendPage = 10;
    int historyPage = 13;
    // The trend list: entry i in the numbers of reference 22 and the indexes of reference 23,
    // ended by the number 0xFFFF.
    int trendNumbers = 0;
    int trendIndexes = 0;
    std::size_t trendHeader = 3;

    std::vector<VutFunction> functions;
    // The codes written to each element since the last confirmation.
    std::map<std::pair<int, int>, Bytes> codes;
    // Elements that another party (the unit's keypad) holds at their value: a confirmed write
    // is taken but changes nothing, so a read-back shows the held value.
    std::set<std::pair<int, int>> held;

    // Calculation: what its progress element reads poll by poll (a negative byte: failed), and
    // whether the calculation moves the unit to the other fuel.
    VutJob calculation{{3, 2, 0}, std::nullopt};
    int fuelNumber = 0;
    bool calculationSwitchesFuel = false;
    // Backup and restore carried out by the unit: the state element reads these.
    VutJob backup{{3, 1, 0}, std::nullopt};
    VutJob restore{{2, 1, 0}, std::nullopt};
    // The load runs towards its target by loadStep every loadTick (the one-second poll of a
    // drive at the tests' time divisor of 20); 0: it is stuck. It starts where it stood when
    // the target was written.
    int loadStep = 250;
    std::chrono::milliseconds loadTick{50};
    int targetNumber = 0;
    // A target that stands for "off": the load runs to 0.
    std::uint16_t targetOff = 0x7FFF;
    // Since when the load runs from the value its parameter holds.
    std::chrono::steady_clock::time_point loadSince{};

    // A confirmation token lives this long from its read; a confirmation that comes later is
    // refused and the writes waiting for it are dropped.
    std::chrono::milliseconds confirmationLifetime{10000};

    // The using mode of each fuel, as the unit runs it (0 to 3; 0 after a reset).
    std::array<std::uint8_t, 2> usingMode{0, 0};

    // A fuel change the burner makes on its own during a run, at that time (see
    // UnitModel::switchFuel).
    struct FuelChange {
        int fuel = 1;
        std::chrono::steady_clock::time_point at;
    };
    std::optional<FuelChange> fuelChange;

    const VutDescriptor *descriptor(int number) const;
    // The parameter number of a reference index; 0 when the unit has none.
    int reference(int index) const;
};

} // namespace sim
