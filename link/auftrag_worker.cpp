// The worker of the job layer: frames, exchanges, replies, retries and completions.
#include "link/auftrag.h"

#include "link/error_bits.h"
#include "link/link_log.h"

#include "platform/message_window.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <optional>

using Guard = std::lock_guard<platform::CriticalSection>;

namespace {

// Bits a failed job gets when nothing more precise is known.
constexpr std::uint32_t Unanswered = hul::e1::StateOutOfRange;

// A job of the frame that is still waiting for its answer.
bool awaitsAnswer(const AuftrObj *job)
{
    return job && job->baseState() == AuftrObj::Sending && !job->postPending;
}

bool inFrame(const std::vector<std::uint32_t> &frame, std::uint32_t number)
{
    return std::find(frame.begin(), frame.end(), number) != frame.end();
}

} // namespace

void Auftrag::WorkerLoop(platform::Thread &self)
{
    std::vector<std::uint32_t> frame;
    while (!self.stopRequested()) {
        frame.clear();
        if (!PackFrame(self, frame))
            return;
        if (frame.empty())
            continue;

        // Each job of the frame gets its own time for the reply.
        SetResponseTimeout(PerJobTimeout() * static_cast<int>(frame.size()));

        const int sent = SendFrameWhenFree(self);
        if (sent == 0)
            TraceFrame();
        int polled = sent == 0 ? RunExchange(self) : sent;
        // A late reply to an earlier frame (it came after that frame was given up or sent
        // again) is passed over: this frame's own reply may still follow. Several earlier
        // frames may each have replies to come, but never more than went out unanswered.
        while (polled == SIO::PollReceived && !self.stopRequested() && AnswersAnEarlierFrame(frame)
               && RepliesOwed() > 0) {
            hul::linkLog(hul::LogLevel::Warning, "Auftrag", "A reply to an earlier frame was passed over");
            ListenAgain();
            polled = RunExchange(self);
        }
        if (self.stopRequested())
            return;
        if (polled != SIO::PollReceived) {
            // A frame that never went out failed for its own reason, not with the last exchange's bits.
            FailFrame(frame, sent == 0 ? GetErrors() : hul::e1::PortIo);
            FinishFrame(frame, m_options.settings.minErrorTimeout);
            continue;
        }
        DistributeReply(frame);
    }
}

// Takes queued jobs in order into the frame until one closes it, or the next does not fit or
// is for another node (the frame's address is its first job's node). Waits while there is
// nothing to send; false when the worker is to stop.
bool Auftrag::PackFrame(platform::Thread &self, std::vector<std::uint32_t> &frame)
{
    ClearFrame();
    m_traceFrame.clear();
    std::uint8_t node = 0;
    platform::Event *wake[] = {&self.stopEvent(), &m_workerWake};
    for (;;) {
        if (self.stopRequested())
            return false;
        {
            Guard lock(m_queue.Lock());
            AuftrObj *job = nullptr;
            bool retried = false;
            while (!m_retryNow.empty() && !job) {
                job = m_queue.Find(m_retryNow.front());
                m_retryNow.pop_front();
                if (job && job->baseState() != AuftrObj::Queued)
                    job = nullptr;
                retried = job != nullptr;
            }
            if (!job)
                job = m_queue.FirstQueued();

            if (job) {
                hul::TelegramJob telegram = job->Telegram();
                const int estimate = hul::JobEstimate(telegram);
                if (!frame.empty() && (job->node != node || !(FitsRequest(estimate) && FitsReply(estimate)))) {
                    if (retried)
                        m_retryNow.push_front(job->number);
                    return true;
                }
                job->savedState = job->baseState();
                job->setState(AuftrObj::Sending);
                job->postPending = false;
                job->tag = m_queue.NextTag();
                job->tagged = true;
                telegram.tag = job->tag;
                const int added = AddJob(telegram);
                if (added == static_cast<int>(hul::AddResult::NoRoom) && !frame.empty()) {
                    // The estimates let it in, its sub-telegram is larger: it leads the next frame.
                    job->setState(job->savedState);
                    job->tagged = false;
                    if (retried)
                        m_retryNow.push_front(job->number);
                    return true;
                }
                if (added != 0) {
                    // Its sub-telegram cannot be built: no reply could ever carry its tag.
                    job->e1 = Unanswered;
                    PostJob(*job);
                    continue;
                }
                if (frame.empty())
                    node = job->node;
                frame.push_back(job->number);
                TraceJob(*job, telegram);
                if (job->combine != 0)
                    return true;
                continue;
            }
            // Nothing more: a frame still open waits for a job to join it.
            m_workerWake.reset();
            if (frame.empty())
                m_workerIdle.set();
        }
        if (platform::waitAny(wake) == 0)
            return false;
    }
}

// A side still busy is finishing what an abandoned exchange began (a reception cut short
// after the last transmission); it gets the time of one exchange to come free.
int Auftrag::SendFrameWhenFree(platform::Thread &self)
{
    platform::Event *events[] = {&self.stopEvent(), &m_transmitDone, &m_receiveDone};
    const auto end = std::chrono::steady_clock::now() + 2 * std::chrono::milliseconds(GetResponseTimeout());
    for (;;) {
        m_transmitDone.reset();
        m_receiveDone.reset();
        const int sent = SendFrame();
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        if (sent != SIO::TransmitBusy || left.count() <= 0 || platform::waitAny(events, left) <= 0)
            return sent;
    }
}

int Auftrag::RunExchange(platform::Thread &self)
{
    platform::Event *events[] = {&self.stopEvent(), &m_transmitDone, &m_receiveDone};
    for (;;) {
        m_transmitDone.reset();
        m_receiveDone.reset();
        const int result = Poll();
        if (result == SIO::PollReceived || result < 0)
            return result;
        if (platform::waitAny(events, std::chrono::milliseconds(2 * GetResponseTimeout())) == 0)
            return SIO::PollGaveUp;
    }
}

bool Auftrag::AnswersAnEarlierFrame(const std::vector<std::uint32_t> &frame)
{
    const std::optional<std::uint8_t> tag = FirstReplyTag();
    if (!tag)
        return false;
    Guard lock(m_queue.Lock());
    const AuftrObj *job = m_queue.FindSendingByTag(*tag);
    return !job || !inFrame(frame, job->number);
}

// Hands each reply sub-telegram to the job with its tag, retries what may be retried, and
// ends the frame.
void Auftrag::DistributeReply(std::vector<std::uint32_t> &frame)
{
    const std::uint32_t portErrors = GetErrors();
    std::uint8_t address = 0;
    std::uint8_t addressInv = 0xFF;
    GetReplyAddress(address, addressInv);

    bool failed = false;
    std::uint32_t failBits = 0;
    hul::ReplySubTelegram reply;
    for (;;) {
        std::uint32_t error = portErrors;
        const int parsed = ParseReply(reply, error);

        Guard lock(m_queue.Lock());
        AuftrObj *job = m_queue.FindSendingByTag(reply.tag);
        if (job && (!inFrame(frame, job->number) || job->postPending))
            job = nullptr;

        if (parsed == hul::ParseError) {
            failed = true;
            failBits = error;
            // A refusal is retried for no job: failing the frame refuses every job that has no
            // answer yet.
            if (error == hul::e1::ReplyError)
                break;
            AuftrObj *current = job;
            for (std::size_t i = 0; !current && i < frame.size(); ++i)
                if (AuftrObj *j = m_queue.Find(frame[i]); awaitsAnswer(j))
                    current = j;
            if (current && current->retriesLeft > 0 && (error & ~current->retryMask)) {
                --current->retriesLeft;
                current->setState(AuftrObj::Queued);
                m_retryNow.push_back(current->number);
            } else if (current) {
                current->e1 = error;
                current->postPending = true;
            }
            break;
        }
        if (!job) {
            failed = true;
            failBits = error;
            break;
        }

        const bool last = parsed == hul::ParseLast;
        if (error != 0 && job->retriesLeft > 0 && (error & ~job->retryMask)
            && !(error == hul::e1::ReplyError && !last)) {
            // Not taken: the job goes out again, at once when it was the frame's last answer.
            --job->retriesLeft;
            job->setState(AuftrObj::Queued);
            if (last)
                m_retryNow.push_back(job->number);
        } else {
            const int n = std::min(reply.length, AuftrObj::MaxData);
            std::copy_n(reply.data.begin(), n, job->data.begin());
            std::copy_n(reply.complement.begin(), n, job->dataInv.begin());
            job->length = n;
            job->replied = true;
            job->e1 = error;
            job->replyAddress = address;
            job->replyAddressInv = addressInv;
            job->postPending = true;
        }
        if (last)
            break;
    }
    if (failed)
        FailFrame(frame, failBits);
    FinishFrame(frame, failed ? m_options.settings.minErrorTimeout : m_options.settings.minFrameTimeout);
}

// Every job of the frame without an answer gets the error bits.
void Auftrag::FailFrame(const std::vector<std::uint32_t> &frame, std::uint32_t e1)
{
    Guard lock(m_queue.Lock());
    for (const std::uint32_t number : frame) {
        AuftrObj *job = m_queue.Find(number);
        if (awaitsAnswer(job)) {
            job->e1 = e1 != 0 ? e1 : Unanswered;
            job->postPending = true;
        }
    }
}

// Posts the completion of every job of the frame; a job the reply left out is not kept
// waiting for a reply that will never come.
void Auftrag::FinishFrame(const std::vector<std::uint32_t> &frame, int minimumTimeout)
{
    {
        Guard lock(m_queue.Lock());
        for (const std::uint32_t number : frame) {
            AuftrObj *job = m_queue.Find(number);
            if (!job || job->baseState() != AuftrObj::Sending)
                continue;
            if (!job->postPending)
                job->e1 = Unanswered;
            PostJob(*job);
        }
    }
    // After a frame, and longer after a failed one, the time-out never stays below a floor.
    int base = m_baseTimeout.load();
    while (base < minimumTimeout && !m_baseTimeout.compare_exchange_weak(base, minimumTimeout)) {
    }
    SetResponseTimeout(PerJobTimeout());
}

int Auftrag::PerJobTimeout() const
{
    return m_imageRunning ? m_options.settings.imageResponseTimeout : m_baseTimeout.load();
}

void Auftrag::TraceJob(const AuftrObj &job, const hul::TelegramJob &telegram)
{
    if (m_options.settings.traceFile.empty())
        return;
    hul::TelegramJob traced = telegram;
    const std::vector<std::uint8_t> masked(telegram.data.size(), '*');
    if (job.secret)
        traced.data = masked;
    m_traceFrame.add(traced);
}

void Auftrag::TraceFrame()
{
    if (m_options.settings.traceFile.empty())
        return;
    const auto bytes = m_traceFrame.close();
    if (std::FILE *file = std::fopen(m_options.settings.traceFile.c_str(), "ab")) {
        std::fwrite(bytes.data(), 1, bytes.size(), file);
        std::fclose(file);
    }
}

void Auftrag::PostJob(AuftrObj &job)
{
    job.setState(AuftrObj::Done);
    job.postPending = false;
    if (job.target != platform::WindowHandle::None)
        platform::postMessage(job.target, job.message, job.number, 0);
    if (job.isBlockJob())
        m_imageBlockDone.set();
}
