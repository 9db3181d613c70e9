/*
 * Drives the restore of a Qen backup as a chain of steps in OnSeqLoop. Each queued request's
 * answer posts the loop again at the step it left: OnPing brings the unit's burner ID, OnMemory
 * the directory pointers and the heads they point to, OnDataSent the acknowledged memory writes,
 * and OnPasswordSent the password's answer. Every step checks that the step is intact, and most
 * steps also check that the trace holds the letters of the steps before them. The unit is written
 * only after step 5 has matched both identities and both lengths with the file.
 */
#include "device/qen/restore_seq_qen.h"

#include "device/qen/automat_qen_base.h"
#include "foundation/window_messages.h"
#include "link/seq_log.h"

namespace {

constexpr int BurnerIdParameter = 113;
constexpr platform::WParam CodeOtherBurner = 1;
constexpr platform::WParam CodeOtherDevice = 2;
constexpr platform::WParam CodeFailure = 7;

} // namespace

CRestoreSeqQen::CRestoreSeqQen(CAutomatQenBase *automat)
    : CKeyedWriteSeq(automat, "RestoreSeq", 41)
{
    m_nFailureNotice = CodeFailure;
    // Fourteen letters, 'a' for trace position 1 up to 'n' for position 14, which the password
    // step appends last.
    SetLetters("abcdefghijklmn");
}

// The last argument is not used, and nothing is checked here: step 0 compares block 7 with its
// inverse, and the later steps compare the unit's values with these.
int CRestoreSeqQen::Start(platform::WindowHandle caller, platform::MessageId msg, const CStringB &block7,
                          const CStringB &block7Inv, const CStringB &burnerId, const CStringB &deviceNumber,
                          const CStringB &)
{
    m_sBlock7 = block7;
    m_sBlock7Inv = block7Inv;
    m_sBurnerId = burnerId;
    m_sDeviceNumber = deviceNumber;
    Begin(caller, msg);
    return 0;
}

void CRestoreSeqQen::OnDataSent(std::uint32_t key)
{
    if (Taken(key))
        PostSeqLoop(0, m_nStep);
}

void CRestoreSeqQen::OnPasswordSent(std::uint32_t key)
{
    m_nAuftrag = key;
    PostSeqLoop(0, m_nStep);
}

void CRestoreSeqQen::OnPing(std::uint32_t key)
{
    // A burner ID that did not come is a failure, never another burner's.
    if (const auto value = TakeValue(key, BurnerIdParameter, 0, "******** ERROR: No value for the burner ID.")) {
        // Step 1 compares this value with the file's burner ID.
        m_sValue = *value;
        PostSeqLoop(0, m_nStep);
    }
}

void CRestoreSeqQen::OnAnswer(platform::MessageId id, std::uint32_t key)
{
    if (id == WM_EEPROMDATASENT)
        OnDataSent(key);
    else if (id == WM_EEPROMADDR)
        OnMemory(key);
}

void CRestoreSeqQen::OnSeqLoop(platform::LParam)
{
    CAutomatQenBase *device = Qen();
    const char *method = "OnSeqLoop";
    // The letters each step expects; the key steps check theirs byte by byte.
    static constexpr int Expected[] = {0, 1, 2, 3, 4, -1, 8, 9, -1, 13, 14};
    if (!StepIntact(method, __LINE__))
        return;
    // Steps 0, 5 and 8 skip the trace check. For example, step 6 verifies eight letters: 'a' to
    // 'e' from steps 0 to 4 and three more that the opening key stage has to leave.
    if (m_nStep >= 1 && m_nStep <= 10 && Expected[m_nStep] > 0 && !Verify(Expected[m_nStep], method, __LINE__))
        return;
    switch (m_nStep) {
    case 0:
        TakeExclusive();
        // The file's block 7 must match its inverse before the unit is touched; a changed file
        // fails here with the inverse text.
        if (!IsInverse(m_sBlock7, m_sBlock7Inv)) {
            FailWrite(method, __LINE__, TextInverse);
            return;
        }
        // Index 0 of parameter 113 is read; step 1 runs once OnPing has stored the answer.
        m_nLoopNr = BurnerIdParameter;
        m_nLoopIx = 0;
        if (RequestValue("OnReqData", WM_PING) == 0) {
            SetStep(1);
            Append(1);
        }
        return;
    case 1:
        if (m_sValue.isEmpty()) {
            Refuse(CodeOtherBurner, "the device has no burner ID.");
            return;
        }
        if (m_sValue != m_sBurnerId && m_sValue != "burnErId") {
            Refuse(CodeOtherBurner, "the backup belongs to another burner.");
            return;
        }
        // m_sValue is reused: from here on it holds the unit's number for step 2.
        device->GetAutomatNumber(&m_sValue);
        SetStep(2);
        Append(2);
        PostSeqLoop(0, 2);
        return;
    case 2:
        if (m_sDeviceNumber != m_sValue) {
            Refuse(CodeOtherDevice, "the backup comes from a device with another number.");
            return;
        }
        SetStep(3);
        Append(3);
        PostSeqLoop(0, 3);
        return;
    case 3:
        // m_Read tells OnMemory which of the four reads is answering. The step moves to 4 only
        // after the head read that the pointer leads to.
        m_Read = Read::BurnerIdPointer;
        if (ReadMemory(BurnerIdDirectory, 2) == 0)
            Append(4);
        return;
    case 4:
        m_Read = Read::Block7Pointer;
        if (ReadMemory(Block7Directory, 2) == 0)
            Append(5);
        return;
    case 5:
        // Four checks come before any write: the burner-ID length, the block-7 length, a non-empty
        // block 7, and block 7's first byte equal to its own size, since that byte is the length
        // the unit keeps. For example, a 12-byte block 7 must start with byte 12.
        if (m_nBurnerIdLength != m_sBurnerId.size() || m_nBlock7Length != m_sBlock7.size() || m_sBlock7.isEmpty()
            || static_cast<std::uint8_t>(m_sBlock7[0]) != m_sBlock7.size()) {
            Log(method, __LINE__,
                hul::Format("******** ERROR: The device keeps %d bytes of burner ID and %d of block 7, the file %d "
                            "and %d",
                            m_nBurnerIdLength, m_nBlock7Length, static_cast<int>(m_sBurnerId.size()),
                            static_cast<int>(m_sBlock7.size())));
            Refuse(CodeOtherDevice, "the values of the file do not have the device's lengths.");
            return;
        }
        KeyStage(Key::Opening, 5, 6, method);
        return;
    case 6:
        // Writing starts behind each head, so the unit's burner-ID length byte stays as it is.
        WriteMemory(m_nBurnerIdAddress, m_sBurnerId, 9);
        return;
    case 7:
        WriteMemory(m_nBlock7Address, m_sBlock7, 10);
        return;
    case 8:
        KeyStage(Key::Closing, 10, 9, method);
        return;
    case 9:
        // The password job's answer comes through OnPasswordSent, which runs step 10.
        if (SendPassword("OnPasswd", WM_PARAMUPDATE) == 0) {
            SetStep(10);
            Append(14);
        }
        return;
    case 10:
        Succeed();
        return;
    default:
        return;
    }
}

int CRestoreSeqQen::ReadMemory(std::uint16_t address, std::uint16_t length)
{
    return Queued("ReqEEPROMData", __LINE__, RequestMemory(address, length, WM_EEPROMADDR), TextReqData);
}

void CRestoreSeqQen::OnMemory(std::uint32_t key)
{
    if (!FetchHead(key, "OnEEPROMAddr"))
        return;
    // Both reads are two bytes, little-endian: bytes 0x34 and 0x12 give 0x1234.
    const auto word = static_cast<std::uint16_t>(m_cData[0] | m_cData[1] << 8);
    switch (m_Read) {
    case Read::BurnerIdPointer:
        // The burner ID starts two bytes behind its pointer, after its length.
        m_nBurnerIdAddress = static_cast<std::uint16_t>(word + 2);
        m_Read = Read::BurnerIdHead;
        // The second read fetches the two head bytes at the pointer; the length is the second of
        // them.
        ReadMemory(word, 2);
        return;
    case Read::BurnerIdHead:
        // For pointer 0x1234, the length comes from 0x1235 and the ID is written from 0x1236.
        m_nBurnerIdLength = m_cData[1];
        break;
    case Read::Block7Pointer:
        // The block-7 text starts one byte behind its pointer, with its length.
        m_nBlock7Address = static_cast<std::uint16_t>(word + 1);
        m_Read = Read::Block7Head;
        ReadMemory(word, 2);
        return;
    case Read::Block7Head:
        // This is the byte at pointer+1, which is also block 7's first byte, so step 7 writes it
        // again with the file's own length byte.
        m_nBlock7Length = m_cData[1];
        break;
    // An answer with no read pending is dropped.
    case Read::None:
        return;
    }
    // Each finished head read moves the step on by one: from 3 to 4 after the burner ID, from 4 to
    // 5 after block 7.
    m_Read = Read::None;
    SetStep(m_nStep + 1);
    PostSeqLoop(0, m_nStep);
}

void CRestoreSeqQen::WriteMemory(std::uint16_t address, const CStringB &value, int letter)
{
    // A negative count ends the exchange with the inverse text before anything is sent.
    const int n = SplitData(value, InvertBytes(value), m_cData, m_cDataInv);
    if (n < 0) {
        FailWrite("OnEEPROMData", __LINE__, TextInverse);
        return;
    }
    const int result = SendMemory(address, n);
    Log("OnEEPROMData", __LINE__, hul::Format("After EEPROMData, Size=%d, nRet=%d", n, result));
    // Only a queued write moves the step and appends its letter; OnDataSent then runs the new
    // step.
    if (Queued("OnEEPROMData", __LINE__, result, TextSendData) == 0) {
        SetStep(m_nStep + 1);
        Append(letter);
    }
}
