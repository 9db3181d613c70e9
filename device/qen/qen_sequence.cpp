/*
 * Gives the Qen sequences the device as its own type, a parameter fetch that also hands the
 * received pair to the device, and an abort that fails the sequence.
 */
#include "device/qen/qen_sequence.h"

#include "device/qen/automat_qen_base.h"
#include "link/job_kinds.h"

CQenSequence::CQenSequence(CAutomatQenBase *automat, const CStringB &windowName, int controlId)
    : CSequence(automat, windowName, controlId)
{
}

CAutomatQenBase *CQenSequence::Qen() const
{
    return static_cast<CAutomatQenBase *>(m_pAutomat);
}

CQenSequence::ReadBack CQenSequence::FetchValue(std::uint32_t key, int nParNr, int nIx)
{
    ReadBack back;
    back.count = Fetch(RCV_PARA, key);
    if (!back.fetched())
        return back;
    back.value = Received(back.count);
    back.valueInv = ReceivedInv(back.count);
    // The device turns the pair into the program's order only while it still exists; otherwise the
    // bytes stay as received.
    if (CAutomatQenBase *device = Qen())
        device->TurnUnitOrder(nParNr, nIx, back.value, back.valueInv, 1);
    return back;
}

void CQenSequence::OnAbort()
{
    Fail("OnAbort", __LINE__, TextTaskLost);
}
