/*
 * Holds the simulator's named fault catalogue and decides, for each request frame, which added
 * faults fire. FaultPlan keeps, per fault, how many matching frames it has seen and how often it
 * has fired. It shares one seeded generator between the probability draws in fire and the draws of
 * draw. So the results repeat for a given seed and order of calls.
 */
#include "tests/sim/fault.h"

#include <algorithm>

namespace sim {
namespace {

using namespace std::chrono_literals;

Fault make(std::string name, std::vector<Effect> effects)
{
    Fault f;
    f.name = std::move(name);
    f.effects = std::move(effects);
    return f;
}

const std::vector<Fault> &catalogue()
{
    // Built on first use and kept for the process. Each entry starts from Fault's defaults, so
    // unless times or always changes it, a fault fires once.
    static const std::vector<Fault> faults = [] {
        std::vector<Fault> c;
        c.push_back(make("silence", {Effect::Silence}));
        c.push_back(make("first-attempt-lost", {Effect::Silence}).times(1));
        c.push_back(make("late-reply", {Effect::Delay}).lasting(400ms));
        // Every poll of a value the unit works on answered later than the tests' one-second
        // polls come (50 ms at their time divisor of 20), yet within the quick link's response
        // time-out: a second poll falls due while the first is still out.
        c.push_back(make("late-poll-reply", {Effect::Delay}).onPolls().always().lasting(120ms));
        c.push_back(make("split-reply", {Effect::Split}).inPieces(3).lasting(100ms));
        c.push_back(make("bad-checksum", {Effect::BadChecksum}));
        c.push_back(make("bad-stop-byte", {Effect::BadStopByte}));
        c.push_back(make("wrong-address", {Effect::WrongAddress}));
        c.push_back(make("negative-acknowledge", {Effect::Control}).withValue(control::NegativeAcknowledge));
        c.push_back(make("no-data", {Effect::Control}).withValue(control::NoData));
        c.push_back(make("link-not-working", {Effect::Control}).withValue(control::LinkNotWorking));
        c.push_back(make("primary-bit", {Effect::Control}).withValue(control::Primary | control::UserData));
        c.push_back(make("error-bits", {Effect::ErrorReply}).withWords(0x0001, 0x0000));
        c.push_back(make("refused", {Effect::Refuse}));
        c.push_back(make("refused-error-bit", {Effect::ErrorReply}));
        c.push_back(make("unknown-code", {Effect::UnknownCode}).withValue(0x7F));
        c.push_back(make("overlong-reply", {Effect::Overlong}).withValue(10));
        c.push_back(make("noise", {Effect::Noise}));
        c.push_back(make("garbage-before", {Effect::Garbage}).withValue(3));
        c.push_back(make("port-vanish", {Effect::VanishPort}).lasting(500ms));
        c.push_back(make("drop-login", {Effect::DropLogin}));
        return c;
    }();
    return faults;
}

bool isParameterJob(std::uint8_t c)
{
    return c == code::ReadParam || c == code::WriteParam || c == code::WriteParamRam;
}

bool isPageJob(std::uint8_t c)
{
    return c == code::ReadPage || c == code::WritePage || c == code::OpenPage
           || c == code::ReadPageNode || c == code::WritePageNode;
}

} // namespace

bool Fault::has(Effect e) const
{
    return std::find(effects.begin(), effects.end(), e) != effects.end();
}

bool Fault::matches(const SubRequest &job, bool isPoll) const
{
    if (polls && !isPoll)
        return false;
    if (code && job.code != *code)
        return false;
    // A parameter or page criterion never matches a job of another kind, even when the numbers
    // would compare equal.
    if (parameter && (!isParameterJob(job.code) || job.parameterNumber() != *parameter))
        return false;
    if (page && (!isPageJob(job.code) || job.word != *page))
        return false;
    return true;
}

std::optional<Fault> namedFault(std::string_view name)
{
    // Returns a copy, so the caller can tune it with the builder methods without changing the
    // catalogue.
    for (const Fault &f : catalogue())
        if (f.name == name)
            return f;
    return std::nullopt;
}

std::vector<std::string> faultNames()
{
    std::vector<std::string> names;
    for (const Fault &f : catalogue())
        names.push_back(f.name);
    return names;
}

std::vector<Fault> FaultPlan::fire(const std::vector<SubRequest> &jobs, std::uint8_t node,
                                   const std::vector<bool> &polls)
{
    std::vector<Fault> fired;
    for (Active &a : m_faults) {
        const Fault &f = a.fault;
        if (f.node && *f.node != node)
            continue;
        const bool criteria = f.code || f.parameter || f.page || f.polls;
        // A frame without jobs is hit only by a fault with no criteria. Otherwise one matching job
        // is enough, and a job without an entry in polls counts as not a poll.
        bool hit = jobs.empty() && !criteria;
        for (std::size_t i = 0; i < jobs.size() && !hit; ++i)
            hit = f.matches(jobs[i], i < polls.size() && polls[i]);
        if (!hit)
            continue;
        // seen counts every hit, including skipped ones and those after the count is used up. With
        // after(2).times(1), the first two hits pass, the third fires, and later hits stop at the
        // count check.
        if (a.seen++ < f.skip)
            continue;
        if (f.count != 0 && a.fired >= f.count)
            continue;
        // The generator advances only for faults with a probability below 1, so adding a certain
        // fault does not shift the draws of the others.
        if (f.probability < 1.0
            && std::uniform_real_distribution<double>(0.0, 1.0)(m_random) >= f.probability)
            continue;
        ++a.fired;
        fired.push_back(f);
    }
    return fired;
}

std::uint32_t FaultPlan::draw(std::uint32_t below)
{
    // A bound of 0 yields 0 without drawing; otherwise the result lies from 0 to below - 1.
    return below == 0 ? 0 : std::uniform_int_distribution<std::uint32_t>(0, below - 1)(m_random);
}

} // namespace sim
