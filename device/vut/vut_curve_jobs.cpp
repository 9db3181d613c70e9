// The curve jobs a Vut unit carries out: the calculation of a point and the drive to a point.
#include "device/vut/automat_vut.h"

#include "device/vut/calc_seq.h"
#include "device/vut/drive_seq.h"

int CAutomatVut::Calculate(Window window, MessageId msg, int point, int pointInv, bool plus, bool plusInv,
                           std::uint16_t state, std::uint16_t stateInv)
{
    if (IsCloseRequest() || !IsDeviceConnected())
        return -1;
    return (new CCalcSeq(this))->Start(window, msg, point, pointInv, plus, plusInv, state, stateInv);
}

int CAutomatVut::DriveToPoint(Window window, MessageId msg, int point, int pointInv, std::int32_t progressMsg)
{
    if (!m_bModeOnline || IsCloseRequest() || !IsDeviceConnected())
        return -1;
    if (!m_pDriveSeq)
        m_pDriveSeq = new CDriveSeq(this);
    return static_cast<CDriveSeq *>(m_pDriveSeq)
                   ->Start(window, msg, point, pointInv, static_cast<MessageId>(progressMsg), IsCouplCurvStatStep())
            == 0
        ? 0
        : -1;
}
