/*
 * Checks parameter values after a login as stages posted to its own window. Start copies the
 * descriptors out of the device's parameter map under the model lock and sets up the first one.
 * StageRead asks GetParamValue for element 0 of the current parameter when its descriptor has the
 * First bit, and skips it otherwise. The WM_PARAMVALUE answer is range-checked and posts StageNext
 * with the outcome in wParam. StageNext keeps the out-of-range descriptors and moves on, and
 * StageEnd hands the kept list to the caller before destroying the window.
 */
#include "device/qen/check_param_seq.h"

#include "device/block_data.h"
#include "device/param_data.h"
#include "device/qen/automat_qen_base.h"
#include "foundation/window_messages.h"
#include "link/seq_log.h"

#include <chrono>
#include <memory>
#include <mutex>

namespace {

// Stages travel in lParam of WM_SEQLOOP. wParam carries the out-of-range flag into StageNext.
constexpr int StageRead = 1;
constexpr int StageNext = 2;
constexpr int StageEnd = 3;
// The read level no user reaches.
constexpr std::uint8_t Unreadable = 5;

} // namespace

CCheckParamSeq::CCheckParamSeq(CAutomatQenBase *automat)
    : CQenSequence(automat, "CCheckParamSeq", 33)
{
}

int CCheckParamSeq::Start(platform::WindowHandle caller)
{
    m_hCaller = caller;
    m_nAuftrag = 0;
    m_Results.clear();
    m_Entries.clear();
    if (CAutomatQenBase *device = Qen()) {
        CBlockData &model = device->BlockData();
        // The lock is held only while the descriptors are copied.
        std::lock_guard lock(model.Lock());
        CParamMap *map = nullptr;
        model.GetParamMap(&map);
        if (map) {
            m_Entries.reserve(map->size());
            for (const auto &[number, entry] : *map)
                m_Entries.push_back(entry.info);
        }
    }
    m_nNext = 0;
    SetUpNext();
    SetStep(StageRead);
    PostSeqLoop(0, StageRead);
    return 0;
}

bool CCheckParamSeq::SetUpNext()
{
    m_bHasCurrent = m_nNext < m_Entries.size();
    if (!m_bHasCurrent) {
        // -1 for both marks that no parameter is current, as the end-stage log then shows.
        m_nParNr = -1;
        m_nIx = -1;
        return false;
    }
    m_Current = m_Entries[m_nNext++];
    m_nParNr = m_Current.nParNr;
    m_nIx = 0;
    return true;
}

platform::LResult CCheckParamSeq::OnMessage(platform::Message &message)
{
    switch (message.id) {
    case WM_SEQLOOP:
        OnSeqLoop(message.wParam, static_cast<int>(message.lParam));
        return 0;
    case WM_PARAMVALUE:
        OnParamValue(message);
        return 0;
    default:
        return 0;
    }
}

void CCheckParamSeq::OnSeqLoop(platform::WParam outOfRange, int stage)
{
    CAutomatQenBase *device = Qen();
    if (!device)
        return;
    if (device->IsExclusive()) {
        // A writing exchange runs: the check looks again later at the same place.
        DelaySeqLoop(std::chrono::milliseconds(ExclusiveWaitMs), outOfRange, stage);
        return;
    }
    // The step is set only when a stage actually runs, not while it waits.
    SetStep(stage);
    switch (stage) {
    case StageRead:
        if (!m_bHasCurrent) {
            PostSeqLoop(0, StageEnd);
            break;
        }
        // A descriptor without the First bit is skipped without a read.
        if (!(m_Current.cState & CParamInfo::StateFirst)) {
            PostSeqLoop(0, StageNext);
            break;
        }
        if (!device->GetParamValue(handle(), WM_PARAMVALUE, m_nParNr, ~m_nParNr, m_nIx, ~m_nIx)) {
            // A failed request ends the check here with no further stage posted.
            Fail("OnSeqLoop", __LINE__, TextReqData, m_nParNr, m_nIx);
            return;
        }
        break;
    case StageNext:
        if (outOfRange)
            m_Results.push_back(m_Current);
        SetUpNext();
        PostSeqLoop(0, m_bHasCurrent ? StageRead : StageEnd);
        break;
    case StageEnd: {
        // The results are copied into the owned payload, and lParam is their count; for example,
        // three descriptors out of range give lParam 3.
        auto list = std::make_unique<std::vector<CParamInfo>>(m_Results);
        const auto count = static_cast<platform::LParam>(list->size());
        platform::postMessage(m_hCaller, WM_FIRSTINIT, 0, count, platform::Payload::owned(std::move(list)));
        Log("OnSeqLoop", __LINE__, hul::Format("ParamCheck: Step%d : %d[%d] OOR:%d ", stage, m_nParNr, m_nIx,
                                               static_cast<int>(outOfRange)));
        // The caller owns its copy of the list: nothing here needs to stay.
        DestroyWindow();
        return;
    }
    default:
        return;
    }
    Log("OnSeqLoop", __LINE__,
        hul::Format("ParamCheck: Step%d : %d[%d] OOR:%d ", stage, m_nParNr, m_nIx, static_cast<int>(outOfRange)));
}

void CCheckParamSeq::OnParamValue(platform::Message &message)
{
    CAutomatQenBase *device = Qen();
    const std::unique_ptr<CParamData> value = message.payload.take<CParamData>();
    if (!device || !value)
        return;
    std::int32_t v = 0;
    std::int32_t min = 0;
    std::int32_t max = 0;
    // A true result means the value lies outside min and max.
    bool outOfRange = device->CheckValueRange(m_nParNr, m_nIx, value->sValue, v, min, max);
    // A value at the read level no user reaches is logged but never counted as out of range.
    if (outOfRange && m_Current.cPassRd == Unreadable) {
        Log("OnParamValue", __LINE__,
            hul::Format("ParamCheck: Access rights unsatisfactory for %d[%d] !", m_nParNr, m_nIx));
        outOfRange = false;
    }
    Log("OnParamValue", __LINE__,
        hul::Format("ParamCheck: %s:, %d[%d], Value=%ld, Min=%ld, Max=%ld", outOfRange ? "Out of range" : "OK",
                    m_nParNr, m_nIx, static_cast<long>(v), static_cast<long>(min), static_cast<long>(max)));
    PostSeqLoop(outOfRange ? 1 : 0, StageNext);
}
