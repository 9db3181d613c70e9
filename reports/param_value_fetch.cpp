/*
 * A hidden message window asks the device for values through the Request callback and collects the
 * WM_PARAMVALUE replies in windowProc. FetchAhead keeps up to AheadReads requests in flight, tops
 * them up as answers arrive and stores answers in m_kept. Fetch serves a kept value or else asks
 * once and waits up to m_wait. Both waits run a nested event loop without user input, inside a
 * MessageHold that admits only this window and the carriers. m_awaited and m_loop stop a second
 * fetch from starting inside a wait.
 */
#include "reports/param_value_fetch.h"

#include "foundation/window_messages.h"

#include <QEventLoop>
#include <QTimer>

#include <deque>

CParamValueFetch::CParamValueFetch(Request request, std::chrono::milliseconds wait, Carriers carriers)
    : m_request(std::move(request))
    , m_carriers(std::move(carriers))
    , m_wait(wait)
{
}

CParamValueFetch::~CParamValueFetch() = default;

platform::MessageHold CParamValueFetch::HoldOthers() const
{
    // The carriers are asked again for each hold, so windows made since the last read are admitted
    // too.
    std::vector<platform::WindowHandle> admitted{handle()};
    if (m_carriers) {
        for (const platform::WindowHandle carrier : m_carriers())
            admitted.push_back(carrier);
    }
    return platform::MessageHold(admitted);
}

void CParamValueFetch::WaitForAnswer(std::chrono::milliseconds bound)
{
    QEventLoop loop;
    // The loop ends when the timer fires or when windowProc quits it through m_loop. User input is
    // not processed meanwhile.
    QTimer::singleShot(bound, &loop, &QEventLoop::quit);
    m_loop = &loop;
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    m_loop = nullptr;
}

void CParamValueFetch::FetchAhead(const std::vector<Key> &values, std::chrono::milliseconds perValue)
{
    m_kept.clear();
    // Not inside another fetch's wait (a nested print).
    if (m_awaited || m_loop || !m_request)
        return;
    const platform::MessageHold hold = HoldOthers();
    std::deque<Key> waiting;
    // The set drops duplicate keys, so each value is asked for once.
    for (const Key &key : std::set<Key>(values.begin(), values.end()))
        waiting.push_back(key);
    // The bound covers all values together: three distinct keys at 2000 ms give 6 s in all.
    const auto end = std::chrono::steady_clock::now() + perValue * static_cast<long>(waiting.size());
    for (;;) {
        while (m_ahead.size() < AheadReads && !waiting.empty()) {
            const Key key = waiting.front();
            waiting.pop_front();
            m_ahead.insert(key);
            // A read that did not start is taken out at once, so the wait never counts on it.
            if (!m_request(handle(), WM_PARAMVALUE, key.first, key.second))
                m_ahead.erase(key);
        }
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        // m_ahead can only be empty once waiting is empty too, because the refill runs until 32
        // reads are open or the queue is drained.
        if (m_ahead.empty() || left.count() <= 0)
            break;
        WaitForAnswer(left);
    }
    // Reads still open are forgotten, so their late answers are dropped.
    m_ahead.clear();
}

CParamData CParamValueFetch::Fetch(int number, int index)
{
    // Kept values stay for repeated calls until the next FetchAhead clears them.
    if (const auto kept = m_kept.find({number, index}); kept != m_kept.end())
        return kept->second;
    CParamData value;
    value.nParNr = number;
    value.nParIdx = index;
    // A fetch inside another one's wait (a nested print) gets nothing rather than its answer.
    if (m_awaited || m_loop)
        return value;

    const platform::MessageHold hold = HoldOthers();
    m_awaited = std::pair(number, index);
    // The answer may arrive during m_request itself, so it is cleared first and the wait is
    // skipped when it is already there.
    m_answer.reset();
    if (m_request && m_request(handle(), WM_PARAMVALUE, number, index) && !m_answer)
        WaitForAnswer(m_wait);
    m_awaited.reset();
    if (m_answer)
        value = *m_answer;
    m_answer.reset();
    return value;
}

platform::LResult CParamValueFetch::windowProc(platform::Message &message)
{
    if (message.id != WM_PARAMVALUE)
        return MessageWindow::windowProc(message);
    // The record is this window's whatever it holds; taking it frees it on every path.
    const std::unique_ptr<CParamData> answer = message.payload.take<CParamData>();
    if (!answer || !answer->IsConsistent()) {
        ++m_dropped;
        return 0;
    }
    const Key key(answer->nParNr, answer->nParIdx);
    // A read-ahead answer is taken once; its key leaves m_ahead, so a second answer for it is
    // dropped.
    if (m_ahead.erase(key) > 0) {
        m_kept[key] = *answer;
    } else if (m_awaited && !m_answer && key == *m_awaited) {
        m_answer = *answer;
    } else {
        ++m_dropped;
        return 0;
    }
    // Quitting lets FetchAhead start more reads, or lets Fetch return.
    if (m_loop)
        m_loop->quit();
    return 0;
}
