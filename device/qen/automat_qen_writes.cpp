// The operations of the Qen device objects that write into the unit (parameter values,
// passwords, the parameter lock) and the check of the values after a login.
#include "device/qen/automat_qen.h"
#include "device/qen/automat_qen78.h"
#include "device/qen/check_param_seq.h"
#include "device/qen/unlock_seq.h"
#include "device/qen/write_param_seq.h"
#include "device/qen/write_params_seq.h"
#include "link/seq_log.h"

namespace {

constexpr int TextInverse = 268;
constexpr int ParamWriteId = 39;
constexpr int PasswordWriteId = 45;
constexpr int PasswordLength = 8;

} // namespace

CWParamSeq *CAutomatQen78::NewWriteSeq(int controlId) { return new CWParamSeq(this, controlId); }
CUnLockSeq *CAutomatQen78::NewUnlockSeq() { return new CUnLockSeq(this); }
CWParamSeq *CAutomatQen::NewWriteSeq(int controlId) { return new CWParamSeqQen(this, controlId); }
CUnLockSeq *CAutomatQen::NewUnlockSeq() { return new CUnLockSeqQen(this); }

void CAutomatQenBase::EndSequence(CSequence *&slot)
{
    CSequence *seq = slot;
    slot = nullptr;
    if (seq)
        seq->Cancel();
}

bool CAutomatQenBase::IsFree(CSequence *slot, const char *method)
{
    if (!slot)
        return true;
    LogLine(method, __LINE__, "Refused: the exchange started before has not ended.");
    return false;
}

bool CAutomatQenBase::StartWrite(Window window, MessageId msg, const CStringB &value, const CStringB &valueInv,
                                 int nParNr, int nParNrInv, int nIx, int nIxInv, int warm, int warmInv)
{
    if (IsCloseRequest() || !IsDeviceConnected())
        return false;
    if (!PassesWarmFlag()) {
        warm = 0;
        warmInv = ~0;
    }
    return NewWriteSeq(ParamWriteId)
               ->Start(window, msg, nParNr, nParNrInv, nIx, nIxInv, value, valueInv, warm, warmInv, false, false)
        == 0;
}

CStringB CAutomatQenBase::WriteRefusal(const char *who, int nParNr, int nIx, const CParamInfo *info,
                                       const CStringB &value)
{
    if (!info || value.size() != GetTypeSize(info->cType, info->cElements))
        return hul::Format("******** ERROR: %s value of %d bytes does not fit parameter %d[%d]", who,
                           static_cast<int>(value.size()), nParNr, nIx);
    std::int32_t v = 0;
    std::int32_t min = 0;
    std::int32_t max = 0;
    if (!CheckValueRange(nParNr, nIx, value, v, min, max))
        return {};
    return hul::Format("******** ERROR: %s failed out of range: Value=%lu, Min=%lu, Max=%lu", who,
                       static_cast<unsigned long>(static_cast<std::uint32_t>(v)),
                       static_cast<unsigned long>(static_cast<std::uint32_t>(min)),
                       static_cast<unsigned long>(static_cast<std::uint32_t>(max)));
}

bool CAutomatQen78::StartListWrite(Window window, MessageId msg, const std::vector<CParamData> &values)
{
    if (values.empty() || IsCloseRequest() || !IsDeviceConnected())
        return false;
    return (new CWParamsSeq(this))->Start(window, msg, values) == 0;
}

int CAutomatQenBase::SavePassword(Window window, MessageId msg, std::uint16_t level, std::uint16_t levelInv,
                                  const CStringB &password, const CStringB &passwordInv)
{
    if (IsCloseRequest())
        return -1;
    if (!IsInverse(level, levelInv))
        return -2;
    const int parameter = level == 2 ? 41 : level == 3 ? 42 : level == 4 ? 43 : 0;
    if (parameter == 0)
        return -4;
    CParamInfo info;
    if (!GetParamInfo(parameter, &info, 0) || password.size() != info.cElements)
        return -3;
    CStringB padded = password;
    CStringB paddedInv = passwordInv;
    while (padded.size() < PasswordLength) {
        padded += '_';
        paddedInv += static_cast<char>(0xA0);
    }
    if (!IsDeviceConnected())
        return -5;
    const bool own = level == m_Login.nUsr;
    return NewWriteSeq(PasswordWriteId)
                       ->Start(window, msg, parameter, ~parameter, 0, ~0, padded, paddedInv, 0, ~0, true, own)
            == 0
        ? 0
        : -5;
}

int CAutomatQenBase::Unlock(bool unlock, bool unlockInv, int type, int typeInv, Window window, MessageId msg)
{
    if (IsCloseRequest())
        return -1;
    const CStringB source = SourceOf("Unlock");
    if (!IsInverse(type, typeInv)) {
        OnError(source.constData(), __LINE__, nullptr, TextInverse, 0, 0, 0, 0, 0, 0);
        return -2;
    }
    if (unlock == unlockInv) {
        OnError(source.constData(), __LINE__, nullptr, TextInverse, 0, 0, 0, 0, 0, 0);
        return -3;
    }
    if (!IsDeviceConnected())
        return -1;
    auto *seq = static_cast<CUnLockSeq *>(m_pUnLockSeq);
    switch (type) {
    case 10: {
        // Exclusive mode on behalf of the unlock exchange, until its end or type 33.
        if (seq) {
            HoldExclusive(seq);
            const int result = seq->NextStep(10, typeInv, false);
            if (result == 0)
                HoldExclusive(seq);
            return result;
        }
        CUnLockSeq *fresh = NewUnlockSeq();
        m_pUnLockSeq = fresh;
        HoldExclusive(fresh);
        return fresh->Start(&m_Login, window, msg, unlock, unlockInv);
    }
    case 20:
        return seq ? seq->NextStep(20, typeInv, false) : -1;
    case 30:
        return seq ? seq->NextStep(30, typeInv, true) : -1;
    case 33:
        ReleaseExclusive(m_pUnLockSeq);
        EndSequence(m_pUnLockSeq);
        return 0;
    default:
        return -1;
    }
}

int CAutomatQen78::StartParamCheck(Window window, MessageId, unsigned)
{
    if (IsCloseRequest())
        return -1;
    if (!IsDeviceConnected())
        return -7;
    EndSequence(m_pCheckSeq);
    auto *seq = new CCheckParamSeq(this);
    m_pCheckSeq = seq;
    return seq->Start(window);
}
