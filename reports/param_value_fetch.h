#pragma once

#include "device/param_data.h"
#include "platform/message_window.h"

#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <utility>
#include <vector>

class QEventLoop;

// Fetches parameter values for a report: asks the device to answer this window with
// WM_PARAMVALUE and waits. While it waits, only its own messages and those of the exchanges
// that carry the reads run (the link's broker and the windows the reads make); every other
// window's messages wait until the fetch is over, so nothing else runs in the middle of a
// print. The values of a
// report are read ahead, before its pages are laid out, and each page then takes them as they
// came; a value not read ahead gets a short wait of its own.
// Only an answer for the number and index asked for, with its complements in order, fills
// the value; an answer that comes after its wait, or belongs to another parameter, is
// dropped, so it can never stand in another value's place. UI thread only.
class CParamValueFetch : public platform::MessageWindow {
public:
    // Starts the device's read: (receiver, reply message, number, index) -> started.
    using Request = std::function<bool(platform::WindowHandle, platform::MessageId, int, int)>;
    // The windows that carry a read to the device and back, besides those it makes.
    using Carriers = std::function<std::vector<platform::WindowHandle>()>;

    // Values come from the device's cache at once, so a report waits only briefly for each.
    static constexpr std::chrono::milliseconds DefaultWait{20};

    explicit CParamValueFetch(Request request, std::chrono::milliseconds wait = DefaultWait,
                              Carriers carriers = {});
    ~CParamValueFetch() override;

    // Reads over the line take a pause and the bytes of an exchange each: the bound only ends a
    // wait whose answer the link never sends.
    static constexpr std::chrono::milliseconds AheadWaitPerValue{2000};
    // Reads at most this many values at a time, so that the link's queue keeps room for others.
    static constexpr std::size_t AheadReads = 32;

    using Key = std::pair<int, int>; // number, index

    // Reads the values ahead and keeps each answer as it comes: all the reads are asked for at
    // once, as far as AheadReads lets them, and the wait ends when every read has answered, or
    // did not start, or the bound per value has passed for them all. Forgets what an earlier
    // read ahead kept.
    void FetchAhead(const std::vector<Key> &values, std::chrono::milliseconds perValue = AheadWaitPerValue);

    // The value read ahead, or else the value read now; an empty value when the read did not
    // start or nothing fitting came in time.
    CParamData Fetch(int number, int index);

    int DroppedAnswers() const { return m_dropped; }

protected:
    platform::LResult windowProc(platform::Message &message) override;

private:
    // Runs the messages the hold admits until an answer fitting a wait comes or the bound passes.
    void WaitForAnswer(std::chrono::milliseconds bound);
    // Holds every message but those of this window and of the reads' carriers.
    platform::MessageHold HoldOthers() const;

    Request m_request;
    Carriers m_carriers;
    std::chrono::milliseconds m_wait;
    std::optional<Key> m_awaited;
    std::optional<CParamData> m_answer;
    std::set<Key> m_ahead;             // asked for ahead, not answered yet
    std::map<Key, CParamData> m_kept;  // answered ahead
    QEventLoop *m_loop = nullptr;
    int m_dropped = 0;
};
