/*
 * Puts the job broker m_Auftrag behind the program's link interface. The request methods turn a
 * job type and its parameters into parameter, node or image blocks with their complements, submit
 * them and hand back the job key. GetData and CheckSendQuit later check a done job, read its error
 * words through TestFehler and delete it. Serialised parameter reads (RCV_PARA with bKey set) run
 * one at a time; the rest are parked by priority with a ticket, and StartNextParked submits the
 * next one, reporting ticket and key to the listener. A failure is logged once per key, and a lost
 * answer closes the link.
 */
#include "link/zil_com.h"

#include "link/error_bits.h"
#include "link/error_text.h"
#include "link/job_kinds.h"

#include <QFile>

#include <algorithm>
#include <array>
#include <vector>

namespace {

using hul::jobflag::Read;
using hul::jobflag::Write;

// rec points at this object's own number and numberInv, so a Record is used in place; after a
// submit, callers hand number back as the job key.
struct Record {
    AuftrDataStruct rec;
    std::uint32_t number = 0;
    std::uint32_t numberInv = 0;

    Record(int node, std::uint32_t flags, int tsammel, platform::WindowHandle wnd, platform::MessageId msg)
    {
        rec.Set(static_cast<std::uint8_t>(node), flags, static_cast<std::uint32_t>(tsammel));
        rec.key = &number;
        rec.keyInv = &numberInv;
        rec.wnd = wnd;
        rec.msg = msg;
    }
};

// An image file name with its terminating zero, checked against its complement.
bool imageName(const void *data, const void *dataInv, int length, std::vector<std::uint8_t> &name,
               std::vector<std::uint8_t> &nameInv)
{
    // Copies bytes up to the first zero and rejects the name if any byte is not the complement of
    // its inverse; the zero is appended with inverse 0xFF. Example: "A" gives {0x41, 0} and
    // passes; an empty name gives size 1 and fails, as does one longer than MaxData with its zero.
    if (!data || !dataInv || length <= 0)
        return false;
    const auto *bytes = static_cast<const std::uint8_t *>(data);
    const auto *inv = static_cast<const std::uint8_t *>(dataInv);
    for (int i = 0; i < length && bytes[i] != 0; ++i) {
        if (bytes[i] != static_cast<std::uint8_t>(~inv[i]))
            return false;
        name.push_back(bytes[i]);
        nameInv.push_back(inv[i]);
    }
    name.push_back(0);
    nameInv.push_back(0xFF);
    return name.size() > 1 && static_cast<int>(name.size()) <= AuftrObj::MaxData;
}

} // namespace

namespace hul {

// Only the link settings are set; all other options keep their defaults.
std::unique_ptr<IZilCom> CreateProgramLink(const LinkSettings &settings)
{
    ZilCom::Options options;
    options.link.settings = settings;
    return std::make_unique<ZilCom>(options);
}

} // namespace hul

ZilCom::ZilCom()
    : ZilCom(Options())
{
}

ZilCom::ZilCom(Options options)
    : m_Options(std::move(options))
    , m_Auftrag(m_Options.link)
{
}

ZilCom::~ZilCom()
{
    // The listener is cleared first, so Close drops parked reads without calling back from the
    // destructor.
    m_Listener = {};
    Close();
}

bool ZilCom::Open(int port)
{
    // Parked reads are answered with 0 and dropped, and the serialised series restarts, even when
    // the link is already open.
    DropParked();
    m_bSerialRead = false;
    if (m_bOpen)
        return true;
    m_bOpen = m_Auftrag.Open(port);
    if (m_bOpen) {
        // The base timeout and port are set only on a fresh open; on failure the port reads -1.
        m_Auftrag.SetBaseTimeout(m_Options.link.settings.responseTimeout);
        m_nComPort = port;
    } else {
        m_nComPort = -1;
    }
    return m_bOpen;
}

void ZilCom::Close()
{
    // Close also runs from TestFehler on a lost answer. It drops every broker job, so keys that
    // callers still hold refer to nothing afterwards.
    m_Examined.clear();
    m_bSerialRead = false;
    DropParked();
    m_Auftrag.DeleteAllJobs();
    m_Auftrag.Close();
    m_bOpen = false;
    m_nComPort = -1;
}

// ---------------------------------------------------------------------------------------------
// Requests

int ZilCom::ReqDataJob(int typ, std::uint32_t *key, int para1, int para2, platform::WindowHandle wnd,
                       platform::MessageId msg, std::uint8_t bKey, int nPriority, int tsammel, int nOff, int nLen,
                       int nNode, std::uint32_t *parkedTicket)
{
    // -9 is the one failure code of these request methods.
    if (!m_bOpen || !key)
        return -9;
    // Only RCV_PARA with a nonzero bKey is serialised; every other read goes straight to the
    // broker.
    if (typ != RCV_PARA || bKey == 0)
        return SubmitRead(typ, key, para1, para2, wnd, msg, tsammel, nOff, nLen, nNode);

    // The first serialised read is submitted at once and marks the series busy only if the broker
    // accepted it.
    if (!m_bSerialRead) {
        const int result = SubmitRead(typ, key, para1, para2, wnd, msg, tsammel, nOff, nLen, nNode);
        m_bSerialRead = result == 0;
        return result;
    }
    // One serialised read at a time: the others wait in order of priority, first come first
    // served among equals.
    ReqDataStruct parked{typ, 1, para1, para2, wnd, msg, bKey, nPriority, tsammel, nOff, nLen, nNode,
                         ++m_nNextTicket};
    // Priority 0 goes to the end; any other priority goes before the first parked read of lower
    // priority. Example: parked 5, 3, 0 and a new 3 give 5, 3, 3, 0.
    auto at = m_Parked.end();
    if (nPriority != 0)
        at = std::find_if(m_Parked.begin(), m_Parked.end(),
                          [nPriority](const ReqDataStruct &p) { return p.nPriority < nPriority; });
    m_Parked.insert(at, parked);
    *key = 1;
    // A parked read answers the placeholder key 1; the real key reaches the caller only through
    // the listener, under this ticket.
    if (parkedTicket)
        *parkedTicket = parked.ticket;
    return 0;
}

int ZilCom::SubmitRead(int typ, std::uint32_t *key, int para1, int para2, platform::WindowHandle wnd,
                       platform::MessageId msg, int tsammel, int nOff, int nLen, int nNode)
{
    // Every read record carries the Read flag; the node, collection time, window and message come
    // from the caller.
    Record r(nNode, Read, tsammel, wnd, msg);
    tParamBlock block, inverse;
    bool ok = false;
    switch (typ) {
    case RCV_PARA:
        // For a parameter read para2 is the index and no bytes are named; for page and EEPROM
        // reads para2 is the byte count.
        MakeParamBlocks(static_cast<std::uint16_t>(para1), nullptr, nullptr, 0, para2, block, inverse);
        ok = m_Auftrag.SubmitParameter(r.rec, block, inverse);
        break;
    case RCV_PAGE_PARA:
        MakeParamBlocks(static_cast<std::uint16_t>(para1), nullptr, nullptr, para2, 0, block, inverse);
        ok = m_Auftrag.SubmitPage(r.rec, block, inverse);
        break;
    case RCV_PAGE_NODE: {
        tNodeBlock node, nodeInverse;
        MakeNodeBlocks(static_cast<std::uint8_t>(para1), static_cast<std::uint8_t>(para2),
                       static_cast<std::uint16_t>(nOff), node, nodeInverse);
        // The node read carries its address in the node blocks; the parameter block only gives
        // nLen, the number of bytes wanted.
        MakeParamBlocks(0, nullptr, nullptr, nLen, 0, block, inverse);
        ok = m_Auftrag.SubmitPage(r.rec, block, inverse, &node, &nodeInverse);
        break;
    }
    case RCV_EEPROM:
        MakeParamBlocks(static_cast<std::uint16_t>(para1), nullptr, nullptr, para2, 0, block, inverse);
        ok = m_Auftrag.SubmitEeprom(r.rec, block, inverse);
        break;
    default:
        return -9;
    }
    if (!ok)
        return -9;
    *key = r.number;
    return 0;
}

int ZilCom::SendDataJob(int typ, const void *data, const void *dataInv, int length, std::uint32_t *key,
                        std::uint8_t bKey, int para1, int para2, platform::WindowHandle wnd, platform::MessageId msg,
                        int tsammel, int nOff, int nNode, std::uint8_t bRam, bool bSecret)
{
    if (!m_bOpen || !key)
        return -9;
    const auto *bytes = static_cast<const std::uint8_t *>(data);
    const auto *inv = static_cast<const std::uint8_t *>(dataInv);
    tParamBlock block, inverse;
    tNodeBlock node, nodeInverse;
    // Node blocks are built for every type but used only by the page-node and open-page submits.
    MakeNodeBlocks(static_cast<std::uint8_t>(para1), static_cast<std::uint8_t>(para2),
                   static_cast<std::uint16_t>(nOff), node, nodeInverse);
    const auto number = static_cast<std::uint16_t>(para1);
    std::uint32_t flags = Write;
    std::vector<std::uint8_t> name, nameInv;
    switch (typ) {
    case TRM_PARA:
        // TRM_PARA picks the Ram flag, then falls through to share the block layout of a new
        // password, with para2 as index.
        flags = bRam ? (Write | hul::jobflag::Ram) : Write;
        [[fallthrough]];
    case TRM_SET_PASSWORT:
        MakeParamBlocks(number, bytes, inv, length, para2, block, inverse);
        break;
    case TRM_PAGE_PARA:
        MakeParamBlocks(number, bytes, inv, length, 0, block, inverse);
        break;
    case TRM_OPEN_PAGE:
        flags = Write | hul::jobflag::OpenPage;
        [[fallthrough]];
    case TRM_PAGE_NODE:
        MakeParamBlocks(0, bytes, inv, length, 0, block, inverse);
        break;
    case TRM_PASSWORT:
        // para2 selects logout, and para1 fills the block slot that a parameter's index takes
        // elsewhere.
        flags = Write | (para2 ? hul::jobflag::PasswordLogout : hul::jobflag::Password);
        MakeParamBlocks(0, bytes, inv, length, para1, block, inverse);
        break;
    case TRM_EEPROM:
        MakeParamBlocks(number, bytes, inv, length, 7, block, inverse);
        break;
    case TRM_RESTORE:
    case RCV_BACKUP:
        // A backup reads the image and a restore writes it; both carry the checked file name as
        // their data.
        flags = typ == TRM_RESTORE ? Write : Read;
        if (!imageName(data, dataInv, length, name, nameInv))
            return -9;
        MakeParamBlocks(0, name.data(), nameInv.data(), static_cast<int>(name.size()), 0, block, inverse);
        break;
    case LINK_PING:
        break;
    default:
        return -9;
    }

    // The Secret flag is added on top of whatever flags the type chose.
    Record r(nNode, bSecret ? (flags | hul::jobflag::Secret) : flags, tsammel, wnd, msg);
    bool ok = false;
    switch (typ) {
    case TRM_PARA:
        ok = m_Auftrag.SubmitParameter(r.rec, block, inverse);
        break;
    case TRM_SET_PASSWORT:
        ok = m_Auftrag.SubmitNewPassword(r.rec, block, inverse);
        break;
    case TRM_PAGE_PARA:
        ok = m_Auftrag.SubmitPage(r.rec, block, inverse);
        break;
    case TRM_PAGE_NODE:
    case TRM_OPEN_PAGE:
        ok = m_Auftrag.SubmitPage(r.rec, block, inverse, &node, &nodeInverse);
        break;
    case TRM_PASSWORT:
        ok = m_Auftrag.SubmitPassword(r.rec, block, inverse);
        break;
    case TRM_EEPROM:
        ok = m_Auftrag.SubmitEeprom(r.rec, block, inverse);
        break;
    case TRM_RESTORE:
    case RCV_BACKUP:
        ok = m_Auftrag.SubmitImage(r.rec, block, inverse);
        break;
    case LINK_PING:
        ok = m_Auftrag.SubmitPing(r.rec);
        break;
    default:
        break;
    }
    if (!ok)
        return -9;
    *key = r.number;
    // A TRM_PARA write with bKey 1 ends a serialised series and starts the next parked read; with
    // nothing parked it only marks the series free.
    if (typ == TRM_PARA && bKey == 1)
        StartNextParked();
    return 0;
}

void ZilCom::StartNextParked()
{
    // Parked reads are tried in order until one is accepted. Each gets its listener call, with key
    // 0 when refused, and if none starts, the series is free again.
    while (!m_Parked.empty()) {
        const ReqDataStruct next = m_Parked.front();
        m_Parked.pop_front();
        std::uint32_t key = 0;
        const bool started = SubmitRead(next.typ, &key, next.para1, next.para2, next.wnd, next.msg, next.tsammel,
                                        next.nOff, next.nLen, next.nNode)
            == 0;
        if (m_Listener)
            m_Listener(next.ticket, started ? key : 0);
        if (started)
            return;
    }
    m_bSerialRead = false;
}

void ZilCom::ReleaseSerialisedRead()
{
    if (m_bSerialRead)
        StartNextParked();
}

void ZilCom::DropParked()
{
    // Swapping first empties m_Parked before any listener runs, so reads a listener parks
    // meanwhile are kept.
    std::list<ReqDataStruct> dropped;
    dropped.swap(m_Parked);
    if (m_Listener)
        for (const ReqDataStruct &p : dropped)
            m_Listener(p.ticket, 0);
}

// ---------------------------------------------------------------------------------------------
// Results

bool ZilCom::TestFehler(int labelKind, std::uint32_t key, std::uint32_t keyInv, int)
{
    // The words are reset first, so a job without failure leaves all three at 0.
    m_nE1 = 0;
    m_nE2 = 0;
    m_nE3 = 0;
    std::uint32_t e1 = 0;
    // false means no failure: the broker reports no error for the key, or its first word is 0.
    if (!m_Auftrag.GetJobError(key, keyInv, e1) || e1 == 0)
        return false;
    m_nE1 = e1;

    // The device's two error words lead the reply of a refused job, low byte first.
    std::array<std::uint8_t, AuftrObj::MaxData> data{}, inv{};
    Record r(1, Read, 1, platform::WindowHandle::None, 0);
    r.number = key;
    r.numberInv = keyInv;
    tParamBlock block, inverse;
    // Reads up to MaxData bytes of the failed job's reply; a reply shorter than 2 or 4 bytes
    // leaves E2 or E3 at 0.
    MakeParamBlocks(0, data.data(), inv.data(), AuftrObj::MaxData, 0, block, inverse);
    if (m_Auftrag.GetJobData(r.rec, block, inverse)) {
        if (block.length >= 2)
            m_nE2 = static_cast<std::uint16_t>(data[0] | (data[1] << 8));
        if (block.length >= 4)
            m_nE3 = static_cast<std::uint16_t>(data[2] | (data[3] << 8));
    }

    // The broker examines a failed job when it completes, its caller once more when it
    // fetches: one failure is one line and releases one parked read.
    if (m_Examined.insert(key).second) {
        AppendErrorLog(labelKind);
        // Either first word closes the link, which drops all jobs and parked reads;
        // StartNextParked then finds nothing parked and leaves the series free.
        if ((m_nE1 == hul::e1::NoAnswer || m_nE1 == 0x10010000u) && m_bOpen)
            Close();
        StartNextParked();
    }
    return true;
}

int ZilCom::CheckSendQuit(int kind, std::uint32_t key)
{
    // The words tell about this job only, also when it is not done.
    m_nE1 = 0;
    m_nE2 = 0;
    m_nE3 = 0;
    // A job not yet done answers -9 and is kept, so the caller can ask again.
    if (!m_Auftrag.IsJobDone(key, ~key))
        return -9;
    const bool failed = TestFehler(kind, key, ~key, 1);
    // A done job is deleted whether it failed or not.
    DeleteJob(key);
    return failed ? -9 : 0;
}

int ZilCom::GetData(int kind, void *data, void *dataInv, int length, std::uint32_t key, int, int nNode)
{
    if (!m_Auftrag.IsJobDone(key, ~key))
        return -9;
    int result = -9;
    // Data is copied only for a job without error and with both buffers; the result is the byte
    // count the broker filled, otherwise -9.
    if (!TestFehler(kind, key, ~key, nNode) && data && dataInv) {
        Record r(nNode, Read, 1, platform::WindowHandle::None, 0);
        r.number = key;
        r.numberInv = ~key;
        tParamBlock block, inverse;
        MakeParamBlocks(0, static_cast<std::uint8_t *>(data), static_cast<std::uint8_t *>(dataInv), length, 0,
                        block, inverse);
        if (m_Auftrag.GetJobData(r.rec, block, inverse))
            result = block.length;
    }
    // Every done job is deleted here, with or without data.
    DeleteJob(key);
    return result;
}

int ZilCom::DeleteJob(std::uint32_t key)
{
    // The key is forgotten even on a closed link; the answer is 0 then, and 1 when the broker was
    // asked to delete.
    m_Examined.erase(key);
    if (!m_bOpen)
        return 0;
    m_Auftrag.DeleteJob(key, ~key);
    return 1;
}

CComError ZilCom::GetError() const
{
    CComError error;
    error.m_nE1 = m_nE1;
    error.m_nE2 = m_nE2;
    error.m_nE3 = m_nE3;
    error.m_sText = GetErrorText();
    return error;
}

QString ZilCom::GetErrorText() const
{
    // The text is built from E1 and E2 only.
    return hul::TransferErrorText(m_nE1, m_nE2);
}

// The error log holds the job kind and the three words, never a job's data.
void ZilCom::AppendErrorLog(int labelKind)
{
    QFile file(QString::fromStdString(m_Options.errorLog.string()));
    // The error log tells when and how the user worked with the unit: it is the user's alone.
    const auto owner = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    // The owner-only modes apply when the file is created; if it can't be opened the failure goes
    // unrecorded.
    if (!file.open(QIODevice::Append | QIODevice::Text, owner))
        return;
    // One that an earlier version made with the user's default modes is tightened.
    file.setPermissions(owner);
    // A clock set in the options replaces the current time.
    const QDateTime now = m_Options.clock ? m_Options.clock() : QDateTime::currentDateTime();
    const QDate d = now.date();
    const QTime t = now.time();
    file.write(hul::ErrorLogLine(labelKind, d.day(), d.month(), d.year(), t.hour(), t.minute(), t.second(), m_nE1,
                                 m_nE2, m_nE3)
                   .toLocal8Bit());
}
