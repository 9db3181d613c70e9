/*
 * Constructs the Vut login, passing the device and 9 to CLoginSeq.
 */
#include "device/vut/login_seq_vut.h"

#include "device/vut/automat_vut.h"

CLoginSeqVut::CLoginSeqVut(CAutomatVut *automat)
    : CLoginSeq(automat, 9)
{
}
