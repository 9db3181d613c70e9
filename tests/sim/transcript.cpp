/*
 * Turns recorded exchanges into forms that tests can assert on: a flat list of calls, a list
 * without back-to-back resends, and a one-line text for each exchange.
 */
#include "tests/sim/transcript.h"

namespace sim {

bool Call::failed() const
{
    // A call counts as failed when nothing answered it, when its reply code carries the error bit,
    // or when the unit refused it.
    return !reply || (reply->code & code::ErrorBit) != 0 || reply->code == code::Refused;
}

std::vector<Call> callsOf(const std::vector<Exchange> &exchanges)
{
    std::vector<Call> calls;
    for (const Exchange &e : exchanges) {
        if (!e.frame)
            continue;
        for (std::size_t i = 0; i < e.jobs.size(); ++i) {
            Call c{e.id, e.frame->address, e.jobs[i], std::nullopt};
            // Replies are paired with jobs by position, and only when raw reply bytes were
            // written. A reply that a fault dropped therefore leaves the call without one.
            if (i < e.replies.size() && !e.reply.empty())
                c.reply = e.replies[i];
            calls.push_back(std::move(c));
        }
    }
    return calls;
}

std::vector<Exchange> withoutResends(const std::vector<Exchange> &exchanges)
{
    std::vector<Exchange> once;
    for (std::size_t i = 0; i < exchanges.size(); ++i)
        if (i == 0 || exchanges[i].request != exchanges[i - 1].request)
            once.push_back(exchanges[i]);
    return once;
}

std::string describe(const Exchange &e)
{
    std::string text = "#" + std::to_string(e.id) + " ";
    if (e.frame) {
        text += "node " + std::to_string(e.frame->address) + ":";
        for (const SubRequest &j : e.jobs)
            text += " [" + describe(j) + "]";
    } else {
        text += "bytes " + hex(e.request);
    }
    if (!e.note.empty())
        text += " (" + e.note + ")";
    for (const std::string &f : e.faults)
        text += " {" + f + "}";
    if (!e.reply.empty()) {
        text += " ->";
        for (const SubReply &r : e.replies)
            text += " [" + describe(r) + "]";
    }
    return text;
}

} // namespace sim
