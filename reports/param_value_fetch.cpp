#include "reports/param_value_fetch.h"

#include "foundation/window_messages.h"

#include <QEventLoop>
#include <QTimer>

CParamValueFetch::CParamValueFetch(Request request, std::chrono::milliseconds wait)
    : m_request(std::move(request))
    , m_wait(wait)
{
}

CParamValueFetch::~CParamValueFetch() = default;

CParamData CParamValueFetch::Fetch(int number, int index)
{
    CParamData value;
    value.nParNr = number;
    value.nParIdx = index;
    // A fetch inside another one's wait (a nested print) gets nothing rather than its answer.
    if (m_awaited)
        return value;

    m_awaited = std::pair(number, index);
    m_answer.reset();
    if (m_request && m_request(handle(), WM_PARAMVALUE, number, index) && !m_answer) {
        QEventLoop loop;
        QTimer::singleShot(m_wait, &loop, &QEventLoop::quit);
        m_loop = &loop;
        loop.exec(QEventLoop::ExcludeUserInputEvents);
        m_loop = nullptr;
    }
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
    const bool fits = answer && m_awaited && !m_answer && answer->IsConsistent() &&
                      std::pair(answer->nParNr, answer->nParIdx) == *m_awaited;
    if (!fits) {
        ++m_dropped;
        return 0;
    }
    m_answer = *answer;
    if (m_loop)
        m_loop->quit();
    return 0;
}
