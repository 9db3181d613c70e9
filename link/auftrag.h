#pragma once

#include "link/job_queue.h"
#include "link/job_records.h"
#include "link/link_settings.h"
#include "link/protokol.h"

#include "platform/sync.h"
#include "platform/thread.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <vector>

// The job layer of the link: the queue of jobs, the worker that packs them into frames,
// sends them, hands every reply sub-telegram to its job, retries and posts each job's
// completion (message, job number) to the job's window, and the image thread that moves the
// 5000-byte device image between a file and the device block by block.
//
// Every job that is accepted ends with its completion posted, with E1 = 0 or its error bits;
// only DeleteAllJobs (the link closing) removes jobs without one.
class Auftrag : public Protokol {
public:
    static constexpr int ImageSize = 5000;
    static constexpr int ImageFileSize = ImageSize + 2;
    // Bytes of one image block: offset (2), length (1), data.
    static constexpr int BlockBuffer = 244;
    static constexpr int MaxBlockData = BlockBuffer - 3;
    static constexpr std::uint32_t RetryMask = 0xFB3FFFFB;

    struct Options {
        SIO::Options port;
        hul::LinkSettings settings;
    };

    Auftrag();
    explicit Auftrag(Options options);
    ~Auftrag() override;

    // Closes the port if it is open, opens it, sets 19200 baud 8N1 and hands the events to the
    // port threads.
    bool Open(int port) override;
    bool Close() override;

    // Submitters: false when the queue is full, a record or block disagrees with its
    // complement, or the data does not fit; else the job is queued and its number written
    // through the record's key pointers.
    bool SubmitParameter(const AuftrDataStruct &rec, const tParamBlock &block, const tParamBlock &inverse);
    bool SubmitNewPassword(const AuftrDataStruct &rec, const tParamBlock &block, const tParamBlock &inverse);
    // With node blocks a page-node job (read, write or open), without them a page job.
    bool SubmitPage(const AuftrDataStruct &rec, const tParamBlock &block, const tParamBlock &inverse,
                    const tNodeBlock *node = nullptr, const tNodeBlock *nodeInverse = nullptr);
    bool SubmitEeprom(const AuftrDataStruct &rec, const tParamBlock &block, const tParamBlock &inverse);
    // The level word travels in the blocks' index.
    bool SubmitPassword(const AuftrDataStruct &rec, const tParamBlock &block, const tParamBlock &inverse);
    bool SubmitPing(const AuftrDataStruct &rec);
    // The data is the image file's name with its terminating zero. Refused while a transfer runs.
    bool SubmitImage(const AuftrDataStruct &rec, const tParamBlock &block, const tParamBlock &inverse);

    bool IsJobDone(std::uint32_t number, std::uint32_t numberInv);
    bool GetJobError(std::uint32_t number, std::uint32_t numberInv, std::uint32_t &e1);
    // Copies the reply of a finished job into the block's data (complements into the inverse
    // block's); the blocks' length must hold it and comes back as the bytes delivered.
    bool GetJobData(const AuftrDataStruct &rec, tParamBlock &block, tParamBlock &inverse);
    // 0 when the complements differ, else 1 (also when no job had the number).
    int DeleteJob(std::uint32_t number, std::uint32_t numberInv);
    int DeleteAllJobs();

    // The response time-out per job: a frame of n jobs waits n times as long for its reply.
    // While an image moves, the image's own time-out takes its place.
    void SetBaseTimeout(int ms);

    int QueuedJobs();
    const hul::LinkSettings &Settings() const { return m_options.settings; }
    JobQueue &Queue() { return m_queue; }

private:
    bool Submit(const AuftrDataStruct &rec, std::unique_ptr<AuftrObj> job);
    std::unique_ptr<AuftrObj> NewJob(hul::JobKind kind, const AuftrDataStruct &rec, bool closesFrame);
    // A read names how many bytes it wants and carries none; everything else carries its data.
    static bool CopyData(AuftrObj &job, const tParamBlock &block, const tParamBlock &inverse, bool carriesData);

    // Worker (auftrag_worker.cpp).
    void WorkerLoop(platform::Thread &self);
    bool PackFrame(platform::Thread &self, std::vector<std::uint32_t> &frame);
    int SendFrameWhenFree(platform::Thread &self);
    int RunExchange(platform::Thread &self);
    // The reply's first tag belongs to no job of the frame: it answers an earlier frame.
    bool AnswersAnEarlierFrame(const std::vector<std::uint32_t> &frame);
    void DistributeReply(std::vector<std::uint32_t> &frame);
    void FailFrame(const std::vector<std::uint32_t> &frame, std::uint32_t e1);
    void FinishFrame(const std::vector<std::uint32_t> &frame, int minimumTimeout);
    int PerJobTimeout() const;
    void PostJob(AuftrObj &job);
    void TraceJob(const AuftrObj &job, const hul::TelegramJob &telegram);
    void TraceFrame();

    // Image transfer (image_transfer.cpp).
    void ImageLoop(platform::Thread &self);
    int RunImageTransfer(platform::Thread &self, std::uint32_t imageJob);
    bool SubmitImageBlock(std::uint32_t imageJob, std::uint16_t offset, const std::uint8_t *bytes, int length,
                          std::uint8_t status, std::uint32_t &blockJob);

    Options m_options;
    JobQueue m_queue;

    platform::Event m_transmitDone{platform::Event::Reset::Manual};
    platform::Event m_receiveDone{platform::Event::Reset::Manual};
    platform::Event m_workerIdle{platform::Event::Reset::Manual};
    platform::Event m_workerWake{platform::Event::Reset::Manual};
    platform::Event m_imageWake{platform::Event::Reset::Auto};
    platform::Event m_imageBlockDone{platform::Event::Reset::Auto};

    std::atomic<int> m_baseTimeout;
    std::atomic<bool> m_imageRunning{false};

    // Worker state, its own thread only.
    hul::RequestFrame m_traceFrame;
    std::deque<std::uint32_t> m_retryNow;

    // The image job waiting for or in the image thread (0 when none).
    std::atomic<std::uint32_t> m_imageJob{0};

    platform::Thread m_worker{"Auftrag worker"};
    platform::Thread m_imageThread{"Auftrag image"};
};
