/*
 * Holds the Vut side of UnitModel: hashed passwords, values whose reading differs from what is
 * stored, the functions and jobs set going by confirmed codes, a load that runs towards its target
 * with time, a scheduled fuel change, the range check of a written value, and the pages built from
 * VutModel. runFunctions consumes the codes gathered in vut.codes and starts the backup and
 * restore jobs that readJob then steps through poll by poll. loadNow derives the load from
 * loadSince and the stored value, and settleLoad folds that result back into the parameter.
 * vutPage builds pages 1 and 5 to 8 from the model, and fills every other page from kept bytes
 * overlaid with valueAsRead.
 */
#include "tests/sim/unit_model.h"

#include "tests/sim/checksum.h"
#include "tests/sim/memory_layout.h"

#include <algorithm>
#include <cstdlib>

// What a Vut unit does beyond keeping parameter values: its hashed passwords, the values that
// read differently from what was written, the device functions and jobs a confirmation sets
// going, and the pages it shows of itself.

namespace sim {
namespace {

// End mark appended after the pageInfo words on page 6; the tests read 20000 as its last word.
constexpr std::uint16_t PageInfoEnd = 20000;
constexpr std::size_t PasswordCharacters = 7;
// A group covers the numbers 20 k + 1 to 20 k + 20, so group 45 covers 901 to 920.
constexpr int GroupSize = 20;
// Status byte that DeleteCurves writes to every element of the curve parameter; reads then show
// 255.
constexpr std::uint8_t NoCurve = 255;

int word(const Bytes &b)
{
    // Little-endian word from the first two bytes, e.g. {0x58, 0x02} gives 600; a single byte
    // gives itself and an empty value gives 0.
    return b.size() >= 2 ? b[0] | b[1] << 8 : b.empty() ? 0 : b[0];
}

void appendWord(Bytes &bytes, unsigned value)
{
    // Low byte first; bits above 16 are dropped.
    bytes.push_back(static_cast<std::uint8_t>(value & 0xFF));
    bytes.push_back(static_cast<std::uint8_t>(value >> 8 & 0xFF));
}

// The descriptors in the order the unit lists them, and how many each group of 20 numbers
// holds: a group lists the run of numbers from its first one on.
struct Groups {
    std::vector<const VutDescriptor *> listed;
    std::vector<int> counts;
};

// Returns pointers into descriptors, so the result is only usable while that vector is not
// changed.
Groups groupsOf(const std::vector<VutDescriptor> &descriptors)
{
    std::vector<const VutDescriptor *> sorted;
    for (const VutDescriptor &d : descriptors)
        sorted.push_back(&d);
    std::sort(sorted.begin(), sorted.end(),
              [](const VutDescriptor *a, const VutDescriptor *b) { return a->number < b->number; });
    Groups groups;
    for (const VutDescriptor *d : sorted) {
        // Number 0 lands in group 0 through truncating division, and is then skipped by the run
        // check below.
        const int group = (d->number - 1) / GroupSize;
        // Groups without any descriptor keep a count of 0, so page 7 repeats the running total for
        // them.
        if (groups.counts.size() <= std::size_t(group))
            groups.counts.resize(std::size_t(group) + 1, 0);
        int &count = groups.counts[std::size_t(group)];
        // A descriptor is listed only if it extends its group's run. With 901 and 903 present but
        // 902 absent, 903 fails because 45 * 20 + 1 + 1 = 902. A duplicate number fails the same
        // way, since the count has already moved past it.
        if (d->number != group * GroupSize + 1 + count)
            continue; // outside the run: the unit cannot list it
        ++count;
        groups.listed.push_back(d);
    }
    return groups;
}

} // namespace

std::uint16_t UnitModel::passwordHash(const Bytes &password) const
{
    // Only the bytes before the first zero byte count as the password.
    Bytes seven(password.begin(), std::find(password.begin(), password.end(), 0));
    // Pads with '_' or cuts to seven characters, so "abc" hashes as "abc____" and both spellings
    // log in alike.
    seven.resize(PasswordCharacters, '_');
    // The checksum is seeded with passwordHashStart, so the same text hashes differently on units
    // with another seed.
    return frameChecksum(seven, passwordHashStart);
}

Bytes UnitModel::valueAsRead(const Parameter &p, int index) const
{
    // Computed at read time from loadNow, so the value changes with time even though nothing
    // writes it.
    if (p.role == Role::Load)
        return lowFirst(loadNow(), 2);
    // source selects the fuel (0 or 1) whose running mode is shown, not the byte last written to
    // the using-mode setting.
    if (p.role == Role::UsingModeState)
        return {vut.usingMode[std::size_t(p.source)]};
    const auto element = p.elements.find(index);
    // An index the parameter does not hold reads as an empty value.
    Bytes bytes = element == p.elements.end() ? Bytes{} : element->second;
    if (p.role == Role::Phase && state.locked && !bytes.empty())
        bytes[0] = 0;
    return bytes;
}

VutJob *UnitModel::jobOf(const Parameter &p, int index)
{
    if (p.role == Role::DeviceJob)
        return index == 0 ? &vut.backup : index == 1 ? &vut.restore : nullptr;
    if (p.role == Role::Calculation && index == 0)
        return &vut.calculation;
    return nullptr;
}

std::uint8_t UnitModel::readJob(VutJob &job)
{
    // A job that has never been started, or that has no reads, reads 0.
    if (job.reads.empty() || !job.at)
        return 0;
    // The clamp keeps at inside reads even when reads is replaced by a shorter list after the
    // start.
    const std::size_t at = std::min(*job.at, job.reads.size() - 1);
    const std::uint8_t read = job.reads[at];
    // With reads {3, 2, 0} the polls return 3, then 2, then 0; every later poll stays on 0 with
    // done set.
    if (at + 1 < job.reads.size()) {
        job.at = at + 1;
        return read;
    }
    // The fuel switch happens only on the first read of the final value, and only when that value
    // is 0 (success). Fuel 0 becomes 1, and any other value becomes 0.
    if (!job.done && &job == &vut.calculation && read == 0 && vut.calculationSwitchesFuel)
        switchFuel(word(value(vut.fuelNumber, 0)) == 0 ? 1 : 0);
    job.done = true;
    return read;
}

// Each element's gathered codes must equal a function's code sequence exactly. A prefix of the
// sequence, or the same codes sent to the other index, does nothing. Every function that matches
// is applied, in vector order.
void UnitModel::runFunctions()
{
    for (const auto &[element, codes] : vut.codes) {
        for (const VutFunction &f : vut.functions) {
            if (f.number != element.first || f.index != element.second || f.codes != codes)
                continue;
            switch (f.action) {
            case VutAction::Lock:
                state.locked = true;
                break;
            case VutAction::Unlock:
                state.locked = false;
                break;
            case VutAction::DeleteCurves:
                // The curve status parameter is the one reference 31 names; a unit without it only
                // has its using modes reset.
                if (parameters.count(vut.reference(31)))
                    for (auto &[index, status] : parameters[vut.reference(31)].elements)
                        status = {NoCurve};
                vut.usingMode = {0, 0}; // no curve to run in a mode of its own
                break;
            case VutAction::Backup:
                // start sets at back to 0 and clears done, so a job can run again after it has
                // finished.
                vut.backup.start();
                break;
            case VutAction::Restore:
                vut.restore.start();
                break;
            }
        }
    }
    // Cleared even when nothing matched, so the next confirmation starts from no codes.
    vut.codes.clear();
}

int UnitModel::loadGoal() const
{
    const int goal = word(value(vut.targetNumber, 0));
    // Writing targetOff (0x7FFF) drives the load to 0.
    return goal == vut.targetOff ? 0 : goal;
}

std::uint16_t UnitModel::loadNow() const
{
    // The map is ordered, so the lowest-numbered Load parameter is the one used.
    const auto load = std::find_if(parameters.begin(), parameters.end(),
                                   [](const auto &p) { return p.second.role == Role::Load; });
    if (load == parameters.end())
        return 0;
    // from is the value last stored in the parameter; loadSince is the time that value stood.
    const int from = word(value(load->first, 0));
    const int goal = loadGoal();
    using std::chrono::microseconds;
    const auto elapsed = std::chrono::duration_cast<microseconds>(m_now - vut.loadSince).count();
    const auto tick = std::chrono::duration_cast<microseconds>(vut.loadTick).count();
    // A step of 0 or less means the load is stuck at its stored value, as does time that has not
    // advanced.
    if (vut.loadStep <= 0 || tick <= 0 || elapsed <= 0)
        return static_cast<std::uint16_t>(from);
    // With step 250 and tick 50 ms, 10 ms gives 10000 * 250 / 50000 = 50 units. The result is
    // capped at the distance to the goal, so going from 0 towards 600, 150 ms gives min(750, 600)
    // = 600.
    const long long moved = std::min<long long>(elapsed * vut.loadStep / tick, std::abs(goal - from));
    return static_cast<std::uint16_t>(from + (goal > from ? moved : -moved));
}

void UnitModel::settleLoad(Parameter &load)
{
    // operator[] creates element 0 when it is missing, which then counts as load 0.
    const int from = word(load.elements[0]);
    const std::uint16_t now = loadNow();
    // The division is reached only with loadStep > 0, because loadNow returns the stored value
    // unchanged otherwise. loadSince moves by the time the covered distance took, so a fraction of
    // a step that has not yet shown stays counted.
    if (now != from)
        vut.loadSince += std::chrono::duration_cast<std::chrono::microseconds>(vut.loadTick) * std::abs(now - from)
                         / vut.loadStep;
    else if (vut.loadStep <= 0 || now == loadGoal())
        vut.loadSince = m_now; // standing still: no time is saved up for later
    load.elements[0] = lowFirst(now, 2);
}

void UnitModel::switchFuel(int fuel)
{
    // A unit without the fuel parameter ignores a fuel switch.
    if (parameters.count(vut.fuelNumber))
        setValue(vut.fuelNumber, 0, lowFirst(std::uint32_t(fuel), 2));
}

void UnitModel::runClock()
{
    // The change fires once the clock reaches its time (at or after) and is then cleared, so it
    // happens only once.
    if (vut.fuelChange && m_now >= vut.fuelChange->at) {
        switchFuel(vut.fuelChange->fuel);
        vut.fuelChange.reset();
    }
}

bool UnitModel::isPoll(const SubRequest &r) const
{
    if (r.code != code::ReadParam)
        return false;
    const auto p = parameters.find(r.parameterNumber());
    if (p == parameters.end())
        return false;
    const Role role = p->second.role;
    // Only reads count as polls: of the load, of any backup or restore state element, and of the
    // calculation's progress at index 0.
    return role == Role::Load || role == Role::DeviceJob || (role == Role::Calculation && r.parameterIndex() == 0);
}

bool UnitModel::inRange(int number, const Bytes &bytes) const
{
    // Returns true (no limit) for units of other families, for numbers without a descriptor, and
    // for empty values or values longer than four bytes.
    const VutDescriptor *d = family == Family::Vut ? vut.descriptor(number) : nullptr;
    if (!d || bytes.empty() || bytes.size() > 4)
        return true;
    std::uint32_t raw = 0;
    // Builds the value little-endian, from the last byte down to the first.
    for (std::size_t i = bytes.size(); i-- > 0;)
        raw = raw << 8 | bytes[i];
    // Four bytes are handled apart because shifting 1u by 32 is undefined.
    const std::uint32_t allOnes = bytes.size() == 4 ? 0xFFFFFFFFu : (1u << (8 * bytes.size())) - 1;
    std::int64_t v = raw;
    switch (d->type) {
    case 1: case 3: case 4: case 7: // signed
        // Sign extension from the top bit of the written width: {0xFE, 0xFF} of a signed type
        // gives 65534 - 65536 = -2.
        if (raw & (1u << (8 * bytes.size() - 1)))
            v = static_cast<std::int64_t>(raw) - (std::int64_t(allOnes) + 1);
        break;
    case 2: case 5: case 6: case 8: case 9:
        break;
    default: // texts, dates and times: no limits
        return true;
    }
    // Its own "no value" resets a setting; a stepped load names its stage from 10001 on.
    constexpr int FirstStage = 10001, LastStage = 10008;
    // An all-ones value passes whatever the limits are, e.g. 0xFF to a byte setting with maximum
    // 3. A type-8 load also takes 10001 to 10008 above its maximum of 1000.
    if (raw == allOnes || (d->type == 8 && v >= FirstStage && v <= LastStage))
        return true;
    // The int32 limits are compared in 64 bits, so unsigned four-byte values above INT32_MAX
    // cannot wrap.
    return d->min <= v && v <= d->max;
}

Bytes UnitModel::vutPage(int page) const
{
    Bytes bytes;
    const Groups groups = groupsOf(vut.descriptors);
    switch (page) {
    case 1: {
        // With pages up to 13 the directory is 2 + 13 * 2 = 28 bytes, and its first word is 14.
        const int last = vut.pageLengths.empty() ? 1 : vut.pageLengths.rbegin()->first;
        appendWord(bytes, unsigned(last + 1));
        for (int p = 1; p <= last; ++p) {
            const auto length = vut.pageLengths.find(p);
            // A page missing from pageLengths is listed with length 0.
            const unsigned listed = length == vut.pageLengths.end() ? 0 : unsigned(length->second);
            // The directory gives its own length too, unless the unit's data say otherwise.
            appendWord(bytes, p == 1 && listed == 0 ? unsigned(2 * (last + 1)) : listed);
        }
        return bytes;
    }
    case 5:
        // One 20-byte record per listed descriptor, in number order; descriptors outside a run are
        // left out here and on page 7.
        for (const VutDescriptor *d : groups.listed) {
            const Bytes record = encode(*d);
            bytes.insert(bytes.end(), record.begin(), record.end());
        }
        return bytes;
    case 6:
        for (std::uint16_t w : vut.pageInfo)
            appendWord(bytes, w);
        appendWord(bytes, PageInfoEnd);
        return bytes;
    case 7: {
        int total = 0;
        // Leading 0 and then running totals: word k + 1 minus word k is the size of group k, and
        // the last word counts every record.
        appendWord(bytes, 0);
        for (int count : groups.counts)
            appendWord(bytes, unsigned(total += count));
        return bytes;
    }
    case 8:
        for (int number : vut.references)
            appendWord(bytes, unsigned(number));
        return bytes;
    default:
        break;
    }

    // What the unit keeps on the page itself, under the values it shows there.
    const auto length = vut.pageLengths.find(page);
    const auto kept = pages.find(page);
    if (kept != pages.end())
        bytes = kept->second;
    // Kept bytes are padded with zeros or cut to the listed length, which is 0 for a page that is
    // not listed.
    bytes.resize(length == vut.pageLengths.end() ? 0 : length->second, 0);
    auto put = [&bytes](std::size_t at, const Bytes &value) {
        // Writes are clipped at the page end, so a value placed past it is lost silently.
        for (std::size_t i = 0; i < value.size() && at + i < bytes.size(); ++i)
            bytes[at + i] = value[i];
    };
    if (page == vut.trendPage) {
        // The values of the trend list in its order, behind a head of its own.
        Bytes values;
        std::size_t entries = 0;
        for (int i = 0;; ++i, ++entries) {
            const int number = word(value(vut.trendNumbers, i));
            // Stops at the number 0xFFFF or past the last element; the empty check is needed
            // because word returns 0, not 0xFFFF, for an empty value.
            if (number == 0xFFFF || value(vut.trendNumbers, i).empty())
                break;
            const auto p = parameters.find(number);
            const Bytes index = value(vut.trendIndexes, i);
            // An unknown number adds no bytes but still counts as an entry, so later values move
            // up.
            const Bytes v = p == parameters.end() ? Bytes{} : valueAsRead(p->second, index.empty() ? 0 : index[0]);
            values.insert(values.end(), v.begin(), v.end());
        }
        // The head's first byte counts the entries; the values start at trendHeader.
        put(0, {static_cast<std::uint8_t>(entries), 0, 0});
        put(vut.trendHeader, values);
        return bytes;
    }
    for (const VutDescriptor &d : vut.descriptors) {
        const auto p = parameters.find(d.number);
        if (d.page != page || p == parameters.end())
            continue;
        // A text is one element holding the whole string; other types place count elements, and at
        // least one.
        const int elements = d.type == 11 ? 1 : std::max<int>(1, d.count);
        for (int i = 0; i < elements; ++i)
            put(d.offset + std::size_t(i) * vutStride(d), valueAsRead(p->second, i));
    }
    return bytes;
}

} // namespace sim
