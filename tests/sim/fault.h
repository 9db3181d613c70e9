#pragma once

#include "tests/sim/telegram.h"
#include "tests/sim/unit_model.h"

#include <chrono>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace sim {

// A fault is data: a name, what it does to the exchange, which jobs it applies to, and how
// often. A new failure mode is a new entry of the catalogue below, made of these effects.
enum class Effect {
    Silence,      // the unit does not hear the request (a Qad frame is lost)
    Delay,        // the reply goes out after `delay` (the Qad stream pauses that long)
    Split,        // the reply goes out in `pieces` writes, `delay` apart
    BadChecksum,  // the reply's checksum is wrong
    BadStopByte,  // the reply ends in 0x00 instead of 0x16
    WrongAddress, // the reply comes from the next node up
    Control,      // the reply's control byte is `value` (0x01 negative acknowledge, ...)
    ErrorReply,   // the matching jobs are answered with the error bit and `words`, not carried out
    Refuse,       // the matching jobs are answered with the refusal 0x50, not carried out
    UnknownCode,  // the matching jobs are answered with reply code `value`
    Overlong,     // the matching replies claim `value` bytes more than they carry
    Noise,        // one byte of the reply (or Qad frame) is flipped, chosen by the seed
    Garbage,      // `value` bytes of noise go out before the reply
    VanishPort,   // the port goes away; back after `delay`, or at restorePort() when 0
    DropLogin,    // the unit forgets its login before it answers (session-lost error)
};

struct Fault {
    std::string name;
    std::vector<Effect> effects;

    // Which requests: empty fields match everything.
    std::optional<std::uint8_t> code;
    std::optional<int> parameter; // decimal; parameter jobs only
    std::optional<int> page;      // page and page-node jobs only
    std::optional<std::uint8_t> node;
    bool polls = false; // only the unit's polled values (UnitModel::isPoll)

    int skip = 0;  // let this many matching requests pass first
    int count = 1; // fire this many times; 0 = for ever
    double probability = 1.0;

    std::chrono::milliseconds delay{0};
    int pieces = 2;
    std::uint8_t value = 0;
    ErrorWords words;

    Fault &on(std::uint8_t c) { code = c; return *this; }
    Fault &onParameter(int n) { parameter = n; return *this; }
    Fault &onPage(int p) { page = p; return *this; }
    Fault &onNode(std::uint8_t n) { node = n; return *this; }
    Fault &onPolls() { polls = true; return *this; }
    Fault &after(int n) { skip = n; return *this; }
    Fault &times(int n) { count = n; return *this; }
    Fault &always() { count = 0; return *this; }
    Fault &withProbability(double p) { probability = p; return *this; }
    Fault &lasting(std::chrono::milliseconds d) { delay = d; return *this; }
    Fault &inPieces(int n) { pieces = n; return *this; }
    Fault &withValue(std::uint8_t v) { value = v; return *this; }
    Fault &withWords(std::uint16_t e2, std::uint16_t e3) { words = {e2, e3}; return *this; }

    bool has(Effect e) const;
    // isPoll: whether the job reads a value the unit changes by itself.
    bool matches(const SubRequest &job, bool isPoll = false) const;
};

// The named failure modes; nothing for an unknown name.
std::optional<Fault> namedFault(std::string_view name);
std::vector<std::string> faultNames();

// The faults in force for one simulator, with the seeded draw for the probable ones.
class FaultPlan {
public:
    explicit FaultPlan(unsigned seed = 1) : m_random(seed) {}

    void add(Fault fault) { m_faults.push_back({std::move(fault), 0, 0}); }
    void clear() { m_faults.clear(); }
    bool empty() const { return m_faults.empty(); }

    // The faults that fire for a request frame of these jobs to that node; an empty job list
    // stands for a Qad frame (only faults without criteria fire for it). polls[i]: job i
    // reads a polled value.
    std::vector<Fault> fire(const std::vector<SubRequest> &jobs, std::uint8_t node,
                            const std::vector<bool> &polls = {});
    std::uint32_t draw(std::uint32_t below);

private:
    struct Active {
        Fault fault;
        int seen;
        int fired;
    };
    std::vector<Active> m_faults;
    std::mt19937 m_random;
};

} // namespace sim
