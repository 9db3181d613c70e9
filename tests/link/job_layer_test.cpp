// The job interface and the job layer over an in-memory port with a simulated unit behind
// it: frames, replies, retries, error words, serialised reads, the queue and its numbers.
#include "link/error_bits.h"
#include "link/error_text.h"
#include "link/job_kinds.h"
#include "tests/common/wait.h"
#include "tests/link/model_link.h"

#include "foundation/window_messages.h"

#include <QFile>
#include <QScopeGuard>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <optional>
#include <utility>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <fstream>

using namespace link_testing;
using testing_support::processEventsUntil;

namespace {

// The message every read posts to the sink when it completes; sink.received holds (message, key)
// pairs.
constexpr platform::MessageId Done = WM_EH_REQDATA;

// The bytes of a text and their complements.
struct Complemented {
    // No terminating zero is added, so "Er42bd" gives six bytes and six complements, the same six
    // data bytes the password frame carries.
    explicit Complemented(const std::string &text) : bytes(text.begin(), text.end())
    {
        for (auto b : bytes)
            inv.push_back(static_cast<std::uint8_t>(~b));
    }
    std::vector<std::uint8_t> bytes;
    std::vector<std::uint8_t> inv;
};

class JobLayerTest : public ::testing::Test {
protected:
    // The settings parameter lets derived fixtures open the link with their own settings; the
    // others use modelSettings().
    explicit JobLayerTest(hul::LinkSettings settings = modelSettings()) : m(settings) {}
    void SetUp() override { ASSERT_TRUE(m.zil->Open(3)); }

    // number is given in decimal and sent as its BCD form, so 113 becomes the word 0x0113 seen in
    // the frame. tsammel 1 closes the frame at once, and 0 leaves it open for a later job. A bKey
    // of 1 makes a serialised read, which gets 1 as its key while parked and writes its ticket to
    // ticket. Returns the job's number.
    std::uint32_t read(int number, int index = 0, int tsammel = 1, std::uint8_t bKey = 0, int priority = 0,
                       std::uint32_t *ticket = nullptr)
    {
        std::uint32_t key = 0;
        EXPECT_EQ(m.zil->ReqDataJob(RCV_PARA, &key, static_cast<int>(sim::toBcd(number)), index, sink.handle(), Done,
                                    bKey, priority, tsammel, 0, 0, 1, ticket),
                  0);
        return key;
    }
    // Sends the value with the complement of every byte. bKey 1 marks the write as keyed, which
    // lets the next parked read go.
    std::uint32_t write(int number, std::vector<std::uint8_t> value, std::uint8_t bKey = 0)
    {
        std::vector<std::uint8_t> inv;
        for (auto b : value)
            inv.push_back(static_cast<std::uint8_t>(~b));
        std::uint32_t key = 0;
        EXPECT_EQ(m.zil->SendDataJob(TRM_PARA, value.data(), inv.data(), static_cast<int>(value.size()), &key, bKey,
                                     static_cast<int>(sim::toBcd(number)), 0, sink.handle(), WM_EH_SENDDATA, 1, 0, 1,
                                     0, false),
                  0);
        return key;
    }
    // Returns -1 when the job is refused at submission, -2 when no completion arrives in time, and
    // otherwise what CheckSendQuit gives, 0 on success.
    int login(const std::string &password = "Er42bd", int level = 0x0202)
    {
        const Complemented pwd(password);
        std::uint32_t key = 0;
        if (m.zil->SendDataJob(TRM_PASSWORT, pwd.bytes.data(), pwd.inv.data(), static_cast<int>(pwd.bytes.size()), &key, 0, level, 0,
                               sink.handle(), WM_EH_PERPWD, 1, 0, 1, 0, false)
            != 0)
            return -1;
        if (!processEventsUntil([&] { return sink.has(key); }))
            return -2;
        return m.zil->CheckSendQuit(TRM_PASSWORT, key);
    }
    // True once the sink has the completion of key, false when the wait gives up.
    bool finished(std::uint32_t key) { return processEventsUntil([&] { return sink.has(key); }); }
    // Copies the job's data into 260-byte buffers, the complement buffer prefilled with 0xFF.
    // GetData's count, negative on failure (e.g. -9), goes to result, and a negative count leaves
    // an empty vector.
    std::vector<std::uint8_t> fetch(std::uint32_t key, int *result = nullptr)
    {
        std::vector<std::uint8_t> data(260, 0), inv(260, 0xFF);
        const int n = m.zil->GetData(RCV_PARA, data.data(), inv.data(), 260, key, 1, 1);
        if (result)
            *result = n;
        data.resize(static_cast<std::size_t>(std::max(n, 0)));
        return data;
    }

    ModelLink m;
    SinkWindow sink;
};

TEST_F(JobLayerTest, ReadComesBackWithTheEchoedIndexAndTheValue)
{
    const std::uint32_t key = read(113);
    EXPECT_EQ(key, 2u); // the first job of a link
    ASSERT_TRUE(finished(key));
    // The first message the sink got is Done with this job's number.
    EXPECT_EQ(sink.received[0], std::make_pair(Done, key));
    // Number (high byte first, skipped by the parser), then index and value.
    const auto value = fetch(key);
    ASSERT_EQ(value.size(), 9u);
    EXPECT_EQ(value[0], 0x00);
    EXPECT_EQ(std::string(value.begin() + 1, value.end()), "1234AbCd");
    ASSERT_EQ(m.frameCount(), 1u);
    EXPECT_EQ(m.frames()[0][0].code, sim::code::ReadParam);
    EXPECT_EQ(m.frames()[0][0].word, 0x0113);
    // Fetched jobs are gone.
    EXPECT_EQ(m.zil->Link().QueuedJobs(), 0);
}

TEST_F(JobLayerTest, WriteAfterLoginReachesTheUnit)
{
    // Parameter 281 needs this login; without it the unit refuses the write (see the next test).
    ASSERT_EQ(login(), 0);
    const std::uint32_t key = write(281, {0x09});
    ASSERT_TRUE(finished(key));
    EXPECT_EQ(m.zil->CheckSendQuit(TRM_PARA, key), 0);
    EXPECT_EQ(m.unit.value(281, 0), sim::Bytes{0x09});
    const auto frames = m.frames();
    EXPECT_EQ(frames[0][0].code, sim::code::Password);
    EXPECT_EQ(frames[0][0].field1, 2);
    // The frame carries the password bytes as given and 2 in field1 for level 0x0202.
    EXPECT_EQ(frames[0][0].data, (sim::Bytes{'E', 'r', '4', '2', 'b', 'd'}));
}

TEST_F(JobLayerTest, RefusedJobCarriesTheDeviceErrorWordsAndIsLogged)
{
    // With a umask of 022, a newly created file would get 0644; the scope guard puts the old mask
    // back at the end.
    const mode_t mask = ::umask(022);
    const auto restore = qScopeGuard([mask] { ::umask(mask); });
    // Parameter 281 wants level 2: without a login the unit refuses with its words.
    const std::uint32_t key = write(281, {0x01});
    ASSERT_TRUE(finished(key));
    EXPECT_TRUE(m.zil->TestFehler(RCV_INFO, key, ~key, 1));
    const CComError e = m.zil->GetError();
    EXPECT_EQ(e.m_nE1, hul::e1::ReplyError);
    EXPECT_EQ(e.m_nE2, m.unit.errors.accessDenied.e2);
    EXPECT_EQ(e.m_nE3, m.unit.errors.accessDenied.e3);
    EXPECT_EQ(m.zil->GetErrorText(), QStringLiteral("Transfer_Error_10\n"));
    // An error reply is sent again twice before it is taken.
    EXPECT_EQ(m.frameCount(), 3u);
    // The error log gets a line opening with the job kind and a tab, then the three words in hex.
    EXPECT_NE(m.errorLog().find("RCV_INFO\t"), std::string::npos);
    EXPECT_NE(m.errorLog().find("Error1: 0x00400000 Error2: 0x0002 Error3: 0x0000"), std::string::npos);
    // It tells when and how the user worked with the unit: the user's alone, whatever the umask.
    struct stat status {};
    ASSERT_EQ(::stat(QFile::encodeName(m.dir.filePath(QStringLiteral("pc_log.txt"))).constData(), &status), 0);
    // Only the owner may read and write (0600), though the umask alone would allow 0644.
    EXPECT_EQ(status.st_mode & 0777, 0600u);
}

TEST_F(JobLayerTest, RefusalIsNotRetried)
{
    // Every frame is answered with a refusal of its first job.
    m.responder = [](const sim::Frame &frame, std::vector<sim::SubRequest> &jobs) -> std::optional<sim::Bytes> {
        const std::vector<sim::SubReply> replies{sim::refusal(jobs[0])};
        return sim::encodeFrame(sim::control::UserData, frame.address, sim::encodeReplies(replies));
    };
    const std::uint32_t key = read(113);
    ASSERT_TRUE(finished(key));
    EXPECT_TRUE(m.zil->TestFehler(RCV_PARA, key, ~key, 1));
    EXPECT_EQ(m.zil->GetError().m_nE1, hul::e1::ReplyError);
    // Unlike the error reply in the test above, which goes out three times, a refusal is taken
    // from the first frame.
    EXPECT_EQ(m.frameCount(), 1u);
}

TEST_F(JobLayerTest, ARefusalRefusesEveryJobOfItsFrameThatHasNoAnswerYet)
{
    m.responder = [](const sim::Frame &frame, std::vector<sim::SubRequest> &jobs) -> std::optional<sim::Bytes> {
        const std::vector<sim::SubReply> replies{sim::refusal(jobs[0])};
        return sim::encodeFrame(sim::control::UserData, frame.address, sim::encodeReplies(replies));
    };
    // 113 with tsammel 0 waits and 101 with tsammel 1 closes the frame, so both share one frame
    // while the refusal names only the first.
    const std::uint32_t first = read(113, 0, 0);
    const std::uint32_t second = read(101, 0, 1);
    ASSERT_TRUE(finished(first));
    ASSERT_TRUE(finished(second));
    ASSERT_EQ(m.frameCount(), 1u);
    ASSERT_EQ(m.frames()[0].size(), 2u);
    for (const std::uint32_t key : {first, second}) {
        EXPECT_TRUE(m.zil->TestFehler(RCV_PARA, key, ~key, 1));
        EXPECT_EQ(m.zil->GetError().m_nE1, hul::e1::ReplyError);
    }
}

TEST_F(JobLayerTest, SilentUnitGivesTheNoAnswerErrorAfterThreeTransmissionsAndClosesTheLink)
{
    m.responder = [](const sim::Frame &, std::vector<sim::SubRequest> &) { return std::nullopt; };
    const std::uint32_t key = read(113);
    ASSERT_TRUE(finished(key));
    // The same frame goes out three times before the job fails.
    EXPECT_EQ(m.frameCount(), 3u);
    EXPECT_TRUE(m.zil->TestFehler(RCV_INFO, key, ~key, 1));
    EXPECT_EQ(m.zil->GetError().m_nE1, hul::e1::NoAnswer);
    EXPECT_EQ(m.zil->GetErrorText(), QStringLiteral("Transfer_Error_4\n"));
    EXPECT_FALSE(m.zil->IsOpen());
}

TEST_F(JobLayerTest, LostFirstAttemptIsAnsweredByTheResend)
{
    // seen counts transmissions; only the first goes unanswered.
    int seen = 0;
    m.responder = [&](const sim::Frame &frame, std::vector<sim::SubRequest> &jobs) -> std::optional<sim::Bytes> {
        if (seen++ == 0)
            return std::nullopt;
        return m.modelAnswer(frame, jobs);
    };
    const std::uint32_t key = read(113);
    ASSERT_TRUE(finished(key));
    EXPECT_FALSE(m.zil->TestFehler(RCV_INFO, key, ~key, 1));
    EXPECT_EQ(fetch(key).size(), 9u);
    ASSERT_EQ(m.frameCount(), 2u);
    // The resend keeps the tag of the first transmission.
    EXPECT_EQ(m.frames()[0][0].tag, m.frames()[1][0].tag);
}

// A unit slow to answer: earlier frames went out again, and the replies to their first
// transmissions arrive while the next frame waits for its own. The tags tell them apart: each
// late reply is passed over (also where the own reply comes in the same read) and the frame
// takes the reply that is its own, sent once.
struct LateCase {
    // Label printed with any failure of the case.
    const char *what;
    // Reads that finish before the last one.
    int earlierFrames;
    int transmissions; // of each earlier frame; only the last is answered at once
    bool sameRead;     // the late replies and the own come in one read
};

class LateReplies : public JobLayerTest, public ::testing::WithParamInterface<LateCase> {};

TEST_P(LateReplies, ArePassedOverAndTheFrameTakesItsOwn)
{
    const LateCase c = GetParam();
    // Transmissions before the last frame: 1 * 2 = 2 in the first two cases, 2 * 3 = 6 in the
    // others.
    const int early = c.earlierFrames * c.transmissions;
    int transmission = 0;
    std::vector<sim::Bytes> late;
    // For the early transmissions, only every transmissions-th one, the last of each frame, is
    // answered; the unit's answer to each other one is kept as a late reply. With two frames sent
    // three times, transmissions 3 and 6 are answered, and 1, 2, 4 and 5 give the four late
    // replies.
    m.responder = [&](const sim::Frame &frame, std::vector<sim::SubRequest> &jobs) -> std::optional<sim::Bytes> {
        // The unit answers every transmission, so a late reply is exactly what it said then.
        auto own = m.modelAnswer(frame, jobs);
        if (++transmission <= early) {
            if (transmission % c.transmissions == 0)
                return own;
            late.push_back(*own);
            return std::nullopt;
        }
        sim::Bytes chunk;
        // At the last frame, the late replies are either queued on the port one by one or put
        // ahead of its own reply in one chunk. std::exchange empties late as it goes.
        for (const sim::Bytes &reply : std::exchange(late, {})) {
            if (!c.sameRead)
                m.port->queue(reply);
            else
                chunk.insert(chunk.end(), reply.begin(), reply.end());
        }
        chunk.insert(chunk.end(), own->begin(), own->end());
        return chunk;
    };
    for (int i = 0; i < c.earlierFrames; ++i) {
        const std::uint32_t key = read(113);
        ASSERT_TRUE(finished(key));
        EXPECT_EQ(fetch(key).size(), 9u);
    }

    // 281 is read last, so a late reply to 113 taken by mistake would give a different value.
    const std::uint32_t last = read(281);
    ASSERT_TRUE(finished(last));
    EXPECT_FALSE(m.zil->TestFehler(RCV_INFO, last, ~last, 1)) << c.what;
    int result = 0;
    const auto value = fetch(last, &result);
    ASSERT_GT(result, 0) << c.what;
    EXPECT_EQ(value.back(), m.unit.value(281, 0).back());
    // 2 + 1 or 6 + 1 frames: the last frame was not sent again.
    EXPECT_EQ(m.frameCount(), std::size_t(early + 1)) << c.what << ": the last frame went out once";
}

INSTANTIATE_TEST_SUITE_P(
    JobLayer, LateReplies,
    ::testing::Values(LateCase{"one late reply", 1, 2, false},
                      LateCase{"one late reply in the read of the own", 1, 2, true},
                      // Four late replies: more than one frame's transmissions.
                      LateCase{"two frames sent three times", 2, 3, false},
                      LateCase{"two frames sent three times, in the read of the own", 2, 3, true}));

TEST_F(JobLayerTest, JobsThatMayShareAFrameGoOutTogether)
{
    // The first may be joined: it waits in the open frame until the next job arrives.
    const std::uint32_t first = read(113, 0, 0);
    // No frame goes out within 100 ms while the only job may still be joined.
    ASSERT_FALSE(processEventsUntil([&] { return m.frameCount() > 0; }, std::chrono::milliseconds(100)));
    const std::uint32_t second = read(101, 0, 1);
    ASSERT_TRUE(finished(first));
    ASSERT_TRUE(finished(second));
    ASSERT_EQ(m.frameCount(), 1u);
    ASSERT_EQ(m.frames()[0].size(), 2u);
    // Jobs sharing a frame carry different tags.
    EXPECT_NE(m.frames()[0][0].tag, m.frames()[0][1].tag);
    const auto value = fetch(first);
    EXPECT_EQ(std::string(value.begin() + 1, value.end()), "1234AbCd");
}

TEST_F(JobLayerTest, JobLeftOutOfTheReplyIsFailedInsteadOfForgotten)
{
    // Only the first job of each frame is answered.
    m.responder = [&](const sim::Frame &frame, std::vector<sim::SubRequest> &jobs) -> std::optional<sim::Bytes> {
        std::vector<sim::SubReply> replies{m.unit.answer(jobs[0])};
        return sim::encodeFrame(sim::control::UserData, frame.address, sim::encodeReplies(replies));
    };
    const std::uint32_t answered = read(113, 0, 0);
    const std::uint32_t left = read(101, 0, 1);
    ASSERT_TRUE(finished(answered));
    ASSERT_TRUE(finished(left));
    EXPECT_FALSE(m.zil->TestFehler(RCV_INFO, answered, ~answered, 1));
    EXPECT_TRUE(m.zil->TestFehler(RCV_INFO, left, ~left, 1));
    // The job left out fails with StateOutOfRange instead of waiting for an answer.
    EXPECT_EQ(m.zil->GetError().m_nE1, hul::e1::StateOutOfRange);
}

TEST_F(JobLayerTest, AJobForAnotherNodeClosesTheFrameAndGoesInOneOfItsOwn)
{
    std::mutex mutex;
    std::vector<int> addresses;
    // Records each frame's node address under the mutex; the list is read after both jobs finish.
    m.responder = [&](const sim::Frame &frame, std::vector<sim::SubRequest> &jobs) {
        {
            std::lock_guard lock(mutex);
            addresses.push_back(frame.address);
        }
        return m.modelAnswer(frame, jobs);
    };
    // The first may be joined, but not by a job that another unit is to carry out.
    const std::uint32_t first = read(113, 0, 0);
    std::uint32_t other = 0;
    // The same read, but with 2 as the last argument instead of 1; the recorded addresses show it
    // going to node 2.
    ASSERT_EQ(m.zil->ReqDataJob(RCV_PARA, &other, static_cast<int>(sim::toBcd(113)), 0, sink.handle(), Done, 0, 0, 1,
                                0, 0, 2, nullptr),
              0);
    ASSERT_TRUE(finished(first));
    ASSERT_TRUE(finished(other));
    std::lock_guard lock(mutex);
    EXPECT_EQ(addresses, (std::vector<int>{1, 2}));
    const auto frames = m.frames();
    ASSERT_EQ(frames.size(), 2u);
    // Each frame carries a single job.
    EXPECT_EQ(frames[0].size(), 1u);
    EXPECT_EQ(frames[1].size(), 1u);
}

TEST_F(JobLayerTest, AJobWhoseSubTelegramOutgrowsTheEstimatesLeadsTheNextFrame)
{
    // Writes are acknowledged whatever they carry.
    m.responder = [&](const sim::Frame &frame, std::vector<sim::SubRequest> &jobs) -> std::optional<sim::Bytes> {
        std::vector<sim::SubReply> replies;
        for (const sim::SubRequest &job : jobs) {
            if (job.code == sim::code::WriteParam) {
                replies.push_back({job.code, job.tag, {0, 0}});
            } else {
                std::lock_guard lock(m.mutex);
                replies.push_back(m.unit.answer(job));
            }
        }
        return sim::encodeFrame(sim::control::UserData, frame.address, sim::encodeReplies(replies));
    };
    // Two writes of 120 and 121 bytes bring L to 243. The password's estimate (9) lets it join;
    // its 13 bytes would carry L past 255.
    std::vector<std::uint32_t> writes;
    // Values of 114 and 115 bytes give the 120 and 121 bytes of the estimate above, six more than
    // each value. 0x281 is passed already in BCD. The argument after the message is 0 here, where
    // write() passes 1.
    for (const int length : {114, 115}) {
        const std::vector<std::uint8_t> value(static_cast<std::size_t>(length), 0x11);
        const std::vector<std::uint8_t> inv(static_cast<std::size_t>(length), 0xEE);
        std::uint32_t key = 0;
        ASSERT_EQ(m.zil->SendDataJob(TRM_PARA, value.data(), inv.data(), length, &key, 0, 0x281, 0, sink.handle(),
                                     WM_EH_SENDDATA, 0, 0, 1, 0, false),
                  0);
        writes.push_back(key);
    }
    EXPECT_EQ(login(), 0) << "the password goes out in the next frame instead of failing unsent";
    for (const std::uint32_t key : writes) {
        ASSERT_TRUE(finished(key));
        EXPECT_EQ(m.zil->CheckSendQuit(TRM_PARA, key), 0);
    }
    const auto frames = m.frames();
    ASSERT_EQ(frames.size(), 2u);
    // The first frame holds both writes, the second the password alone.
    EXPECT_EQ(frames[0].size(), 2u);
    ASSERT_EQ(frames[1].size(), 1u);
    EXPECT_EQ(frames[1][0].code, sim::code::Password);
}

TEST_F(JobLayerTest, AFrameThatCannotGoOutFailsWithoutTheBitsOfTheExchangeBefore)
{
    // A silent unit behind a driver whose reads only an interrupt ends: every reception is cut
    // short, and the last one stays busy until the test lets it end.
    m.responder = [](const sim::Frame &, std::vector<sim::SubRequest> &) { return std::nullopt; };
    // Together with the onInterrupted hook below, this makes every reception end only when it is
    // interrupted.
    m.port->ignoreTimeouts = true;
    // The port's threads outlive this body, so what they wait on goes with them.
    auto letGo = std::make_shared<platform::Event>(platform::Event::Reset::Manual);
    auto cutShort = std::make_shared<std::atomic<int>>(0);
    // Counts interrupted receptions; the third blocks until letGo is set.
    m.port->onInterrupted = [letGo, cutShort] {
        if (++*cutShort == 3)
            letGo->wait();
    };
    const std::uint32_t unanswered = read(113);
    const std::uint32_t blocked = read(101);
    // Both waits finish before letGo is set, and the assertion comes after it, so the blocked
    // reception is released even when a wait fails.
    const bool bothFinished = finished(unanswered) && finished(blocked);
    letGo->set();
    ASSERT_TRUE(bothFinished);
    // The three frames are the transmissions of the first read.
    EXPECT_EQ(m.frameCount(), 3u) << "the second frame never went out";
    EXPECT_TRUE(m.zil->TestFehler(RCV_INFO, blocked, ~blocked, 1));
    // The second job fails with PortIo alone.
    EXPECT_EQ(m.zil->GetError().m_nE1, hul::e1::PortIo);
    EXPECT_TRUE(m.zil->IsOpen()) << "no time-out of its own closes the link";
}

TEST_F(JobLayerTest, PasswordTooLongForTheTelegramFailsAtOnce)
{
    const Complemented pwd("123456789");
    std::uint32_t key = 0;
    // Nine bytes: the job is accepted (0) but ends without any frame.
    ASSERT_EQ(m.zil->SendDataJob(TRM_PASSWORT, pwd.bytes.data(), pwd.inv.data(), 9, &key, 0, 0x0202, 0, sink.handle(),
                                 WM_EH_PERPWD, 1, 0, 1, 0, false),
              0);
    ASSERT_TRUE(finished(key));
    EXPECT_EQ(m.frameCount(), 0u);
    EXPECT_TRUE(m.zil->TestFehler(RCV_INFO, key, ~key, 1));
    // Nothing of the password reaches the error log.
    EXPECT_EQ(m.errorLog().find("1234"), std::string::npos);
}

TEST_F(JobLayerTest, LogoutSendsNoPasswordBytes)
{
    // Level 0x6300 turns the password job into a logout.
    ASSERT_EQ(login("Er42bd", 0x6300 + 0), 0);
    const auto frames = m.frames();
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0][0].code, sim::code::Logout);
    EXPECT_TRUE(frames[0][0].body.empty());
}

TEST_F(JobLayerTest, NewPasswordTravelsAsItsHash)
{
    ASSERT_EQ(login(), 0);
    const Complemented pwd("Abc1234");
    std::uint32_t key = 0;
    ASSERT_EQ(m.zil->SendDataJob(TRM_SET_PASSWORT, pwd.bytes.data(), pwd.inv.data(), 7, &key, 0, 0x42, 0, sink.handle(),
                                 WM_EH_SENDDATA, 1, 0, 1, 0, false),
              0);
    ASSERT_TRUE(finished(key));
    // The hash of the seven bytes with 0x5A3C is what the frame must carry.
    const auto hash = *hul::PasswordHash(std::span(pwd.bytes.data(), 7), 0x5A3C);
    const auto job = m.frames().back()[0];
    EXPECT_EQ(job.code, sim::code::WriteParam);
    // The hash's two bytes, low byte first, go out in place of the password.
    EXPECT_EQ(job.data, (sim::Bytes{static_cast<std::uint8_t>(hash), static_cast<std::uint8_t>(hash >> 8)}));

    key = 0;
    // The same text cut to six bytes is refused at submission and gets no number.
    EXPECT_EQ(m.zil->SendDataJob(TRM_SET_PASSWORT, pwd.bytes.data(), pwd.inv.data(), 6, &key, 0, 0x42, 0, sink.handle(),
                                 WM_EH_SENDDATA, 1, 0, 1, 0, false),
              -9);
    EXPECT_EQ(key, 0u);
}

TEST_F(JobLayerTest, BrokenComplementIsRefused)
{
    const std::uint8_t value[] = {0x09};
    // ~0x09 is 0xF6, so 0xF7 breaks the pair.
    const std::uint8_t wrong[] = {0xF7};
    std::uint32_t key = 0;
    EXPECT_EQ(m.zil->SendDataJob(TRM_PARA, value, wrong, 1, &key, 0, 0x281, 0, sink.handle(), WM_EH_SENDDATA, 1, 0,
                                 1, 0, false),
              -9);
    EXPECT_EQ(key, 0u);
    EXPECT_EQ(m.zil->Link().QueuedJobs(), 0);
}

TEST_F(JobLayerTest, ClosedLinkRefusesEverything)
{
    // After Close, each entry point reports failure in its own way: -9, -1 and 0.
    m.zil->Close();
    std::uint32_t key = 0;
    EXPECT_EQ(m.zil->ReqDataJob(RCV_PARA, &key, 0x113, 0, sink.handle(), Done, 0, 0, 1, 0, 0, 1, nullptr), -9);
    EXPECT_EQ(m.zil->GetComNumber(), -1);
    EXPECT_EQ(m.zil->DeleteJob(5), 0);
}

class TracedJobLayerTest : public JobLayerTest {
protected:
    // Puts the trace under the temp directory, named with the process id, so test processes
    // running side by side write different files. Each call gives the same path, so TearDown
    // removes the file the link wrote.
    static hul::LinkSettings traced()
    {
        hul::LinkSettings t = modelSettings();
        t.traceFile = (std::filesystem::temp_directory_path() / ("link_trace_" + std::to_string(::getpid()) + ".hex"))
                          .string();
        return t;
    }
    TracedJobLayerTest() : JobLayerTest(traced()) {}
    void TearDown() override { std::filesystem::remove(traced().traceFile); }
};

TEST_F(TracedJobLayerTest, TraceHoldsTheFramesButNoPassword)
{
    ASSERT_EQ(login(), 0);
    ASSERT_TRUE(finished(read(113)));
    // Read after the read has finished, so its frame is in the trace.
    std::ifstream in(traced().traceFile, std::ios::binary);
    const std::string trace((std::istreambuf_iterator<char>(in)), {});
    // The password appears in the trace only as stars.
    EXPECT_EQ(trace.find("Er42bd"), std::string::npos);
    EXPECT_NE(trace.find("******"), std::string::npos);
    // The read's frame as it went out: node 1, read code, tag, number 0x0113 low byte first.
    EXPECT_NE(trace.find(std::string("\x4A\x01\x30\x04", 4)), std::string::npos);
}

TEST_F(TracedJobLayerTest, TraceHoldsNoKeyCodeOrLevelPassword)
{
    const auto trace = [] {
        std::ifstream in(traced().traceFile, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), {});
    };
    // Counts every '*' in the trace as it is now.
    const auto stars = [&] {
        const std::string t = trace();
        return std::count(t.begin(), t.end(), '*');
    };
    ASSERT_EQ(login(), 0);
    auto before = stars();
    ASSERT_TRUE(finished(write(83, {0x5A})));
    // The one-byte value written to 83 is traced as a single star; the same holds for 51 below.
    EXPECT_EQ(stars(), before + 1);
    before = stars();
    ASSERT_TRUE(finished(write(51, {0x17})));
    EXPECT_EQ(stars(), before + 1);
    ASSERT_TRUE(finished(write(41, {'N', 'e', 'u', '_'})));
    // The four bytes written to 41 do not appear in the trace as they are.
    EXPECT_EQ(trace().find("Neu_"), std::string::npos);
    before = stars();
    ASSERT_TRUE(finished(write(281, {0x03})));
    EXPECT_EQ(stars(), before) << "a plain setting is traced as it is";
}

#ifndef TORVA_LINK_TRACE
TEST_F(JobLayerTest, NoTraceUnlessSwitchedOn)
{
    // Unless TORVA_LINK_TRACE is defined, the default settings trace nothing.
    EXPECT_TRUE(hul::LinkSettings().traceFile.empty());
}
#endif

// ---------------------------------------------------------------------------------------------
// Serialised reads

TEST_F(JobLayerTest, SerialisedReadsWaitForAnErrorOrAKeyedWrite)
{
    // The login is needed for the keyed write to 281 below.
    ASSERT_EQ(login(), 0);
    std::vector<std::pair<std::uint32_t, std::uint32_t>> started;
    // The listener gets the ticket and key of each parked read as it starts; a dropped one comes
    // with key 0.
    m.zil->SetParkedReadListener([&](std::uint32_t ticket, std::uint32_t key) { started.emplace_back(ticket, key); });

    // The first serialised read goes out at once and gets a real number.
    const std::uint32_t first = read(113, 0, 1, 1);
    EXPECT_GT(first, 1u);
    std::uint32_t lowTicket = 0, highTicket = 0;
    // The next two are parked: each gets key 1, and their tickets come back through the last
    // argument. Their priorities are 0 and 5.
    EXPECT_EQ(read(101, 0, 1, 1, 0, &lowTicket), 1u);
    EXPECT_EQ(read(102, 0, 1, 1, 5, &highTicket), 1u);
    EXPECT_EQ(m.zil->ParkedReads(), 2);
    ASSERT_TRUE(finished(first));
    EXPECT_EQ(m.zil->ParkedReads(), 2); // a good answer starts nothing

    // A keyed write starts the next, highest priority first.
    const std::uint32_t w = write(281, {0x03}, 1);
    // Checked right after write() returns, without waiting for events.
    ASSERT_EQ(started.size(), 1u);
    EXPECT_EQ(started[0].first, highTicket);
    ASSERT_TRUE(finished(started[0].second));
    // The started read is the one for parameter 102.
    EXPECT_EQ(m.frames().back()[0].word, 0x0102);

    // Closing the link drops the one still parked.
    ASSERT_TRUE(finished(w));
    // Closing drops the read still parked: the listener gets its ticket with key 0.
    m.zil->Close();
    EXPECT_EQ(started.size(), 2u);
    EXPECT_EQ(started[1], std::make_pair(lowTicket, 0u)); // dropped with the link
    EXPECT_FALSE(m.zil->IsSerialReadInFlight());
}

TEST_F(JobLayerTest, AnExchangeThatGivesUpItsSerialisedReadLetsTheNextGo)
{
    ASSERT_EQ(login(), 0);
    std::vector<std::uint32_t> started;
    m.zil->SetParkedReadListener([&](std::uint32_t, std::uint32_t key) { started.push_back(key); });
    // Releasing with nothing in flight leaves nothing in flight.
    m.zil->ReleaseSerialisedRead();
    EXPECT_FALSE(m.zil->IsSerialReadInFlight()) << "nothing to give up";

    const std::uint32_t first = read(113, 0, 1, 1);
    // Parked behind the first.
    EXPECT_EQ(read(101, 0, 1, 1), 1u);
    ASSERT_TRUE(finished(first));
    // Releasing after the first finished starts the parked read, which then holds the serialised
    // slot until the next release.
    m.zil->ReleaseSerialisedRead();
    ASSERT_EQ(started.size(), 1u);
    EXPECT_GT(started[0], 1u);
    EXPECT_TRUE(m.zil->IsSerialReadInFlight()) << "the parked read holds it now";
    ASSERT_TRUE(finished(started[0]));
    m.zil->ReleaseSerialisedRead();
    EXPECT_FALSE(m.zil->IsSerialReadInFlight());
}

// ---------------------------------------------------------------------------------------------
// Queue

TEST_F(JobLayerTest, AFailedJobExaminedTwiceIsLoggedOnceAndReleasesOneParkedRead)
{
    // The unit refuses parameter 999 outright.
    m.responder = [&](const sim::Frame &frame, std::vector<sim::SubRequest> &jobs) -> std::optional<sim::Bytes> {
        // Every other parameter gets the unit's ordinary answer.
        if (jobs[0].word != 0x0999)
            return m.modelAnswer(frame, jobs);
        // Reply code 0x50 with an empty body.
        const sim::SubReply refusal{0x50, jobs[0].tag, {}};
        return sim::encodeFrame(sim::control::UserData, frame.address, sim::encodeReplies(std::vector{refusal}));
    };
    std::vector<std::uint32_t> started;
    m.zil->SetParkedReadListener([&](std::uint32_t, std::uint32_t key) { started.push_back(key); });
    // Three serialised reads: the refused one goes out, the other two are parked.
    const std::uint32_t refused = read(999, 0, 1, 1);
    EXPECT_EQ(read(101, 0, 1, 1), 1u);
    EXPECT_EQ(read(102, 0, 1, 1), 1u);
    ASSERT_TRUE(finished(refused));

    // The broker looks at the completion, the caller again when it fetches.
    EXPECT_TRUE(m.zil->TestFehler(RCV_INFO, refused, ~refused, 1));
    // Fetching the refused job gives -9.
    int fetched = 0;
    fetch(refused, &fetched);
    EXPECT_EQ(fetched, -9);
    EXPECT_EQ(m.zil->GetError().m_nE1, hul::e1::ReplyError) << "the second look still sees the failure";
    EXPECT_EQ(started.size(), 1u) << "one failed serialised read lets one parked read go";
    EXPECT_EQ(m.zil->ParkedReads(), 1);
    const std::string log = m.errorLog();
    // One line in the log: the failure was looked at twice but logged once.
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
}

class SilentJobLayerTest : public JobLayerTest {
protected:
    static hul::LinkSettings slow()
    {
        hul::LinkSettings t = modelSettings();
        // A 60 s response time-out keeps the unanswered jobs queued for the whole test.
        t.responseTimeout = 60000;
        return t;
    }
    SilentJobLayerTest() : JobLayerTest(slow())
    {
        m.responder = [](const sim::Frame &, std::vector<sim::SubRequest> &) { return std::nullopt; };
    }
};

TEST_F(SilentJobLayerTest, QueueHoldsTwoHundredAndOneJobs)
{
    // The 201 reads get the numbers 2 to 202.
    for (int i = 0; i < 201; ++i)
        read(113);
    EXPECT_EQ(m.zil->Link().QueuedJobs(), 201);
    std::uint32_t key = 0;
    EXPECT_EQ(m.zil->ReqDataJob(RCV_PARA, &key, 0x113, 0, sink.handle(), Done, 0, 0, 1, 0, 0, 1, nullptr), -9);
    EXPECT_EQ(key, 0u);
    // One place free again: one more fits.
    m.zil->DeleteJob(200);
    // 200 was one of the queued numbers, so deleting it frees one place.
    EXPECT_EQ(m.zil->ReqDataJob(RCV_PARA, &key, 0x113, 0, sink.handle(), Done, 0, 0, 1, 0, 0, 1, nullptr), 0);
}

TEST(JobQueueTest, NumbersSkipZeroAndNumbersInUse)
{
    // A queue of 201 places.
    JobQueue queue(201);
    EXPECT_EQ(queue.NextNumber(), 2u);
    // The counter holds the last number given out, so the next is 0xFFFFFFFF; after that it wraps.
    queue.SetNumberCounter(0xFFFFFFFEu);
    auto job = std::make_unique<AuftrObj>();
    job->number = 1;
    queue.Append(std::move(job));
    EXPECT_EQ(queue.NextNumber(), 0xFFFFFFFFu);
    EXPECT_EQ(queue.NextNumber(), 2u); // 0 and the queued 1 are skipped
}

TEST(JobQueueTest, TagsSkipThoseQueuedJobsCarry)
{
    JobQueue queue(201);
    for (std::uint8_t tag : {1, 2, 4}) {
        auto job = std::make_unique<AuftrObj>();
        job->tag = tag;
        // tagged makes these tags count as taken.
        job->tagged = true;
        job->number = tag + 100u;
        queue.Append(std::move(job));
    }
    // 3 is the first tag no queued job carries; the second call moves on from 3 and passes over
    // the taken 4.
    EXPECT_EQ(queue.NextTag(), 3);
    EXPECT_EQ(queue.NextTag(), 5);
}

TEST(TransferErrorTextTest, LastMatchingLineWins)
{
    struct Case {
        std::uint32_t e1;
        std::uint16_t e2;
        const char *text;
    };
    // Where several lines match, the last one wins. 0x10010000 contains 0x10000, which alone gives
    // Transfer_Error_2, yet it gives Transfer_Error_6. Zero gives empty text.
    const Case cases[] = {
        {0, 0, ""},
        {0x2000, 0, "Transfer_Error\n"},
        {0x10000, 0, "Transfer_Error_2\n"},
        {0x200000, 0, "Transfer_Error_4\n"},
        {0x400000, 0x0024, "Transfer_Error_13\n"},
        {0x400000, 0x0001, "Transfer_Error_10\n"},
        {0x400000, 0x0400, "Transfer_Error_5\n"},
        {0x1400000, 0x7000, "Transfer_Error_9\n"},
        {0x10010000, 0, "Transfer_Error_6\n"},
        {0x1000000, 0, "Transfer_Error_7\n"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(hul::TransferErrorText(c.e1, c.e2), QString::fromLatin1(c.text)) << std::hex << c.e1;
}

TEST(ErrorLogLineTest, NamesTheKindAndTheWords)
{
    // The arguments are the job kind, day, month, year, hour, minute and second, then E1, E2 and
    // E3. A kind without a name prints UNKNOWN ERROR. Time fields are padded to two digits, E1 to
    // eight hex digits and E2 and E3 to four.
    EXPECT_EQ(hul::ErrorLogLine(LINK_PING, 3, 4, 2026, 5, 6, 7, 0x200000, 0x12, 0x3),
              QStringLiteral("UNKNOWN ERROR\t03.04.2026 05:06:07 Error1: 0x00200000 Error2: 0x0012 Error3: 0x0003\n"));
    // A named kind opens the line with its name and a tab.
    EXPECT_EQ(hul::ErrorLogLine(RCV_INFO, 1, 1, 2026, 0, 0, 0, 1, 0, 0).left(9), QStringLiteral("RCV_INFO\t"));
}

} // namespace
