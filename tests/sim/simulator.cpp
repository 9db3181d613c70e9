/*
 * Runs a simulated bus device on a pseudo-terminal from one worker thread. Each pass of run takes
 * m_mutex, applies a pending vanish or reopen, tops up the Qad stream and finds the earliest due
 * time; it then waits in ppoll without the lock, and afterwards reads requests and writes what is
 * due. Requests go through onItem and answer, which apply fired faults, build the reply and pass
 * it to schedule, which queues timed chunks in m_out. Every exchange is recorded in m_transcript
 * and m_changed is notified, so test threads waiting on it recheck their condition; public methods
 * take m_mutex and set m_wake when the worker must act.
 */
#include "tests/sim/simulator.h"

#include "tests/sim/qad_frame.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>

#include <poll.h>
#include <unistd.h>

namespace sim {
namespace {

constexpr std::size_t QadQueue = 512; // bytes kept ready for an unpaced stream
constexpr std::size_t MaxReplyPayload = 255 - 2; // the length byte counts C and A too

// mkdtemp fills in the XXXXXX in place; when it fails the empty result leaves the port without a
// link path, which start() then reports.
std::string makeFolder()
{
    const char *tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/torva-sim-XXXXXX";
    if (!::mkdtemp(pattern.data()))
        return {};
    return pattern;
}

// Inverting every bit guarantees the byte changes; an index past the end is ignored.
void flip(Bytes &bytes, std::size_t at)
{
    if (at < bytes.size())
        bytes[at] ^= 0xFF;
}

std::vector<std::string> textsOf(const std::vector<Call> &calls)
{
    std::vector<std::string> log;
    for (const Call &c : calls)
        log.push_back(c.text());
    return log;
}

} // namespace

// m_folder is declared before m_port, so the folder exists before the link path is built from it.
// The fault plan is constructed from the seed, which makes its random draws repeatable.
Simulator::Simulator(UnitModel unit, Options options)
    : m_options(std::move(options))
    , m_folder(m_options.linkPath.empty() ? makeFolder() : std::string())
    , m_unit(std::move(unit))
    , m_faults(m_options.seed)
    , m_port(m_options.linkPath.empty() ? (m_folder.empty() ? std::string() : m_folder + "/port")
                                        : m_options.linkPath)
{
}

Simulator::~Simulator()
{
    // The worker is stopped before the folder is removed; rmdir succeeds only on an empty folder.
    stop();
    if (!m_folder.empty())
        ::rmdir(m_folder.c_str());
}

bool Simulator::start(std::string *error)
{
    {
        std::lock_guard lock(m_mutex);
        if (m_thread.isRunning())
            return true;
        if (m_port.linkPath().empty()) {
            if (error)
                *error = "no folder for the port's link";
            return false;
        }
        // The port is opened under the lock before the thread exists, so the worker's first pass
        // already finds it open.
        if (!m_port.open(error))
            return false;
    }
    return m_thread.start([this](platform::Thread &self) { run(self); });
}

void Simulator::stop()
{
    // The thread is stopped before the lock is taken, because the worker holds m_mutex for most of
    // each pass.
    m_thread.stop();
    std::lock_guard lock(m_mutex);
    m_port.close();
    m_out.clear();
}

std::string Simulator::portPath() const
{
    return m_port.linkPath();
}

std::string Simulator::slavePath() const
{
    std::lock_guard lock(m_mutex);
    return m_port.slavePath();
}

UnitModel Simulator::unit() const
{
    std::lock_guard lock(m_mutex);
    return m_unit;
}

void Simulator::addFault(Fault fault)
{
    std::lock_guard lock(m_mutex);
    m_faults.add(std::move(fault));
}

void Simulator::clearFaults()
{
    std::lock_guard lock(m_mutex);
    m_faults.clear();
}

std::vector<Exchange> Simulator::transcript() const
{
    std::lock_guard lock(m_mutex);
    return m_transcript;
}

std::vector<Call> Simulator::calls() const
{
    return callsOf(transcript());
}

std::vector<std::string> Simulator::callLog() const
{
    return textsOf(calls());
}

std::vector<std::string> Simulator::callLogOnce() const
{
    return textsOf(callsOf(withoutResends(transcript())));
}

void Simulator::clearTranscript()
{
    std::lock_guard lock(m_mutex);
    m_transcript.clear();
}

bool Simulator::waitForCalls(std::size_t count, std::chrono::milliseconds deadline) const
{
    std::unique_lock lock(m_mutex);
    // The predicate converts the whole transcript again each time record() notifies.
    return m_changed.wait_for(lock, deadline,
                              [&] { return callsOf(m_transcript).size() >= count; });
}

bool Simulator::waitForExchanges(std::size_t count, std::chrono::milliseconds deadline) const
{
    std::unique_lock lock(m_mutex);
    return m_changed.wait_for(lock, deadline, [&] { return m_transcript.size() >= count; });
}

void Simulator::vanishPort()
{
    std::unique_lock lock(m_mutex);
    // A vanish cancels any scheduled return. With the worker running, the close is left to it and
    // this call blocks, with no deadline, until the worker has cleared m_vanish.
    m_reopenAt.reset();
    if (!m_thread.isRunning()) {
        closePort(std::nullopt);
        return;
    }
    m_vanish = true;
    m_wake.set();
    m_changed.wait(lock, [&] { return !m_vanish; });
}

void Simulator::restorePort()
{
    std::unique_lock lock(m_mutex);
    if (m_port.isOpen())
        return;
    // The reopen is due at once; the wait gives up silently after ten seconds.
    m_reopenAt = Clock::now();
    m_wake.set();
    m_changed.wait_for(lock, std::chrono::seconds(10), [&] { return m_port.isOpen(); });
}

bool Simulator::portPresent() const
{
    std::lock_guard lock(m_mutex);
    return m_port.isOpen();
}

bool Simulator::waitForPort(bool present, std::chrono::milliseconds deadline) const
{
    std::unique_lock lock(m_mutex);
    return m_changed.wait_for(lock, deadline, [&] { return m_port.isOpen() == present; });
}

std::uint64_t Simulator::qadFramesSent() const
{
    std::lock_guard lock(m_mutex);
    return m_qadFrames;
}

void Simulator::run(platform::Thread &self)
{
    while (!self.stopRequested()) {
        int fd = -1;
        short events = POLLIN;
        std::optional<Clock::time_point> next;
        {
            std::lock_guard lock(m_mutex);
            const auto now = Clock::now();
            // A vanish is handled before a reopen, and closePort(nullopt) clears m_reopenAt, so a
            // vanish and a due reopen in the same pass leave the port closed.
            if (m_vanish) {
                closePort(std::nullopt);
                m_vanish = false;
                m_changed.notify_all();
            }
            if (!m_port.isOpen() && m_reopenAt && now >= *m_reopenAt) {
                m_reopenAt.reset();
                m_port.open();
                m_changed.notify_all();
            }
            std::optional<Clock::time_point> qadDue;
            if (m_port.isOpen() && m_unit.family == Family::Qad)
                qadDue = feedQad(now);
            fd = m_port.master();
            // schedule never queues a time earlier than m_lastDue, so m_out stays in due order and
            // its head is always the earliest entry.
            if (!m_out.empty()) {
                if (m_out.front().due <= now)
                    events |= POLLOUT;
                else
                    next = m_out.front().due;
            }
            // With no due time at all, next stays empty and ppoll waits until the stop event,
            // m_wake or the port wakes it.
            for (const auto &due : {m_reopenAt, qadDue}) {
                if (due)
                    next = next ? std::min(*next, *due) : *due;
            }
        }

        pollfd fds[3] = {{self.stopEvent().fd(), POLLIN, 0},
                         {m_wake.fd(), POLLIN, 0},
                         {fd, events, 0}};
        timespec wait{};
        timespec *timeout = nullptr;
        if (next) {
            // A due time already past clamps to zero, so ppoll returns at once; 1.5 s left gives
            // tv_sec 1 and tv_nsec 500000000.
            const auto left = std::max<Clock::duration>(*next - Clock::now(), Clock::duration::zero());
            const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
            wait.tv_sec = static_cast<time_t>(ns / 1000000000);
            wait.tv_nsec = static_cast<long>(ns % 1000000000);
            timeout = &wait;
        }
        const int ready = ::ppoll(fds, fd >= 0 ? 3 : 2, timeout, nullptr);
        // EINTR starts a new pass; any other ppoll error ends the worker.
        if (ready < 0 && errno != EINTR)
            break;
        if (fds[1].revents & POLLIN)
            m_wake.reset();

        std::lock_guard lock(m_mutex);
        // The port may have closed or reopened while the lock was released, so readiness is
        // trusted only if the descriptor is still the same.
        if (fd >= 0 && m_port.master() == fd && (fds[2].revents & POLLIN))
            readInput();
        // Tried after every wake-up, not only on POLLOUT, since a due time may have passed
        // meanwhile.
        if (m_port.isOpen())
            writeDue(Clock::now());
    }
}

void Simulator::readInput()
{
    std::uint8_t buffer[4096];
    for (;;) {
        const ssize_t n = ::read(m_port.master(), buffer, sizeof buffer);
        if (n <= 0)
            return;
        // Input to a Qad unit is read and thrown away, so it never reaches the scanner or the
        // transcript.
        if (m_unit.family == Family::Qad)
            continue; // a Qad unit only talks
        const auto now = Clock::now();
        for (const FrameScanner::Item &item : m_scanner.feed(std::span(buffer, std::size_t(n))))
            onItem(item, now);
    }
}

void Simulator::writeDue(Clock::time_point now)
{
    while (!m_out.empty() && m_out.front().due <= now) {
        Outgoing &out = m_out.front();
        const ssize_t n = ::write(m_port.master(), out.bytes.data(), out.bytes.size());
        if (n <= 0)
            return;
        // A partial write trims the head entry and stops, so its remainder goes out before
        // anything queued behind it.
        if (std::size_t(n) < out.bytes.size()) {
            out.bytes.erase(out.bytes.begin(), out.bytes.begin() + n);
            return;
        }
        m_out.pop_front();
    }
}

// Bytes the scanner rejects are recorded as well, with its reason, so noise on the line shows in
// the transcript.
void Simulator::onItem(const FrameScanner::Item &item, Clock::time_point now)
{
    Exchange exchange;
    exchange.at = now;
    exchange.request = item.raw;
    if (!item.frame) {
        exchange.note = "not a frame: " + item.reason;
        record(std::move(exchange));
        return;
    }
    exchange.frame = item.frame;
    answer(exchange, now);
    record(std::move(exchange));
}

void Simulator::answer(Exchange &ex, Clock::time_point now)
{
    const std::uint8_t node = ex.frame->address;
    // Broadcast nodes 253 to 255 count as the unit's own node. The adapter's node passes this
    // check, but below it only gets an answer to a well-formed ping.
    const bool unitNode = node == m_unit.node || node >= 253;
    if (!unitNode && node != m_unit.adapterNode) {
        ex.note = "no device at node " + std::to_string(node);
        return;
    }
    std::string why;
    // A Vut unit's requests are decoded with binary numbering, every other family's with BCD.
    auto jobs = decodeRequests(ex.frame->payload, &why,
                               m_unit.family == Family::Vut ? Numbering::Binary : Numbering::Bcd);
    if (!jobs) {
        ex.note = "unreadable: " + why;
        return;
    }
    ex.jobs = std::move(*jobs);

    // polls[i] is true only for jobs addressed to the unit that the model treats as polls; faults
    // match against it.
    std::vector<bool> polls;
    for (const SubRequest &job : ex.jobs)
        polls.push_back(unitNode && m_unit.isPoll(job));
    const std::vector<Fault> fired = m_faults.fire(ex.jobs, node, polls);
    auto any = [&](Effect e) {
        return std::find_if(fired.begin(), fired.end(), [&](const Fault &f) { return f.has(e); });
    };
    for (const Fault &f : fired)
        ex.faults.push_back(f.name);
    // The port closes before any reply is built; a positive delay schedules its return, otherwise
    // it stays away until restorePort.
    if (const auto f = any(Effect::VanishPort); f != fired.end()) {
        ex.note = "the port vanished";
        closePort(f->delay.count() > 0 ? std::optional(now + f->delay) : std::nullopt);
        return;
    }
    if (any(Effect::Silence) != fired.end()) {
        ex.note = "not heard";
        return;
    }
    // Applied before any job is answered, so the jobs in this same request already see the lost
    // session and level 0.
    if (any(Effect::DropLogin) != fired.end()) {
        m_unit.state.sessionLost = true;
        m_unit.state.level = 0;
    }

    // A frame holds at most 255 bytes from C on: the unit answers the jobs whose replies fit
    // and leaves out the rest, which the program counts as unanswered.
    std::size_t room = MaxReplyPayload;
    for (std::size_t i = 0; i < ex.jobs.size(); ++i) {
        const SubRequest &job = ex.jobs[i];
        // A job the unit answers with an error or a refusal is one it has not carried out.
        const bool refused = std::any_of(fired.begin(), fired.end(), [&](const Fault &f) {
            // A refused job never reaches the model, so a refused write leaves the unit's state
            // unchanged.
            return f.matches(job, polls[i]) && (f.has(Effect::ErrorReply) || f.has(Effect::Refuse));
        });
        SubReply reply;
        if (unitNode && !refused)
            reply = m_unit.answer(job, now);
        else if (job.code == code::Ping && job.malformed.empty())
            reply = SubReply{job.code, job.tag, {static_cast<std::uint8_t>(m_unit.family), m_unit.status}};
        else
            reply = refusal(job);
        // Effects apply in the order the faults fired, so a later fault's reply replaces an
        // earlier one.
        for (const Fault &f : fired) {
            if (!f.matches(job, polls[i]))
                continue;
            if (f.has(Effect::ErrorReply))
                reply = errorReply(job, f.words);
            if (f.has(Effect::Refuse))
                reply = refusal(job);
            if (f.has(Effect::UnknownCode))
                reply.code = f.value;
            // With a 4-byte body and value 2 the declared length is 7, three more than the body
            // and one beyond it.
            if (f.has(Effect::Overlong))
                reply.declaredLength = static_cast<std::uint8_t>(reply.body.size() + 1 + f.value);
        }
        const std::size_t size = 3 + reply.body.size();
        // The first reply that does not fit ends the loop, even if later ones would. With 5 jobs
        // and 3 fitted, the note reads "left out 2 of 5".
        if (size > room) {
            ex.note = "left out " + std::to_string(ex.jobs.size() - ex.replies.size()) + " of "
                      + std::to_string(ex.jobs.size()) + " answers that would not fit the frame";
            break;
        }
        room -= size;
        ex.replies.push_back(std::move(reply));
    }

    std::uint8_t controlByte = control::UserData;
    // A broadcast is answered from the unit's own node; a direct request echoes its node.
    std::uint8_t address = unitNode ? (node >= 253 ? m_unit.node : node) : node;
    for (const Fault &f : fired) {
        if (f.has(Effect::Control))
            controlByte = f.value;
        if (f.has(Effect::WrongAddress))
            ++address;
    }
    Bytes bytes = encodeFrame(controlByte, address, encodeReplies(ex.replies));
    std::chrono::milliseconds delay{0};
    int pieces = 1;
    std::chrono::milliseconds gap{0};
    for (const Fault &f : fired) {
        // These effects work on the encoded bytes: the third byte from the end inverted, the last
        // one zeroed, or one drawn position inverted.
        if (f.has(Effect::BadChecksum))
            flip(bytes, bytes.size() - 3);
        if (f.has(Effect::BadStopByte))
            bytes.back() = 0x00;
        if (f.has(Effect::Noise))
            flip(bytes, m_faults.draw(static_cast<std::uint32_t>(bytes.size())));
        if (f.has(Effect::Garbage)) {
            Bytes noise(f.value);
            for (std::uint8_t &b : noise)
                b = static_cast<std::uint8_t>(m_faults.draw(FrameStart)); // never a start byte
            bytes.insert(bytes.begin(), noise.begin(), noise.end());
        }
        if (f.has(Effect::Delay))
            delay += f.delay;
        // A split has at least two pieces, with gap between the due times of consecutive pieces.
        if (f.has(Effect::Split)) {
            pieces = std::max(2, f.pieces);
            gap = f.delay;
        }
    }
    ex.reply = bytes;
    // Paced, the request takes its own time on the line too: the unit answers once its last
    // byte would have arrived, not when the pseudo-terminal delivered it all at once.
    const auto requestTime = m_options.pacing ? m_options.byteTime * static_cast<long>(ex.request.size())
                                              : std::chrono::microseconds(0);
    ex.chunks = schedule(bytes, now + delay + requestTime, pieces, gap);
}

std::vector<std::size_t> Simulator::schedule(const Bytes &bytes, Clock::time_point notBefore,
                                             int pieces, std::chrono::milliseconds gap)
{
    std::vector<std::size_t> sizes;
    // One piece at least and never more pieces than bytes.
    const std::size_t count = std::clamp<std::size_t>(std::size_t(pieces), 1, bytes.size());
    // Never before the last byte already queued, which keeps m_out in due order.
    Clock::time_point due = std::max(notBefore, m_lastDue);
    std::size_t at = 0;
    for (std::size_t k = 0; k < count; ++k) {
        // Each piece takes the remaining bytes divided by the pieces left, so the last piece gets
        // the remainder: 10 bytes in 3 pieces give 3, 3 and 4.
        const std::size_t size = (bytes.size() - at) / (count - k);
        Bytes piece(bytes.begin() + static_cast<long>(at), bytes.begin() + static_cast<long>(at + size));
        at += size;
        sizes.push_back(size);
        if (k > 0)
            due += gap;
        if (m_options.pacing) {
            // A byte is there once all its bits have crossed the line: a byte time after it
            // could start, which is after the byte before it.
            for (std::uint8_t b : piece) {
                // From due T at 521 µs a byte, three bytes fall due at T+521, T+1042 and T+1563
                // µs.
                due = std::max(due, m_lastDue) + m_options.byteTime;
                m_out.push_back({due, Bytes{b}});
                m_lastDue = due;
            }
        } else {
            m_out.push_back({due, std::move(piece)});
            m_lastDue = due;
        }
    }
    // Wakes the worker so its next ppoll sees the new queue head.
    m_wake.set();
    return sizes;
}

std::optional<Simulator::Clock::time_point> Simulator::feedQad(Clock::time_point now)
{
    // Counts bytes rather than entries, since paced entries each hold one byte.
    auto queued = [&] {
        std::size_t bytes = 0;
        for (const Outgoing &o : m_out)
            bytes += o.bytes.size();
        return bytes;
    };
    const std::size_t want = m_options.pacing ? 2 * 30 : QadQueue;
    // A lost frame takes its room and its time on the line as a sent one does: a line silent
    // for good would otherwise keep the feed going round for ever.
    std::size_t room = want - std::min(want, queued());
    std::size_t lostBytes = 0;
    while (m_port.isOpen() && room > 0) {
        Bytes frame = nextQadFrame();
        // A lost frame uses up room just as a sent one does; min keeps room from wrapping below
        // zero.
        room -= std::min(room, frame.size());
        // No jobs and node 0: each frame is one firing chance, so after(n) and lasting(...) count
        // in frames.
        const std::vector<Fault> fired = m_faults.fire({}, 0);
        std::chrono::milliseconds pause{0};
        bool lost = false;
        Exchange ex;
        for (const Fault &f : fired) {
            ex.faults.push_back(f.name);
            if (f.has(Effect::Silence))
                lost = true;
            if (f.has(Effect::Delay))
                pause += f.delay;
            if (f.has(Effect::BadChecksum))
                flip(frame, frame.size() - 1);
            if (f.has(Effect::Noise))
                flip(frame, m_faults.draw(static_cast<std::uint32_t>(frame.size())));
            if (f.has(Effect::VanishPort)) {
                closePort(f.delay.count() > 0 ? std::optional(now + f.delay) : std::nullopt);
                lost = true;
            }
        }
        // Only frames some fault touched are recorded; plain frames leave no transcript entry.
        if (!fired.empty()) {
            ex.at = now;
            ex.note = lost ? "Qad frame not sent" : "Qad frame";
            ex.reply = frame;
            record(std::move(ex));
        }
        if (lost) {
            lostBytes += frame.size();
            continue;
        }
        schedule(frame, now + pause, 1, {});
        ++m_qadFrames;
        // A paused frame ends the batch, so nothing is queued behind the pause before the next
        // pass.
        if (pause.count() > 0)
            break;
    }
    // A due time is returned only when frames were lost and nothing is queued; two lost 6-byte
    // frames at 1146 µs a byte give now plus 13752 µs.
    if (!m_port.isOpen() || !m_out.empty() || lostBytes == 0)
        return std::nullopt;
    return now + m_options.byteTime * static_cast<long>(lostBytes);
}

Bytes Simulator::nextQadFrame()
{
    const QadLine &line = m_unit.qad;
    std::uint8_t pair[2];
    for (std::uint8_t &b : pair) {
        // A changed image takes effect where the next one begins.
        if (m_qadPosition >= m_qadImage.size()) {
            m_qadImage = line.image;
            m_qadPosition = 0;
        }
        // An empty image streams zeros, and each later byte checks line.image again.
        b = m_qadImage.empty() ? 0 : m_qadImage[m_qadPosition++];
    }
    return qadFrame(std::clamp(line.frameHalf, 3, 15), pair[0], pair[1], line.filler);
}

void Simulator::closePort(std::optional<Clock::time_point> reopenAt)
{
    // Queued output, half-scanned input and m_lastDue all belong to the closed port; resetting
    // m_lastDue keeps new replies from waiting behind its due times.
    m_port.close();
    m_out.clear();
    m_scanner.clear();
    m_lastDue = {};
    m_reopenAt = reopenAt;
    m_changed.notify_all();
}

void Simulator::record(Exchange exchange)
{
    // Ids start at 1 and keep counting across clearTranscript, so they are never reused.
    exchange.id = m_nextId++;
    m_transcript.push_back(std::move(exchange));
    m_changed.notify_all();
}

} // namespace sim
