/*
 * Reads the three columns of one curve point and hands them to the device together. Start takes
 * the columns' parameter numbers and index from tCurveColumns::Of. Offline it reads the values
 * from the unload file; online it sends one read per active column, each answered with its own
 * message from ColumnReply. m_Received marks each column done, whether read, inactive or failed;
 * DeliverWhenComplete sends the point once all are marked and ends the sequence.
 */
#include "device/vut/read_curve_point_seq.h"

#include "device/tag_file.h"
#include "device/vut/automat_vut.h"
#include "foundation/byte_strings.h"
#include "foundation/window_messages.h"
#include "link/error_handler.h"
#include "link/job_kinds.h"
#include "link/seq_log.h"

#include <algorithm>

namespace {

// Column c is answered with ColumnReply[c]; OnAnswer finds the column by this order.
constexpr platform::MessageId ColumnReply[tCurveColumns::Count] = {WM_RCURVEPOINT1, WM_RCURVEPOINT2, WM_RCURVEPOINT3};

} // namespace

CRCurvePointSeq::CRCurvePointSeq(CAutomatVut *automat)
    : CVutSequence(automat, "RCurvePointSeq", 22)
{
    // A column not read keeps Unset and complement 0.
    m_Values.fill(tCurveColumns::Unset);
    m_ValuesInv.fill(0);
}

int CRCurvePointSeq::Start(platform::WindowHandle caller, platform::MessageId msg, std::uint16_t fuel,
                           std::uint16_t fuelActive, std::uint16_t airActive, std::uint16_t vsdActive, int point,
                           int pointInv, bool readOnly, bool noDrive, bool online, CTagFile *unloadFile)
{
    const Scope scope(this);
    m_hCaller = caller;
    m_nMsg = msg;
    m_bOnline = online;
    m_pUnloadFile = unloadFile;
    m_bReadOnly = readOnly;
    m_bNoDrive = noDrive;
    // A point past the last ends without a report.
    if (point > tCurveColumns::LastPoint) {
        End();
        return -1;
    }
    if (!IsInverse(point, pointInv)) {
        Fail("Start", __LINE__, TextInverse, point, pointInv);
        return -1;
    }
    m_nPoint = point;
    m_Columns = tCurveColumns::Of(*m_pAutomat, fuel, point);
    if (!online) {
        ReadFromFile();
        return 0;
    }
    // A column counts as active only when its flag is 1; 0 or 2 skip it.
    const bool active[tCurveColumns::Count] = {fuelActive == 1, airActive == 1, vsdActive == 1};
    for (int c = 0; c < tCurveColumns::Count; ++c) {
        // Inactive columns are received from the start, so only active ones are awaited.
        m_Received[std::size_t(c)] = !active[c];
        if (!active[c])
            continue;
        const int number = m_Columns.numbers[std::size_t(c)];
        const int result = m_pErrorHandler ? m_pErrorHandler->ReqData(RCV_PARA, &m_nAuftrag, number, m_Columns.index,
                                                                      handle(), ColumnReply[c], 0, 0, 1, 0, 240, 1)
                                           : -9;
        // A read that does not go out abandons the point and returns the handler's result.
        if (result != 0) {
            Abandon("Start", __LINE__, 65128, number, m_Columns.index);
            return result;
        }
    }
    // Without an active column there is nothing to wait for.
    DeliverWhenComplete();
    return 0;
}

void CRCurvePointSeq::ReadFromFile()
{
    for (int c = 0; c < tCurveColumns::Count; ++c) {
        CStringB text;
        // Number 120 with index 3 looks up <ParameterNumber120Index3>.
        const auto tag = hul::Format("<ParameterNumber%dIndex%d>", m_Columns.numbers[std::size_t(c)], m_Columns.index);
        // A missing tag or a value under 2 bytes leaves the column Unset, but it still counts as
        // received; the bytes are low then high.
        if (m_pUnloadFile && m_pUnloadFile->GetValue(tag, text) && text.size() >= 2) {
            const auto value = static_cast<std::uint16_t>(std::uint8_t(text[0]) | std::uint8_t(text[1]) << 8);
            m_Values[std::size_t(c)] = value;
            // The file holds no complement, so it is made from the value.
            m_ValuesInv[std::size_t(c)] = static_cast<std::uint16_t>(~value);
        }
        m_Received[std::size_t(c)] = true;
    }
    // The offline curve keeps its own read-only and no-drive marks.
    m_bReadOnly = true;
    m_bNoDrive = true;
    DeliverWhenComplete();
}

void CRCurvePointSeq::OnAnswer(platform::MessageId id, std::uint32_t key)
{
    const auto reply = std::find(std::begin(ColumnReply), std::end(ColumnReply), id);
    if (reply == std::end(ColumnReply))
        return;
    const auto c = static_cast<std::size_t>(reply - std::begin(ColumnReply));
    // A second answer for a column is ignored.
    if (m_Received[c])
        return;
    m_nAuftrag = key;
    m_Received[c] = true;
    const int number = m_Columns.numbers[c];
    // Under 3 bytes the column stays Unset and is reported, but it counts as received, so the
    // point still goes out.
    if (Fetch(RCV_PARA, key) < 3) {
        Log("OnColumnRead", __LINE__,
            hul::Format("******** ERROR: No value of %d[%d]: the column stays unset", number, m_Columns.index));
        Report("OnColumnRead", __LINE__, TextLinkError, number, m_Columns.index);
    } else {
        m_Values[c] = static_cast<std::uint16_t>(m_cData[1] | m_cData[2] << 8);
        m_ValuesInv[c] = static_cast<std::uint16_t>(m_cDataInv[1] | m_cDataInv[2] << 8);
        std::int32_t v = 0;
        std::int32_t min = 0;
        std::int32_t max = 0;
        // An out-of-range value is only logged and is delivered as read.
        if (m_pAutomat->IsOutOfRange(number, 0, Int16ToBytes(m_Values[c]), v, min, max, true))
            Log("OnColumnRead", __LINE__,
                hul::Format("******** ERROR: ReadData failed out of range: m_nParNr=%d, Value=%lu, Min=%lu, Max=%lu",
                            number, static_cast<unsigned long>(static_cast<std::uint32_t>(v)),
                            static_cast<unsigned long>(static_cast<std::uint32_t>(min)),
                            static_cast<unsigned long>(static_cast<std::uint32_t>(max))));
    }
    DeliverWhenComplete();
}

void CRCurvePointSeq::DeliverWhenComplete()
{
    if (!std::all_of(m_Received.begin(), m_Received.end(), [](bool r) { return r; }))
        return;
    // Columns go in order 0, 1, 2, each value followed by its complement.
    m_pAutomat->OnGetCouplPoint(handle(), m_hCaller, m_nMsg, m_nPoint, m_Values[0], m_ValuesInv[0], m_Values[1],
                                m_ValuesInv[1], m_Values[2], m_ValuesInv[2], m_bReadOnly, m_bNoDrive);
    End();
}
