// Backup and restore of the device image over an in-memory port with a simulated unit.
#include "link/auftrag.h"
#include "link/error_bits.h"
#include "link/job_kinds.h"
#include "tests/common/file_size_limit.h"
#include "tests/common/wait.h"
#include "tests/link/model_link.h"

#include "foundation/window_messages.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <mutex>

using namespace link_testing;
using testing_support::processEventsUntil;

namespace {

// Lays out an image the way the backup file holds it: the image's 16-bit checksum, low byte first,
// then the image bytes unchanged. A 5000-byte image therefore gives a 5002-byte file, and a
// checksum of 0x1234 would open the file with 0x34, 0x12.
sim::Bytes imageFile(const sim::Bytes &image)
{
    const std::uint16_t sum = hul::FrameChecksum(image);
    sim::Bytes file{static_cast<std::uint8_t>(sum), static_cast<std::uint8_t>(sum >> 8)};
    file.insert(file.end(), image.begin(), image.end());
    return file;
}

// Each test gets its own simulated link and completion sink, so frame counts and files start empty
// for every test.
class ImageTransferTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m.zil->Open(3));
        // The byte counts, block numbers and offsets in the tests below all rest on this 5000-byte
        // EEPROM.
        ASSERT_EQ(m.unit.eeprom.size(), 5000u);
    }

    std::string path(const char *name) const { return m.dir.filePath(name).toStdString(); }

    // Submits an image job with the file name in the form the job interface takes: the path's
    // bytes with a terminating zero, and beside them the complement of every byte. The length
    // passed is therefore file.size() + 1. Returns what SendDataJob gives (0 when accepted) and
    // leaves the job's number in key.
    int start(int typ, const std::string &file, std::uint32_t &key)
    {
        std::vector<std::uint8_t> name(file.begin(), file.end()), inv;
        name.push_back(0);
        for (auto b : name)
            inv.push_back(static_cast<std::uint8_t>(~b));
        return m.zil->SendDataJob(typ, name.data(), inv.data(), static_cast<int>(name.size()), &key, 0, 0, 0,
                                  sink.handle(), WM_EH_SENDDATA, 1, 0, 1, 0, false);
    }

    // E1 of the finished image job, 0 when it succeeded.
    std::uint32_t run(int typ, const std::string &file)
    {
        std::uint32_t key = 0;
        EXPECT_EQ(start(typ, file, key), 0);
        // Events are processed until the sink has seen the completion for this key; a wait that
        // gives up is recorded as a failure, and the error is still read below.
        EXPECT_TRUE(processEventsUntil([&] { return sink.has(key); }));
        // TestFehler is given the key and its complement. When it reports a failure, the E1 word
        // of the stored error is the result; otherwise 0.
        return m.zil->TestFehler(RCV_INFO, key, ~key, 1) ? m.zil->GetError().m_nE1 : 0;
    }

    void writeFile(const std::string &file, const sim::Bytes &bytes)
    {
        QFile f(QString::fromStdString(file));
        // An ASSERT here ends only this helper; the test goes on and fails at its own comparison.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(reinterpret_cast<const char *>(bytes.data()), static_cast<qint64>(bytes.size()));
    }
    sim::Bytes readFile(const std::string &file)
    {
        QFile f(QString::fromStdString(file));
        // A missing or unreadable file gives an empty result, so comparing it with expected bytes
        // fails instead of stopping the test here.
        if (!f.open(QIODevice::ReadOnly))
            return {};
        const QByteArray all = f.readAll();
        return sim::Bytes(all.begin(), all.end());
    }

    ModelLink m;
    SinkWindow sink;
};

TEST_F(ImageTransferTest, BackupTakesEveryBlockUpToTheLastByte)
{
    const std::string file = path("unit.bkp");
    EXPECT_EQ(run(RCV_BACKUP, file), 0u);
    // The last block ends exactly at byte 5000 and belongs to the image.
    EXPECT_EQ(readFile(file), imageFile(m.unit.eeprom));
    // Each entry of frames() is one frame the unit got, holding its jobs. The first job of the
    // first frame is the opening backup request with word 0xFFFF. The total checked below is 1 +
    // 5000 / 200 = 26 frames, so a backup that asked for one block more, or stopped one short,
    // changes the count.
    const auto frames = m.frames();
    ASSERT_FALSE(frames.empty());
    EXPECT_EQ(frames.front()[0].code, sim::code::BackupBlock);
    EXPECT_EQ(frames.front()[0].word, 0xFFFF);
    // The opening block and one acknowledgement for each of the 25 blocks; the unit answers
    // the last one with the empty block that ends the transfer.
    EXPECT_EQ(frames.size(), 1 + 5000u / 200);
}

TEST_F(ImageTransferTest, RestoreSendsWhatTheUnitAsksFor)
{
    // i * 7 + 3 cut to a byte makes neighbouring bytes and blocks differ: byte 0 is 3, byte 1 is
    // 10, byte 37 is 262 - 256 = 6. A block written at the wrong offset therefore shows in the
    // comparison.
    sim::Bytes image(5000);
    for (std::size_t i = 0; i < image.size(); ++i)
        image[i] = static_cast<std::uint8_t>(i * 7 + 3);
    const std::string file = path("restore.bkp");
    writeFile(file, imageFile(image));
    EXPECT_EQ(run(TRM_RESTORE, file), 0u);
    // The EEPROM equals the image alone, without the file's two checksum bytes.
    EXPECT_EQ(m.unit.eeprom, image);
}

TEST_F(ImageTransferTest, RestoreOfAFileWithAWrongChecksumSendsNothing)
{
    sim::Bytes bytes = imageFile(sim::Bytes(5000, 0x11));
    // File byte 100 is image byte 98, behind the two checksum bytes, so the stored checksum no
    // longer fits the content.
    bytes[100] ^= 0xFF;
    const std::string file = path("broken.bkp");
    writeFile(file, bytes);
    EXPECT_EQ(run(TRM_RESTORE, file), hul::e1::Checksum);
    // Not even the opening block goes out: the checksum is checked before anything is sent.
    EXPECT_EQ(m.frameCount(), 0u);
}

TEST_F(ImageTransferTest, RequestBeyondTheImageEndsTheRestore)
{
    struct Case {
        int offset;
        int length;
    };
    // 4990 + 20 ends at 5010, past the 5000-byte image; offset 0xFFF0 lies far beyond it; and a
    // request of 250 bytes from the start ends the restore in the same way.
    for (const Case c : {Case{4990, 20}, Case{0, 250}, Case{0xFFF0, 1}}) {
        // Each frame gets one reply with the code and tag of its first job. Its body is the unit's
        // request: offset low byte, offset high byte, then the length in one byte. For 4990 =
        // 0x137E that is 0x7E, 0x13, 20.
        m.responder = [&](const sim::Frame &frame, std::vector<sim::SubRequest> &jobs) -> std::optional<sim::Bytes> {
            const sim::SubReply ask{jobs[0].code, jobs[0].tag,
                                    {static_cast<std::uint8_t>(c.offset), static_cast<std::uint8_t>(c.offset >> 8),
                                     static_cast<std::uint8_t>(c.length)}};
            return sim::encodeFrame(sim::control::UserData, frame.address, sim::encodeReplies(std::vector{ask}));
        };
        // m lives across the loop, so frames are counted from what the earlier cases left. Each
        // case writes the file anew.
        const std::size_t before = m.frameCount();
        const std::string file = path("restore.bkp");
        writeFile(file, imageFile(sim::Bytes(5000, 0x22)));
        // Every case ends with E1 0x20000.
        EXPECT_EQ(run(TRM_RESTORE, file), 0x20000u) << c.offset;
        // Only the opening block went out: no byte from outside the image.
        EXPECT_EQ(m.frameCount(), before + 1) << c.offset;
    }
}

TEST_F(ImageTransferTest, BackupBlockBeyondTheImageIsAnsweredAndEndsTheTransfer)
{
    // Every backup request is answered with one block at offset 0x1390 = 5008, which already lies
    // past the 5000-byte image.
    m.responder = [&](const sim::Frame &frame, std::vector<sim::SubRequest> &jobs) -> std::optional<sim::Bytes> {
        sim::Bytes body{0x90, 0x13, 20}; // 5008 + 20
        // The 20 bytes of 0x55 after the three header bytes make the block carry as much as its
        // length byte says.
        body.resize(body.size() + 20, 0x55);
        const sim::SubReply block{jobs[0].code, jobs[0].tag, body};
        return sim::encodeFrame(sim::control::UserData, frame.address, sim::encodeReplies(std::vector{block}));
    };
    const std::string file = path("never.bkp");
    EXPECT_EQ(run(RCV_BACKUP, file), 0x20000u);
    const auto frames = m.frames();
    // The opening request and the answer to that one block: nothing more is asked for.
    ASSERT_EQ(frames.size(), 2u);
    // The answer to the out-of-range block carries status 2.
    EXPECT_EQ(frames[1][0].status, 2);
    // A failed backup leaves no file where there was none before.
    EXPECT_FALSE(QFile::exists(QString::fromStdString(file)));
}

TEST_F(ImageTransferTest, ABackupTheUnitEndsBeforeTheWholeImageHasComeIsNoBackup)
{
    // blocks counts the replies given so far.
    int blocks = 0;
    m.responder = [&](const sim::Frame &frame, std::vector<sim::SubRequest> &jobs) -> std::optional<sim::Bytes> {
        // One block of 200 bytes, then the empty block that ends the transfer.
        sim::Bytes body{0, 0, 0};
        // blocks++ == 0 holds only on the first call. 203 is the three header bytes (offset 0,
        // length 200) plus 200 data bytes of 0x5A.
        if (blocks++ == 0) {
            body = {0, 0, 200};
            body.resize(203, 0x5A);
        }
        const sim::SubReply block{jobs[0].code, jobs[0].tag, body};
        return sim::encodeFrame(sim::control::UserData, frame.address, sim::encodeReplies(std::vector{block}));
    };
    const std::string file = path("kept.bkp");
    const sim::Bytes older = imageFile(sim::Bytes(5000, 0x33));
    writeFile(file, older);
    // Ending after 200 of the 5000 bytes fails with the checksum error instead of writing a short
    // backup.
    EXPECT_EQ(run(RCV_BACKUP, file), hul::e1::Checksum);
    EXPECT_EQ(readFile(file), older) << "the backup that was there stays as it was";
}

TEST_F(ImageTransferTest, ABackupTheDiskCannotTakeFailsAndKeepsTheOlderFile)
{
    const std::string file = path("kept.bkp");
    // The older file is a complete image file, so a byte comparison tells it apart from anything
    // the failed backup might write.
    const sim::Bytes older = imageFile(sim::Bytes(5000, 0x33));
    writeFile(file, older);
    std::uint32_t e1 = 0;
    {
        // The whole image fits any write buffer: it fails only when flushed at the end.
        testing_support::FileSizeLimit limit(4096);
        // The limit object ends at the closing brace after this call, before the file is read
        // back.
        e1 = run(RCV_BACKUP, file);
    }
    // Only the failure is checked, not which E1 word it gives.
    EXPECT_NE(e1, 0u);
    EXPECT_EQ(readFile(file), older);
    // No other file whose name starts with kept.bkp remains beside the kept backup.
    EXPECT_EQ(QDir(m.dir.path()).entryList({"kept.bkp*"}, QDir::Files), QStringList{"kept.bkp"});
}

TEST_F(ImageTransferTest, ATransferLeavesTheResponseTimeOutOfTheFramesAfterItAsItWas)
{
    // The image's time-out differs from the jobs' own; a frame of three jobs is on its way
    // when the backup starts.
    hul::LinkSettings settings = modelSettings();
    // 60 differs from the 40 per job that the checks at the end expect, so the time-out in force
    // for image blocks can be told apart.
    settings.imageResponseTimeout = 60;
    ModelLink link(settings);
    ASSERT_TRUE(link.zil->Open(3));
    Auftrag &auftrag = link.zil->Link();
    // A manual-reset event stays set once set, so any later three-job frame passes the wait at
    // once.
    platform::Event go(platform::Event::Reset::Manual);
    std::mutex mutex;
    std::vector<int> timeouts;
    // Runs for each frame the unit gets. It holds the three-job frame until the test sets go, and
    // records, under the mutex, the response time-out the link holds while each frame is answered;
    // the list is read at the end.
    link.responder = [&](const sim::Frame &frame, std::vector<sim::SubRequest> &jobs) {
        if (jobs.size() == 3)
            go.wait();
        {
            std::lock_guard lock(mutex);
            timeouts.push_back(auftrag.GetResponseTimeout());
        }
        return link.modelAnswer(frame, jobs);
    };
    std::vector<std::uint32_t> reads;
    // tsammel 0 keeps the frame open for the next job and 1 closes it, so the three reads leave in
    // one frame.
    for (const int tsammel : {0, 0, 1}) {
        std::uint32_t key = 0;
        EXPECT_EQ(link.zil->ReqDataJob(RCV_PARA, &key, 0x113, 0, sink.handle(), WM_EH_REQDATA, 0, 0, tsammel, 0, 0, 1,
                                       nullptr),
                  0);
        reads.push_back(key);
    }
    // Once the frame is out, the responder holds it, so the three reads stay unanswered while the
    // backup is started.
    ASSERT_TRUE(processEventsUntil([&] { return link.frameCount() == 1; }));
    std::uint32_t image = 0;
    const std::string file = path("timeouts.bkp");
    // The path with its terminating zero and the complement of each byte, as start() builds them.
    std::vector<std::uint8_t> name(file.c_str(), file.c_str() + file.size() + 1), nameInv;
    for (auto b : name)
        nameInv.push_back(static_cast<std::uint8_t>(~b));
    EXPECT_EQ(link.zil->SendDataJob(RCV_BACKUP, name.data(), nameInv.data(), static_cast<int>(name.size()), &image, 0,
                                    0, 0, sink.handle(), WM_EH_SENDDATA, 1, 0, 1, 0, false),
              0);
    // The image transfer has begun once its first block waits behind the frame.
    const bool blockQueued = processEventsUntil([&] { return auftrag.QueuedJobs() == 5; });
    // go is set before the assertion, so a failed wait does not leave the responder blocked for
    // ever.
    go.set();
    ASSERT_TRUE(blockQueued);
    ASSERT_TRUE(processEventsUntil([&] { return sink.has(image); }));
    std::uint32_t last = 0;
    EXPECT_EQ(link.zil->ReqDataJob(RCV_PARA, &last, 0x113, 0, sink.handle(), WM_EH_REQDATA, 0, 0, 1, 0, 0, 1, nullptr),
              0);
    ASSERT_TRUE(processEventsUntil([&] { return sink.has(last); }));

    std::lock_guard lock(mutex);
    ASSERT_GE(timeouts.size(), 3u);
    EXPECT_EQ(timeouts.front(), 3 * 40) << "three jobs, three times the time-out";
    EXPECT_EQ(timeouts[1], 60) << "image blocks";
    EXPECT_EQ(timeouts.back(), 40) << "a single job after the transfer";
}

// The caller hears of the end of a transfer only once the link has room for the next one, so
// a transfer started right when the previous one is reported is never refused.
TEST_F(ImageTransferTest, ATransferMayStartTheMomentThePreviousOneIsReported)
{
    // Twenty backups in a row over the same file, each started right after the sink hears of the
    // previous one.
    for (int i = 0; i < 20; ++i) {
        std::uint32_t key = 0;
        ASSERT_EQ(start(RCV_BACKUP, path("unit.bkp"), key), 0) << "transfer " << i;
        ASSERT_TRUE(processEventsUntil([&] { return sink.has(key); }));
        // Each of them also succeeds.
        EXPECT_FALSE(m.zil->TestFehler(RCV_INFO, key, ~key, 1));
    }
}

TEST_F(ImageTransferTest, OneTransferAtATime)
{
    // The unit never answers, so the first transfer is still running when the second is asked for.
    m.responder = [](const sim::Frame &, std::vector<sim::SubRequest> &) { return std::nullopt; };
    std::uint32_t first = 0, second = 0;
    ASSERT_EQ(start(RCV_BACKUP, path("a.bkp"), first), 0);
    // -9 is the refusal; no job number is given out for it.
    EXPECT_EQ(start(RCV_BACKUP, path("b.bkp"), second), -9);
    EXPECT_EQ(second, 0u);
    // The first ends with its error, and a new one may start as soon as its caller hears so.
    ASSERT_TRUE(processEventsUntil([&] { return sink.has(first); }));
    // The sink has just heard of the first, and a new transfer is accepted at once.
    EXPECT_EQ(start(RCV_BACKUP, path("b.bkp"), second), 0);
    // The first job's error can still be read after the next transfer was started.
    EXPECT_TRUE(m.zil->TestFehler(RCV_INFO, first, ~first, 1));
    EXPECT_EQ(m.zil->GetError().m_nE1, hul::e1::Framing); // the block job failed
}

} // namespace
