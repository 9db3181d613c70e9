// The image thread: backup and restore of the 5000-byte device image, block by block, with
// the device leading: it names the offset and the length of every block.
#include "link/auftrag.h"

#include "link/error_bits.h"
#include "link/link_log.h"

#include "platform/file_replace.h"

#include <QFile>

#include <algorithm>
#include <array>
#include <bitset>
#include <mutex>
#include <string>

using Guard = std::lock_guard<platform::CriticalSection>;

namespace {

// Outcomes of a transfer and the error word each one gives the image job.
enum Result {
    Running = 0,
    BlockTimedOut = 1,
    BlockLost = 2,
    BlockFailed = 3,
    BlockUnreadable = 4,
    BlockCorrupted = 5,
    Incomplete = 6, // the unit ended a backup before every byte of the image had come
    OutOfRange = 7,
    BadFile = 8,
    NotQueued = 9,
    Finished = 99,
};

// Maps a transfer outcome to the E1 word the image job is posted with. Finished gives 0, while
// Running and unknown values fall to the state word.
std::uint32_t errorWord(int result)
{
    switch (result) {
    case BlockTimedOut: return hul::e1::NoAnswer;
    case BlockLost: return hul::e1::ReplyError;
    case BlockFailed: return hul::e1::Framing;
    case BlockUnreadable: return hul::e1::NoData;
    case BlockCorrupted:
    case NotQueued: return hul::e1::StateOutOfRange;
    case Incomplete:
    case BadFile: return hul::e1::Checksum;
    case OutOfRange: return 0x20000;
    case Finished: return 0;
    default: return hul::e1::StateOutOfRange;
    }
}

using ImageBuffer = std::array<std::uint8_t, Auftrag::ImageFileSize>;

// The checksum covers every byte after the first two, which hold it low byte first.
std::uint16_t imageChecksum(const ImageBuffer &buffer)
{
    return hul::FrameChecksum(std::span(buffer).subspan(2));
}

void storeChecksum(ImageBuffer &buffer)
{
    const std::uint16_t sum = imageChecksum(buffer);
    buffer[0] = static_cast<std::uint8_t>(sum);
    buffer[1] = static_cast<std::uint8_t>(sum >> 8);
}

// A file is accepted only if its first ImageFileSize bytes can be read and the stored checksum
// matches the rest; bytes past that size are not read.
bool readImage(const QString &path, ImageBuffer &buffer)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray bytes = file.read(Auftrag::ImageFileSize);
    if (bytes.size() != Auftrag::ImageFileSize)
        return false;
    std::copy(bytes.begin(), bytes.end(), buffer.begin());
    return (buffer[0] | (buffer[1] << 8)) == imageChecksum(buffer);
}

// Whole or not at all: a backup that fails to write leaves an older file as it was.
bool writeImage(const QString &path, ImageBuffer &buffer)
{
    storeChecksum(buffer);
    QString error;
    if (platform::replaceFile(path, QByteArrayView(buffer.data(), buffer.size()), &error))
        return true;
    hul::linkLog(hul::LogLevel::Error, "Auftrag::ImageThread",
                 "The backup file " + path.toStdString() + " could not be written: " + error.toStdString());
    return false;
}

} // namespace

// Runs until the stop event fires. Each wake starts the transfer of the job in m_imageJob, and its
// outcome is written into that job's E1 before the job is posted. A wake with no job set waits
// again.
void Auftrag::ImageLoop(platform::Thread &self)
{
    platform::Event *wake[] = {&self.stopEvent(), &m_imageWake};
    while (platform::waitAny(wake) == 1) {
        const std::uint32_t job = m_imageJob.load();
        if (job == 0)
            continue;
        m_imageRunning = true;
        const int result = RunImageTransfer(self, job);
        Guard lock(m_queue.Lock());
        // Free for the next transfer before the caller hears that this one has ended.
        m_imageRunning = false;
        m_imageJob = 0;
        if (AuftrObj *image = m_queue.Find(job)) {
            image->e1 = errorWord(result);
            PostJob(*image);
        }
    }
}

// Each round submits one block job carrying the previous answer, then waits for the device's
// reply, which names the next offset and length. The first block carries offset 0xFFFF, no data
// and status 0.
int Auftrag::RunImageTransfer(platform::Thread &self, std::uint32_t imageJob)
{
    bool restore = false;
    QString path;
    {
        Guard lock(m_queue.Lock());
        AuftrObj *job = m_queue.Find(imageJob);
        if (!job)
            return NotQueued;
        job->setState(AuftrObj::Sending);
        restore = (job->flags & hul::jobflag::Write) != 0;
        // The path is read from the job data up to its first zero byte.
        path = QString::fromLocal8Bit(reinterpret_cast<const char *>(job->data.data()));
        // The name is no reply: nothing of it may be taken for the device's error words.
        job->data.fill(0);
        job->dataInv.fill(0xFF);
        job->length = 0;
    }

    ImageBuffer buffer{};
    // A restore fails before any block is sent if the file is unreadable, short, or its checksum
    // does not match.
    if (restore && !readImage(path, buffer))
        return BadFile;
    // A backup is whole or nothing: a byte the unit never sent would go back as 0 at a restore.
    std::bitset<ImageSize> received;

    std::uint16_t offset = 0xFFFF;
    const std::uint8_t *bytes = nullptr;
    int count = 0;
    std::uint8_t status = 0;
    std::array<std::uint8_t, BlockBuffer> reply{};
    std::array<std::uint8_t, BlockBuffer> replyInv{};
    int result = Running;
    while (result == Running) {
        std::uint32_t block = 0;
        m_imageBlockDone.reset();
        if (!SubmitImageBlock(imageJob, offset, bytes, count, status, block))
            return NotQueued;
        platform::Event *events[] = {&self.stopEvent(), &m_imageBlockDone};
        // A wait that ends on the stop event also counts as a timed-out block.
        if (platform::waitAny(events, std::chrono::milliseconds(m_options.settings.imageBlockWait)) != 1)
            result = BlockTimedOut;

        int length = 0;
        if (result == Running) {
            Guard lock(m_queue.Lock());
            const AuftrObj *job = m_queue.Find(block);
            if (!job || job->baseState() != AuftrObj::Done) {
                result = BlockLost;
            } else if (job->e1 != 0) {
                result = BlockFailed;
            } else {
                length = std::min(job->length, BlockBuffer);
                std::copy_n(job->data.begin(), length, reply.begin());
                std::copy_n(job->dataInv.begin(), length, replyInv.begin());
            }
        }
        // The block job is deleted whether it succeeded or not, before its outcome is acted on.
        DeleteJob(block, ~block);
        if (result != Running)
            break;
        if (length < 3) {
            result = BlockUnreadable;
            break;
        }

        // A reply starts with the offset, low byte first, and then the byte count. Example: 0x10
        // 0x02 0x20 asks for 32 bytes at 528, which lie at 530 to 561 in the buffer, behind the
        // checksum.
        const int at = reply[0] | (reply[1] << 8);
        const int wanted = reply[2];
        if (!restore) {
            // A count of 0 ends a backup, and it finishes only if each of the ImageSize bytes has
            // been received at least once.
            if (wanted == 0) {
                result = received.all() ? Finished : Incomplete;
            } else if (at + wanted > ImageSize) {
                // The device hears that the block lies beyond the image, then the transfer ends.
                result = OutOfRange;
                std::uint32_t beyond = 0;
                m_imageBlockDone.reset();
                // The notice carries status 2 at the offending offset; its answer is awaited but
                // not examined.
                if (SubmitImageBlock(imageJob, static_cast<std::uint16_t>(at), nullptr, 0, 2, beyond)) {
                    platform::Event *events[] = {&self.stopEvent(), &m_imageBlockDone};
                    platform::waitAny(events, std::chrono::milliseconds(m_options.settings.imageBlockWait));
                    DeleteJob(beyond, ~beyond);
                }
            } else if (length < 3 + wanted) {
                result = BlockUnreadable;
            } else {
                for (int i = 0; i < wanted; ++i) {
                    const std::uint8_t b = reply[static_cast<std::size_t>(3 + i)];
                    // Each byte must equal the complement of its inverse copy. Bytes before a
                    // mismatch are already stored, but the transfer then ends as corrupted.
                    if (b != static_cast<std::uint8_t>(~replyInv[static_cast<std::size_t>(3 + i)])) {
                        result = BlockCorrupted;
                        break;
                    }
                    buffer[static_cast<std::size_t>(2 + at + i)] = b;
                    received.set(static_cast<std::size_t>(at + i));
                }
                // The next block echoes the offset just received, with status 0.
                offset = static_cast<std::uint16_t>(at);
                status = 0;
            }
        } else {
            // In a restore a count of 0 ends the transfer. A request beyond the image, or larger
            // than MaxBlockData, ends it without a notice to the device.
            if (wanted < 1) {
                result = Finished;
            } else if (at + wanted > ImageSize || wanted > MaxBlockData) {
                // The device asks for bytes the image or a block does not have.
                result = OutOfRange;
            } else {
                // The next block carries the asked bytes straight out of the buffer, which
                // outlives the loop.
                offset = static_cast<std::uint16_t>(at);
                bytes = buffer.data() + 2 + at;
                count = wanted;
            }
        }
    }

    // A finished backup whose file cannot be written is reported as BlockCorrupted.
    if (result == Finished && !restore && !writeImage(path, buffer))
        return BlockCorrupted;
    if (result != Finished)
        hul::linkLog(hul::LogLevel::Error, "Auftrag::ImageThread",
                     std::string(restore ? "Restore" : "Backup") + " ended with result " + std::to_string(result)
                         + ".");
    return result;
}

// Builds a block job from the image job's node, flags and retry settings under the queue lock,
// with the offset and its complement as parameter. A restore block carries the bytes and their
// complements, a backup block one status byte. The job is submitted after the lock is released,
// and blockJob takes the key written through rec.key. Answers false when the image job is gone or
// Submit refuses.
bool Auftrag::SubmitImageBlock(std::uint32_t imageJob, std::uint16_t offset, const std::uint8_t *bytes, int length,
                               std::uint8_t status, std::uint32_t &blockJob)
{
    AuftrDataStruct rec;
    std::uint32_t key = 0;
    std::uint32_t keyInv = 0;
    std::unique_ptr<AuftrObj> job;
    {
        Guard lock(m_queue.Lock());
        const AuftrObj *image = m_queue.Find(imageJob);
        if (!image)
            return false;
        const bool restore = (image->flags & hul::jobflag::Write) != 0;
        rec.Set(image->node, image->flags, 1);
        rec.key = &key;
        rec.keyInv = &keyInv;
        job = NewJob(restore ? hul::JobKind::ImageBlockRestore : hul::JobKind::ImageBlockBackup, rec, true);
        job->retryMask = image->retryMask;
        job->retriesLeft = image->retriesLeft;
        job->param = offset;
        job->paramInv = ~job->param;
        if (restore) {
            for (int i = 0; i < length; ++i) {
                job->data[static_cast<std::size_t>(i)] = bytes[i];
                job->dataInv[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(~bytes[i]);
            }
            job->length = length;
        } else {
            job->data[0] = status;
            job->dataInv[0] = static_cast<std::uint8_t>(~status);
            job->length = 1;
        }
    }
    if (!Submit(rec, std::move(job)))
        return false;
    blockJob = key;
    return true;
}
