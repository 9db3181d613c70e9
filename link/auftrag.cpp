/*
 * Builds jobs from caller records, queues them and answers queries about finished ones. The
 * records, blocks and data all come with complements. A submitter checks the record, creates the
 * job with NewJob, copies and checks any data with CopyData, and passes it to Submit. Submit
 * numbers the job under the queue lock and wakes the image thread or the worker. Results, errors
 * and deletions are looked up by job number and its complement under the same lock.
 */
#include "link/auftrag.h"

#include "link/link_log.h"

#include <algorithm>
#include <mutex>

using Guard = std::lock_guard<platform::CriticalSection>;
using hul::JobKind;

Auftrag::Auftrag()
    : Auftrag(Options())
{
}

// m_queue reads m_options.settings, which works because m_options is declared before m_queue and
// members are initialised in declaration order.
Auftrag::Auftrag(Options options)
    : Protokol(options.port)
    , m_options(std::move(options))
    , m_queue(m_options.settings.queueLimit)
    , m_baseTimeout(GetResponseTimeout())
{
    SetEvents(&m_transmitDone, &m_receiveDone);
    // Because of the &&, the image thread is not started when the worker fails to start; Open
    // checks both.
    const bool started =
        m_worker.start([this](platform::Thread &self) { WorkerLoop(self); }, platform::Thread::Priority::AboveNormal)
        && m_imageThread.start([this](platform::Thread &self) { ImageLoop(self); });
    // Without them no job would ever be carried out; Open then refuses the port.
    if (!started)
        hul::linkLog(hul::LogLevel::Error, "Auftrag", "Thread Creation Failed", true);
}

Auftrag::~Auftrag()
{
    // The port's threads set this object's events; they go before the events do.
    StopThreads();
    m_imageThread.stop();
    m_worker.stop();
    // Jobs are removed only after both threads have stopped, so neither thread is still working on
    // one of them.
    DeleteAllJobs();
}

bool Auftrag::Open(int port)
{
    if (!m_worker.isRunning() || !m_imageThread.isRunning())
        return false;
    if (IsOpen())
        Close();
    if (!Protokol::Open(port))
        return false;
    // A port that opened but could not be configured is closed again, so Open leaves it either
    // ready or closed.
    if (!Configure(19200, 8, 'N', 1)) {
        Close();
        return false;
    }
    SetEvents(&m_transmitDone, &m_receiveDone);
    return IsOpen();
}

bool Auftrag::Close()
{
    return Protokol::Close();
}

void Auftrag::SetBaseTimeout(int ms)
{
    m_baseTimeout = ms;
    // The new base takes effect at once through PerJobTimeout instead of waiting for the next
    // frame.
    SetResponseTimeout(PerJobTimeout());
}

// ---------------------------------------------------------------------------------------------
// Submitters

std::unique_ptr<AuftrObj> Auftrag::NewJob(JobKind kind, const AuftrDataStruct &rec, bool closesFrame)
{
    auto job = std::make_unique<AuftrObj>();
    job->kind = kind;
    // 1 closes the frame after this job. Ping, Password and Image pass closesFrame, so they always
    // end their frame; other jobs do so only when rec.tsammel is non-zero.
    job->combine = (closesFrame || rec.tsammel != 0) ? 1 : 0;
    job->node = rec.node;
    // The complements are copied as given, not computed, so a record that disagrees with itself
    // fails IsConsistent in Submit.
    job->nodeInv = rec.nodeInv;
    job->flags = rec.flags;
    job->flagsInv = rec.flagsInv;
    job->message = rec.msg;
    job->target = rec.wnd;
    job->secret = (rec.flags & hul::jobflag::Secret) != 0;
    job->retryMask = RetryMask;
    job->retriesLeft = m_options.settings.retries;
    return job;
}

bool Auftrag::CopyData(AuftrObj &job, const tParamBlock &block, const tParamBlock &inverse, bool carriesData)
{
    if (!ParamBlocksAgree(block, inverse))
        return false;
    job.param = block.number;
    job.paramInv = ~job.param;
    job.index = static_cast<std::uint8_t>(block.index);
    job.indexInv = static_cast<std::uint8_t>(~job.index);
    if (!carriesData) {
        // A read names how many bytes it wants; it carries none.
        job.wanted = std::max(0, block.length);
        job.length = 0;
        return true;
    }
    // A write may carry no bytes with null pointers, but any byte requires both arrays.
    if (block.length < 0 || block.length > AuftrObj::MaxData || (block.length > 0 && (!block.data || !inverse.data)))
        return false;
    for (int i = 0; i < block.length; ++i) {
        const std::uint8_t b = block.data[i];
        const std::uint8_t inv = inverse.data[i];
        // On a mismatch the job is left partly filled, and every caller then discards it.
        if (b != static_cast<std::uint8_t>(~inv))
            return false;
        job.data[static_cast<std::size_t>(i)] = b;
        job.dataInv[static_cast<std::size_t>(i)] = inv;
    }
    job.length = block.length;
    return true;
}

bool Auftrag::Submit(const AuftrDataStruct &rec, std::unique_ptr<AuftrObj> job)
{
    // The whole job is checked before the lock is taken, so a job that disagrees with itself never
    // gets a number.
    if (!job->IsConsistent())
        return false;
    Guard lock(m_queue.Lock());
    if (m_queue.IsFull())
        return false;
    // The number is taken and written through the record's key pointers while the lock is held, so
    // it is known before the worker can finish the job.
    const std::uint32_t number = m_queue.NextNumber();
    job->number = number;
    job->numberInv = ~number;
    *rec.key = number;
    *rec.keyInv = ~number;
    const bool image = job->kind == JobKind::Image;
    m_queue.Append(std::move(job));
    if (image) {
        m_imageJob = number;
        m_imageWake.set();
    } else {
        // Image jobs wake only the image thread and are remembered in m_imageJob; every other job
        // clears the worker's idle event and wakes the worker.
        m_workerIdle.reset();
        m_workerWake.set();
    }
    return true;
}

bool Auftrag::SubmitParameter(const AuftrDataStruct &rec, const tParamBlock &block, const tParamBlock &inverse)
{
    if (!rec.IsConsistent())
        return false;
    auto job = NewJob(JobKind::Parameter, rec, false);
    const bool write = !(rec.flags & hul::jobflag::Read);
    // Keys (83), lock codes (51) and level passwords (41 to 43) travel as plain parameter
    // writes; numbers come packed decimal.
    const std::uint16_t n = block.number;
    // For example, a write of 0x42 is marked secret, while a read of 0x83 is only marked secret
    // when the record carries the Secret flag.
    job->secret = job->secret || (write && (n == 0x83 || n == 0x51 || (n >= 0x41 && n <= 0x43)));
    return CopyData(*job, block, inverse, write) && Submit(rec, std::move(job));
}

bool Auftrag::SubmitNewPassword(const AuftrDataStruct &rec, const tParamBlock &block, const tParamBlock &inverse)
{
    if (!rec.IsConsistent() || block.length != 7)
        return false;
    auto job = NewJob(JobKind::Parameter, rec, false);
    if (!CopyData(*job, block, inverse, !(rec.flags & hul::jobflag::Read)))
        return false;
    // The hash covers the 7 copied bytes; when no hash is given back, the job is refused and
    // nothing is queued.
    const auto hash = hul::PasswordHash(std::span(job->data.data(), 7), m_options.settings.passwordHashStart);
    if (!hash)
        return false;
    // The plain password is wiped from both arrays and replaced by the hash, low byte first: a
    // hash of 0x1234 becomes data 0x34 then 0x12, length 2.
    job->data.fill(0);
    job->dataInv.fill(0xFF);
    job->secret = true;
    job->data[0] = static_cast<std::uint8_t>(*hash);
    job->data[1] = static_cast<std::uint8_t>(*hash >> 8);
    job->dataInv[0] = static_cast<std::uint8_t>(~job->data[0]);
    job->dataInv[1] = static_cast<std::uint8_t>(~job->data[1]);
    job->length = 2;
    return Submit(rec, std::move(job));
}

bool Auftrag::SubmitPage(const AuftrDataStruct &rec, const tParamBlock &block, const tParamBlock &inverse,
                         const tNodeBlock *node, const tNodeBlock *nodeInverse)
{
    if (!rec.IsConsistent())
        return false;
    // A node block without a matching inverse is refused; an inverse without a node block is
    // ignored and a page job is built.
    if (node && (!nodeInverse || !NodeBlocksAgree(*node, *nodeInverse)))
        return false;
    auto job = NewJob(node ? JobKind::PageNode : JobKind::Page, rec, false);
    if (!CopyData(*job, block, inverse, !(rec.flags & hul::jobflag::Read)))
        return false;
    if (node) {
        job->nodeField1 = node->field1;
        job->nodeField1Inv = static_cast<std::uint8_t>(~node->field1);
        job->nodeField2 = node->field2;
        job->nodeField2Inv = static_cast<std::uint8_t>(~node->field2);
        job->nodeOffset = node->offset;
        job->nodeOffsetInv = static_cast<std::uint16_t>(~node->offset);
    }
    return Submit(rec, std::move(job));
}

bool Auftrag::SubmitEeprom(const AuftrDataStruct &rec, const tParamBlock &block, const tParamBlock &inverse)
{
    if (!rec.IsConsistent())
        return false;
    auto job = NewJob(JobKind::Eeprom, rec, false);
    return CopyData(*job, block, inverse, !(rec.flags & hul::jobflag::Read)) && Submit(rec, std::move(job));
}

bool Auftrag::SubmitPassword(const AuftrDataStruct &rec, const tParamBlock &block, const tParamBlock &inverse)
{
    // A password can only be written, so the CopyData call below always copies data.
    if (!rec.IsConsistent() || (rec.flags & hul::jobflag::Read))
        return false;
    auto job = NewJob(JobKind::Password, rec, true);
    if (!CopyData(*job, block, inverse, !(rec.flags & hul::jobflag::Read)))
        return false;
    job->level = block.index;
    job->levelInv = ~block.index;
    job->secret = true;
    // CopyData stored block.index as the index; here it goes into level instead and the index that
    // is sent is 0.
    job->index = 0;
    job->indexInv = 0xFF;
    return Submit(rec, std::move(job));
}

bool Auftrag::SubmitPing(const AuftrDataStruct &rec)
{
    if (!rec.IsConsistent())
        return false;
    return Submit(rec, NewJob(JobKind::Ping, rec, true));
}

bool Auftrag::SubmitImage(const AuftrDataStruct &rec, const tParamBlock &block, const tParamBlock &inverse)
{
    if (!rec.IsConsistent() || !(rec.flags & (hul::jobflag::Write | hul::jobflag::Read)))
        return false;
    // One transfer at a time: a second one would wait unseen behind the first.
    if (m_imageJob.load() != 0)
        return false;
    auto job = NewJob(JobKind::Image, rec, true);
    // The name is compared up to and including its terminating zero.
    const auto *end = block.data ? std::find(block.data, block.data + std::max(0, block.length), 0) : nullptr;
    if (!end || end == block.data + block.length)
        return false;
    if (!CopyData(*job, block, inverse, true) || inverse.data[end - block.data] != 0xFF)
        return false;
    // The image bit is kept by setState, so the job stays recognisable as the image job whatever
    // its state.
    job->state |= AuftrObj::ImageBit;
    return Submit(rec, std::move(job));
}

// ---------------------------------------------------------------------------------------------
// Results

bool Auftrag::IsJobDone(std::uint32_t number, std::uint32_t numberInv)
{
    Guard lock(m_queue.Lock());
    const AuftrObj *job = m_queue.Find(number);
    // The complement is compared after the lookup, and a mismatched pair gives false.
    return job && number == ~numberInv && job->baseState() == AuftrObj::Done;
}

bool Auftrag::GetJobError(std::uint32_t number, std::uint32_t numberInv, std::uint32_t &e1)
{
    if (!IsOpen() || number != ~numberInv)
        return false;
    Guard lock(m_queue.Lock());
    const AuftrObj *job = m_queue.Find(number);
    if (!job || job->baseState() != AuftrObj::Done)
        return false;
    e1 = job->e1;
    return true;
}

bool Auftrag::GetJobData(const AuftrDataStruct &rec, tParamBlock &block, tParamBlock &inverse)
{
    if (!IsOpen() || !rec.IsConsistent() || !ParamBlocksAgree(block, inverse) || *rec.key != ~*rec.keyInv)
        return false;
    Guard lock(m_queue.Lock());
    const AuftrObj *job = m_queue.Find(*rec.key);
    // An image job's data can be read before it is Done; any other job must be finished.
    if (!job || (job->baseState() != AuftrObj::Done && !job->isImageJob()))
        return false;
    // A job no reply reached still holds what it sent (a password, a file name): that is no
    // answer of the unit, and its error words are 0.
    if (job->baseState() == AuftrObj::Done && !job->replied)
        return false;
    // For example, a job holding 4 bytes fails with a block length of 2.
    if (block.length < job->length || (job->length > 0 && (!block.data || !inverse.data)))
        return false;
    for (int i = 0; i < job->length; ++i) {
        const auto at = static_cast<std::size_t>(i);
        // A mismatch returns false after the earlier bytes have already been copied into the
        // blocks.
        if (job->data[at] != static_cast<std::uint8_t>(~job->dataInv[at]))
            return false;
        block.data[i] = job->data[at];
        inverse.data[i] = job->dataInv[at];
    }
    block.length = job->length;
    // The inverse block gets the complement: a length of 4 comes back as -5.
    inverse.length = ~job->length;
    switch (job->kind) {
    case JobKind::Parameter:
    case JobKind::Page:
    case JobKind::Eeprom:
    case JobKind::ImageBlockBackup:
    case JobKind::ImageBlockRestore:
        block.number = static_cast<std::uint16_t>(job->param);
        break;
    // Page-node, password, ping and image jobs have no parameter number and report 0xFFFF.
    default:
        block.number = 0xFFFF;
        break;
    }
    inverse.number = static_cast<std::uint16_t>(~block.number);
    return true;
}

int Auftrag::DeleteJob(std::uint32_t number, std::uint32_t numberInv)
{
    if (number != ~numberInv)
        return 0;
    Guard lock(m_queue.Lock());
    m_queue.Remove(number);
    return 1;
}

int Auftrag::DeleteAllJobs()
{
    Guard lock(m_queue.Lock());
    return m_queue.RemoveAll();
}

int Auftrag::QueuedJobs()
{
    Guard lock(m_queue.Lock());
    // The count is read under the lock, so it matches the queue at one moment.
    return m_queue.Size();
}
