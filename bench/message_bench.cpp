// Throughput and latency of the message layer: posting to a window and dispatching on its thread.
#include "platform/message_window.h"
#include "platform/thread.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

using namespace platform;

namespace {

constexpr MessageId Ping = msg::UserBase + 1;

class CountingWindow : public MessageWindow {
public:
    std::atomic<std::int64_t> handled{0};

protected:
    LResult windowProc(Message &) override
    {
        handled.fetch_add(1, std::memory_order_relaxed);
        return 0;
    }
};

void drain(CountingWindow &window, std::int64_t expected)
{
    while (window.handled.load(std::memory_order_relaxed) < expected)
        QCoreApplication::processEvents(QEventLoop::AllEvents);
}

// Posting threads fill the queue while the UI thread dispatches.
void BM_PostToDispatch(benchmark::State &state)
{
    const int posters = static_cast<int>(state.range(0));
    constexpr int batch = 10000;
    CountingWindow window;
    std::int64_t expected = 0;
    for (auto _ : state) {
        std::vector<std::thread> threads;
        for (int t = 0; t < posters; ++t)
            threads.emplace_back([&] {
                for (int i = 0; i < batch / posters; ++i)
                    postMessage(window.handle(), Ping, 0, i);
            });
        expected += (batch / posters) * posters;
        drain(window, expected);
        for (auto &t : threads)
            t.join();
    }
    state.SetItemsProcessed(expected);
}
BENCHMARK(BM_PostToDispatch)->Arg(1)->Arg(4)->UseRealTime();

// One message at a time from a waiting worker thread: the time from its wake-up and post to
// the handler on the UI thread.
void BM_PostLatency(benchmark::State &state)
{
    CountingWindow window;
    Event go(Event::Reset::Auto);
    Thread poster("poster");
    poster.start([&](Thread &self) {
        Event *events[] = {&go, &self.stopEvent()};
        while (waitAny(events) == 0)
            postMessage(window.handle(), Ping);
    });
    std::int64_t expected = 0;
    for (auto _ : state) {
        ++expected;
        go.set();
        drain(window, expected);
    }
    poster.stop();
}
BENCHMARK(BM_PostLatency)->UseRealTime();

// A synchronous send from a worker thread to the UI thread's window and back.
void BM_CrossThreadSend(benchmark::State &state)
{
    CountingWindow window;
    std::atomic<std::int64_t> sent{0};
    Thread worker("sender");
    worker.start([&](Thread &self) {
        while (!self.stopRequested()) {
            sendMessage(window.handle(), Ping);
            sent.fetch_add(1, std::memory_order_relaxed);
        }
    });
    for (auto _ : state) {
        const auto target = sent.load() + 1;
        while (sent.load() < target)
            QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
    // Stopping releases the send the worker may be blocked in.
    worker.stop();
}
BENCHMARK(BM_CrossThreadSend)->UseRealTime();

} // namespace
