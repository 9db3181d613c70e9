/*
 * Writes a curve point as a step machine on CVutSequence. Step 0 checks the point and opens the
 * series with the confirmation read. Step 1 sends each column to be written, step 2 writes the
 * advanced confirmation byte, and step 3 ends exclusive mode and reads each written column back.
 * In step 4 those reads are collected. m_Write and m_Done are shared by both halves: a column
 * counts as done once its job is answered, and only when all are done does a step advance or the
 * caller get its value.
 */
#include "device/vut/write_curve_point_seq.h"

#include "device/vut/automat_vut.h"
#include "foundation/byte_strings.h"
#include "foundation/window_messages.h"
#include "link/error_handler.h"
#include "link/job_kinds.h"
#include "link/seq_log.h"

#include <algorithm>

namespace {

// Index c is column c in both arrays. OnAnswer tests ConfirmationSent, then ColumnSent, then
// ColumnRead, so an id present twice goes to the first match.
constexpr platform::MessageId ColumnSent[tCurveColumns::Count] = {WM_WCURVEPOINT1, WM_WCURVEPOINT2, WM_WCURVEPOINT3};
constexpr platform::MessageId ColumnRead[tCurveColumns::Count] = {WM_RCURVEPOINT1, WM_RCURVEPOINT2, WM_RCURVEPOINT3};
constexpr platform::MessageId ConfirmationSent = WM_WCURVEPOINT4;

// The index of id in ids, or tCurveColumns::Count when it is absent.
std::size_t ColumnOf(const platform::MessageId (&ids)[tCurveColumns::Count], platform::MessageId id)
{
    return static_cast<std::size_t>(std::find(std::begin(ids), std::end(ids), id) - std::begin(ids));
}

} // namespace

// WM_DATAREADY is also the reply of the confirmation read in OpenSeries, so OnData handles that
// read.
CWCurvePointSeq::CWCurvePointSeq(CAutomatVut *automat)
    : CVutSequence(automat, "WCurvePointSeq", 23)
{
    m_nReadReply = WM_DATAREADY;
}

// Returns -1 only for a point number out of range, after End. The values are checked in step 0, so
// a bad value fails the exchange instead of Start. The unnamed int is not used.
int CWCurvePointSeq::Start(platform::WindowHandle caller, platform::MessageId msg, const Point &point, int number,
                           int, bool ram)
{
    const Scope scope(this);
    m_hCaller = caller;
    m_nMsg = msg;
    // Points outside the curve would write what lies before and after it.
    if (number < 0 || number > tCurveColumns::LastPoint) {
        End();
        return -1;
    }
    m_Point = point;
    m_nPoint = number;
    m_bRam = ram;
    StartSteps("abc");
    return 0;
}

// A column is written only if its active flag is exactly 1 and its value is not Unset. With
// fuelActive 1 and fuelValue 0xFFFF, fuel is not written and counts as done at once. Complement
// failures abandon with TextInverse; limit failures fail inside ValueFits.
bool CWCurvePointSeq::Checked(const char *method)
{
    const Point &p = m_Point;
    if (!IsInverse(p.fuel, p.fuelInv)) {
        Abandon(method, __LINE__, TextInverse);
        return false;
    }
    m_Columns = tCurveColumns::Of(*m_pAutomat, p.fuel, m_nPoint);
    const std::uint16_t active[] = {p.fuelActive, p.airActive, p.vsdActive};
    const std::uint16_t activeInv[] = {p.fuelActiveInv, p.airActiveInv, p.vsdActiveInv};
    const std::uint16_t values[] = {p.fuelValue, p.airValue, p.vsdValue};
    const std::uint16_t valuesInv[] = {p.fuelValueInv, p.airValueInv, p.vsdValueInv};
    for (std::size_t c = 0; c < tCurveColumns::Count; ++c) {
        // The flags and values of columns that are not written are not complement-checked.
        m_Write[c] = active[c] == 1 && values[c] != tCurveColumns::Unset;
        m_Done[c] = !m_Write[c];
        if (!m_Write[c])
            continue;
        const int number = m_Columns.numbers[c];
        // Nothing goes out before every value to be written has passed its checks.
        if (!IsInverse(active[c], activeInv[c]) || !IsInverse(values[c], valuesInv[c])) {
            Abandon(method, __LINE__, TextInverse, number, m_Columns.index);
            return false;
        }
        if (!ValueFits(method, number, m_Columns.index, Int16ToBytes(values[c])))
            return false;
        m_Value[c] = values[c];
        m_ValueInv[c] = valuesInv[c];
    }
    return true;
}

void CWCurvePointSeq::OnSeqLoop(platform::WParam, platform::LParam)
{
    const char *method = "OnSeqLoop";
    if (!StepRuns(method, __LINE__))
        return;
    switch (m_nStep) {
    case 0:
        if (!Checked(method))
            return;
        OpenSeries(method, WM_DATAREADY);
        return;
    case 1:
        if (!Verify(1, method, __LINE__))
            return;
        SendColumns(method);
        return;
    case 2:
        if (!Verify(2, method, __LINE__))
            return;
        // Wraps within a byte: a read byte of 0xFE with offset 3 gives 0x01. The value is kept for
        // the caller after the read-back.
        m_cConfirmed = static_cast<std::uint8_t>(m_cConfirm + Vut()->DeviceKeys().confirmOffset);
        CloseSeries(method, ConfirmationSent, 3, 3);
        return;
    case 3:
        // Runs before Verify, so exclusive mode ends even when step 3 does not verify.
        ReleaseExclusive();
        if (!Verify(3, method, __LINE__))
            return;
        ReadBack(method);
        return;
    default:
        return;
    }
}

// Every write is queued in one step. When a SendData fails, the exchange has already failed, and
// the step stays pending.
void CWCurvePointSeq::SendColumns(const char *method)
{
    Pending();
    for (std::size_t c = 0; c < tCurveColumns::Count; ++c) {
        if (!m_Write[c])
            continue;
        Request(m_Columns.numbers[c], m_Columns.index, ColumnSent[c]);
        if (SendData(method, Int16ToBytes(m_Value[c]), Int16ToBytes(m_ValueInv[c]), 0, m_bRam) != 0)
            return;
    }
    // OnColumnSent drops replies while the step is not 2.
    SetStep(2);
    Append(2);
    // Without a column to write the confirmation follows at once.
    if (AllDone())
        PostSeqLoop(0, 0);
}

void CWCurvePointSeq::ReadBack(const char *method)
{
    Pending();
    // Written columns become pending again, and the others count as done.
    m_Done.fill(true);
    for (std::size_t c = 0; c < tCurveColumns::Count; ++c) {
        if (!m_Write[c])
            continue;
        m_Done[c] = false;
        Request(m_Columns.numbers[c], m_Columns.index, ColumnRead[c]);
        if (ReqData(method, 0, 0) != 0)
            return;
    }
    SetStep(4);
    // With no column written, column Count skips the comparison and delivers the confirmation
    // value at once.
    if (AllDone())
        OnColumnRead(tCurveColumns::Count, 0);
}

bool CWCurvePointSeq::AllDone() const
{
    return std::all_of(m_Done.begin(), m_Done.end(), [](bool d) { return d; });
}

void CWCurvePointSeq::OnAnswer(platform::MessageId id, std::uint32_t key)
{
    if (id == ConfirmationSent) {
        OnDataSent(key);
        return;
    }
    if (const std::size_t c = ColumnOf(ColumnSent, id); c < tCurveColumns::Count)
        OnColumnSent(c, key);
    else if (const std::size_t r = ColumnOf(ColumnRead, id); r < tCurveColumns::Count)
        OnColumnRead(r, key);
}

void CWCurvePointSeq::OnColumnSent(std::size_t column, std::uint32_t key)
{
    // A reply outside step 2 or a second reply for the same column is dropped.
    if (m_nStep != 2 || m_Done[column])
        return;
    m_nAuftrag = key;
    if (JobFailed(key)) {
        Log("OnColumnSent", __LINE__,
            hul::Format("******** ERROR: The device did not take the write to %d[%d]", m_Columns.numbers[column],
                        m_Columns.index));
        Abandon("OnColumnSent", __LINE__, TextSendData, m_Columns.numbers[column], m_Columns.index);
        return;
    }
    m_Done[column] = true;
    // The last answered write posts the run that writes the confirmation.
    if (AllDone())
        PostSeqLoop(0, 0);
}

void CWCurvePointSeq::OnColumnRead(std::size_t column, std::uint32_t key)
{
    if (m_nStep != 4)
        return;
    if (column < tCurveColumns::Count) {
        if (m_Done[column])
            return;
        m_nAuftrag = key;
        m_Done[column] = true;
        const int number = m_Columns.numbers[column];
        const int n = Fetch(RCV_PARA, key);
        // The read value is little-endian from data bytes 1 and 2: 0x34, 0x12 gives 0x1234. Fewer
        // than 3 bytes fails with TextLinkError, and a different value fails with TextSendData.
        if (n < 3 || (m_cData[1] | m_cData[2] << 8) != m_Value[column]) {
            Log("OnColumnRead", __LINE__,
                hul::Format("******** ERROR: %d[%d] does not hold the value written", number, m_Columns.index));
            Abandon("OnColumnRead", __LINE__, n < 3 ? TextLinkError : TextSendData, number, m_Columns.index);
            return;
        }
    }
    if (!AllDone())
        return;
    // The unit holds the point: the caller gets the confirmation parameter's new value.
    const char value[] = {0x00, static_cast<char>(m_cConfirmed)};
    const CStringB data(value, 2);
    // The value goes out with its inverse for the confirmation parameter at index 0, with key 0.
    Vut()->OnValueReady(this, m_nMsg, 0, data, InvertBytes(data), m_hCaller, Ref(CAutomatVut::RefConfirmation), 0);
}

// The caller gets a null sequence and empty data. Nothing is sent once the device has gone.
void CWCurvePointSeq::OnFailure(int, int, int)
{
    if (CAutomatVut *device = Vut())
        device->OnValueReady(nullptr, m_nMsg, 0, {}, {}, m_hCaller, Ref(CAutomatVut::RefConfirmation), 0);
}
