// Where the Vut sequences hand their results back: values, pages, error histories and the
// status words of the curve status reads and of the periodic data.
#include "device/vut/automat_vut.h"

#include "device/sequence.h"
#include "foundation/window_messages.h"
#include "link/seq_log.h"
#include "platform/message_window.h"

#include <algorithm>
#include <utility>

namespace {

using S = CAutomatStatus;
// Text number given to OnError when a kind delivers too few words or the stored fuel pair is
// broken.
constexpr int TextInverse = 268;

// The load the caller hears with the last point of a curve.
constexpr platform::LParam LastPoint = 0xFFFF;

} // namespace

// Hands one parameter value back to the caller and destroys the sequence window if there is one.
// Online the value must carry the index in its first byte and agree with its complement. The
// results are 0 ok, -1 empty, -2 wrong index and -3 broken pair. Example: value "\x02AB" with nIx
// 2 delivers "AB".
int CAutomatVut::OnValueReady(CSequence *seq, MessageId msg, std::uint32_t, const CStringB &value,
                              const CStringB &valueInv, Window caller, int nParNr, int nIx)
{
    if (!m_bModeOnline) {
        // Offline the loaded unload file answers; a missing item is an empty value.
        auto record = std::make_unique<CParamData>();
        record->nParNr = nParNr;
        record->nParIdx = nIx;
        record->sValue = UnloadItem(ParameterTag(nParNr, nIx));
        record->MakeInverse();
        // Posted with lParam 4 and the record as owned payload, the same form as the accepted
        // online value.
        platform::postMessage(caller, msg, 0, 4, platform::Payload::owned(std::move(record)));
        if (seq)
            seq->DestroyWindow();
        return 0;
    }

    int result = 0;
    // An empty value, as CCalcSeq::Deliver passes, ends here with -1 and posts (0, nIx), so the
    // index itself is the answer.
    if (value.isEmpty())
        result = -1;
    else if (static_cast<std::uint8_t>(value[0]) != nIx)
        result = -2;
    else if (!IsInverse(value, valueInv))
        result = -3;
    if (result != 0) {
        LogLine("OnValueReady", __LINE__,
                hul::Format("Value of %d[%d] refused (%d): the caller gets no value.", nParNr, nIx, result));
        // The refused value reaches the caller as (0, nIx) with no payload.
        platform::postMessage(caller, msg, 0, nIx);
    } else {
        auto record = std::make_unique<CParamData>();
        record->nParNr = nParNr;
        record->nParIdx = nIx;
        // mid(1) drops the index byte from both the value and its complement.
        record->sValue = value.mid(1);
        record->sValueInv = valueInv.mid(1);
        record->nParNrInv = ~nParNr;
        record->nParIdxInv = ~nIx;
        platform::postMessage(caller, msg, 0, 4, platform::Payload::owned(std::move(record)));
    }
    if (seq)
        seq->DestroyWindow();
    return result;
}

// Forwards the pair unchanged; keep leaves the sequence window alive so it can be reused.
int CAutomatVut::OnSeqDone1(CSequence *seq, Window caller, MessageId msg, platform::WParam wParam,
                            platform::LParam lParam, bool keep)
{
    platform::postMessage(caller, msg, wParam, lParam);
    if (!keep && seq)
        seq->DestroyWindow();
    return 0;
}

int CAutomatVut::OnPageDone(CSequence *seq, Window caller, MessageId msg, CStringB page)
{
    platform::postMessage(caller, msg, 0, 0, platform::Payload::owned(std::make_unique<CStringB>(std::move(page))));
    if (seq)
        seq->DestroyWindow();
    return 0;
}

int CAutomatVut::OnErrorHistoryDone(CSequence *seq, Window caller, MessageId msg,
                                    std::unique_ptr<tErrorHistory> history)
{
    platform::postMessage(caller, msg, 0, 4, platform::Payload::owned(std::move(history)));
    if (seq)
        seq->DestroyWindow();
    return 0;
}

// Map entries are (word position, status index) pairs. Each of the first `required` entries must
// have its word, or the call logs and returns false. Words stored before that point stay stored.
// Later entries that are missing are skipped. Example: 13 entries, required 7, and 9 words store
// positions 0 to 8 and return true. Six words return false at entry 6.
bool CAutomatVut::StoreWords(const char *kind, const std::vector<std::pair<int, int>> &map, std::size_t required,
                             const std::vector<std::uint16_t> &values, const std::vector<std::uint16_t> &valuesInv)
{
    const std::size_t count = std::min(values.size(), valuesInv.size());
    for (std::size_t i = 0; i < map.size(); ++i) {
        // The position checked is the entry's own position in the words, while the required count
        // is checked by entry order.
        const auto [position, index] = map[i];
        if (static_cast<std::size_t>(position) >= count) {
            if (i < required) {
                LogLine("GetParamsFromArray", __LINE__,
                        hul::Format("%s status: %zu words, at least %zu needed.", kind, count, required));
                return false;
            }
            continue;
        }
        // A failed read carries the no-value marker, which is no fuel: the known one stays.
        if (index == S::CurrentFuel && values[static_cast<std::size_t>(position)] == S::NoValue)
            continue;
        // A broken pair is refused and reported by the store; the other words still count.
        m_pStatus->SetValue(index, values[static_cast<std::size_t>(position)],
                            valuesInv[static_cast<std::size_t>(position)]);
    }
    return true;
}

// Stores the status words of one kind of read. On success it posts to the caller; on a shortfall
// it reports through OnError. `end` destroys the sequence unless keep is set, so every return goes
// through it.
int CAutomatVut::GetParamsFromArray(CSequence *seq, Window caller, MessageId msg, std::uint8_t kind,
                                    const std::vector<std::uint16_t> &values,
                                    const std::vector<std::uint16_t> &valuesInv, bool keep)
{
    const auto end = [&](int result) {
        if (!keep && seq)
            seq->DestroyWindow();
        return result;
    };
    // An empty array returns -1 without OnError and without any post.
    if (values.empty()) {
        LogLine("GetParamsFromArray", __LINE__, hul::Format("Kind %d: no status words.", kind));
        return end(-1);
    }
    const std::size_t count = std::min(values.size(), valuesInv.size());
    // A word counts only if it arrived and its pair agrees.
    const auto intact = [&](std::size_t position) {
        return position < count && IsInverse(values[position], valuesInv[position]);
    };

    bool complete = false;
    switch (kind) {
    case 0: {
        complete = StoreWords("Static",
                              {{0, S::Configuration}, {1, S::CurrentFuel}, {2, S::FuelActive}, {3, S::AirActive},
                               {4, S::VsdActive}, {5, S::NewestError}, {6, S::StaticWord21}, {7, S::StaticWord8},
                               {8, S::EnablingValue}, {9, 22}, {10, 23}, {11, 24}, {12, 25}},
                              7, values, valuesInv);
        if (!complete)
            break;
        // Word 6 is also the automat number, copied only from an intact pair.
        if (intact(6))
            m_Ident.nAutomatNumber = values[6];
        if (count >= 15 && intact(13) && intact(14)) {
            // The burner id is words 14 and 13 as high and low halves. Example: 0x0001 and 0x0002
            // give 65538.
            m_Ident.nBurnerID = static_cast<std::uint32_t>(values[14]) * 65536u + values[13];
            CStringB text;
            GetBurnerID(&text);
            m_Ident.sBurnerID = text;
        }
        if (intact(1) && values[1] != S::NoValue) {
            m_nFuel = values[1];
            m_nFuelInv = valuesInv[1];
        }
        break;
    }
    case 1:
        complete = StoreWords("Periodic",
                              {{0, S::UsingMode}, {1, S::CurveStatusWord3}, {2, S::CurveStatusWord2},
                               {3, S::CurveStatusWord6}, {4, S::LoadPosition}, {5, S::Phase}, {6, S::CurveStatusWord30}},
                              7, values, valuesInv);
        break;
    case 2:
        // Three words are enough. Once a fourth arrives, the second map needs all twelve of
        // positions 3 to 14, so 4 to 14 words make the read incomplete. Example: 3 or 15 words are
        // complete, 10 are not.
        complete = StoreWords("Focus", {{0, S::CurrentFuel}, {1, S::CurveTypeFuel0}, {2, S::CurveTypeFuel1}}, 3,
                              values, valuesInv);
        if (complete && count >= 4)
            complete = StoreWords("Focus",
                                  {{3, S::CurveStatusFuel0}, {4, S::CurveStatusFuel1}, {5, S::UsingMode},
                                   {6, S::FuelActive}, {7, S::AirActive}, {8, S::VsdActive}, {9, 26}, {10, 27},
                                   {11, 28}, {12, 29}, {13, S::FocusWord17}, {14, S::LoadPosition}},
                                  12, values, valuesInv);
        break;
    case 3: {
        // The current fuel picks which fuel's curve status and type receive the two words.
        const bool fuel1 = m_pStatus->GetValue(S::CurrentFuel) != 0;
        complete = StoreWords("Using mode",
                              {{0, fuel1 ? S::CurveStatusFuel1 : S::CurveStatusFuel0},
                               {1, fuel1 ? S::CurveTypeFuel1 : S::CurveTypeFuel0}},
                              2, values, valuesInv);
        break;
    }
    case 4:
        complete = StoreWords("Periodic data",
                              {{0, S::CurrentFuel}, {1, S::Phase}, {2, S::NewestError}, {3, S::PeriodicStatus}}, 4,
                              values, valuesInv);
        // A fuel change is checked against m_nFuel, not against the status word StoreWords has
        // just written. A broken stored pair is reported, but the check goes on.
        if (complete && values[0] != S::NoValue && values[0] != m_nFuel) {
            if (!IsInverse(m_nFuel, m_nFuelInv))
                OnError("CAutomatVut::GetParamsFromArray", __LINE__, nullptr, TextInverse, 0, 0, 0, 0, 0, 0);
            if (intact(0)) {
                m_nFuel = values[0];
                m_nFuelInv = valuesInv[0];
                if (m_bModeOnline)
                    SendToFrame(WM_ACTFUELCHNG, 0, 0, 0);
            }
        }
        break;
    default:
        LogLine("GetParamsFromArray", __LINE__, hul::Format("Unknown kind %d.", kind));
        return end(-1);
    }
    if (!complete) {
        // Too few words for the kind: what came is kept, the caller hears nothing but the error.
        OnError("CAutomatVut::GetParamsFromArray", __LINE__, nullptr, TextInverse, 0, 0, 0, 0, 0, 0);
        return end(-2);
    }
    if (kind == 4)
        platform::postMessage(caller, msg, values[1], static_cast<platform::LParam>(values[2]) + 100 * values[3]);
    else
        platform::postMessage(caller, msg, 0, 0);
    return end(0);
}

// Stores one read point in the list and posts its load to the caller. A negative point stores
// nothing but still posts. The parent gets the stored point lent, not handed over.
void CAutomatVut::OnGetCouplPoint(Window, Window caller, MessageId msg, int point, std::uint16_t fuel,
                                  std::uint16_t fuelInv, std::uint16_t air, std::uint16_t airInv, std::uint16_t vsd,
                                  std::uint16_t vsdInv, bool readOnly, bool noDrive)
{
    const int count = GetCouplCntPoints();
    // A point the list does not hold, also the one just past its end, is answered as the end of
    // the curve.
    if (count == 0 || point >= count) {
        platform::postMessage(caller, msg, 0, LastPoint);
        return;
    }
    if (point >= 0) {
        tCouplingPoint &p = *m_CouplPoints[static_cast<std::size_t>(point)];
        p.Fuel = fuel;
        p.FuelInv = fuelInv;
        p.Air = air;
        p.AirInv = airInv;
        p.VSD = vsd;
        p.VSDInv = vsdInv;
        // When both flags come set, the point keeps the flags it had.
        if (!(readOnly && noDrive)) {
            p.ReadOnly = readOnly ? 1 : 0;
            p.NoDrive = noDrive ? 1 : 0;
        }
        if (platform::isWindow(m_pParent))
            platform::sendMessage(m_pParent, WM_LOGCOUPLPOINT, 0, 0, platform::Payload::borrowed(&std::as_const(p)));
    }
    const int last = m_pStatus->m_nLastPoint;
    platform::postMessage(caller, msg, static_cast<platform::WParam>(GetLoadFromPoint(static_cast<float>(point))),
                          point < last ? 0 : LastPoint);
}

void CAutomatVut::OnDriveToPoint(Window window, MessageId msg, std::uint16_t value, bool done)
{
    // Disconnected, the drive sequence pointer is reset and the caller hears nothing.
    if (!IsDeviceConnected()) {
        InitDriveSeqPtr();
        return;
    }
    platform::postMessage(window, msg, value, done ? 1 : 0);
}
