// The unload file of the Qen families: written through the device or from the image model,
// read back offline in place of the device.
#include "device/qen/automat_qen_base.h"

#include "device/qen/all_pages_seq.h"
#include "device/sequence.h"
#include "device/tag_file.h"
#include "foundation/ansi_text.h"
#include "foundation/window_messages.h"
#include "link/seq_log.h"

namespace {

// Builds the tag that holds one parameter value in the unload file. For example, parameter 12
// index 3 gives <ParameterNumber12Index3>. SaveUnloadValue, OfflineValue and WriteOffline all use
// it, so writes and offline reads meet on the same key.
CStringB ParameterTag(int nParNr, int nIx)
{
    return hul::Format("<ParameterNumber%dIndex%d>", nParNr, nIx);
}

// Maps a block id to its header in the image model. Only the five ids listed are known; any other
// gives null, which PatchedReference skips.
const CBlockHeader *BlockOf(const CImageBlocks &blocks, std::uint8_t id)
{
    switch (id) {
    case 4: return &blocks.b04;
    case 9: return &blocks.b09;
    case 10: return &blocks.b10;
    case 18: return &blocks.b18;
    case 24: return &blocks.b24;
    default: return nullptr;
    }
}

} // namespace

// Starts an unload into file on behalf of window. It first writes the header tags. Then it does
// one of three things: hands the reads to an all-pages sequence when online and connected, stops
// after the header when offline or closing, or fills the file from the image model and posts arg
// back at once. m_nUnloadArg above zero marks an unload under way; -1 marks none.
void CAutomatQenBase::UnloadData(const CStringB &file, Window window, int arg)
{
    if (m_nUnloadArg > 0) {
        // One unload writes at a time; the one under way is left alone.
        LogLine("UnloadData", __LINE__, "Unload of " + file + " refused: another unload is running.");
        platform::postMessage(window, WM_ERROR, 5, 1);
        return;
    }
    // Caller, message and file are stored before any writing, because AbortUnload and the later
    // reads report to them.
    m_hUnloadCaller = window;
    m_nUnloadArg = arg;
    m_sUnloadFile = file;

    CTagFile unload;
    CStringB name;
    GetAutomatName(&name);
    // The && chain stops at the first step that fails, so a file that loads but fails one SetValue
    // is never saved.
    const bool written = unload.Load(ConvertToWide(file)) && unload.SetValue("<AutomatName>", name)
        && unload.SetValue("<AutomatNumber>", m_sAutomatNumber)
        && unload.SetValue("<AutomatID>", CStringB::number(FamilyId()))
        && unload.SetValue("<UserID>", CStringB::number(m_Login.nUsr)) && unload.Save();
    if (!written) {
        AbortUnload(SourceOf("UnloadData").constData(),
                    "The unload file could not be written: " + unload.LastError().toLocal8Bit());
        return;
    }
    // Offline or while closing, only the header is written and the unload ends without any message
    // to window.
    if (!m_bModeOnline || IsCloseRequest()) {
        m_nUnloadArg = -1;
        return;
    }
    if (IsDeviceConnected()) {
        LogLine("UnloadData", __LINE__, "Unload data");
        // The file of the unload is its own: the parts of the start-up stay as they are.
        auto target = std::make_unique<CTagFile>();
        if (!target->Load(ConvertToWide(file))) {
            AbortUnload(SourceOf("UnloadData").constData(),
                        "The unload file could not be read: " + target->LastError().toLocal8Bit());
            return;
        }
        NewAllPagesSeq(42)->StartUnload(std::move(target), window);
        return;
    }
    // Online but not connected: the values come from the image model instead of the device.
    UnloadFromModel(unload);
    // m_nUnloadArg is cleared before the save and put back on failure. AbortUnload posts WM_ERROR
    // only while it is above zero, so the caller is still told.
    m_nUnloadArg = -1;
    if (!unload.Save()) {
        m_nUnloadArg = arg;
        AbortUnload(SourceOf("UnloadData").constData(),
                    "The unload file could not be written: " + unload.LastError().toLocal8Bit());
        return;
    }
    // Success goes back to the caller under its own message id, which is arg.
    platform::postMessage(window, static_cast<MessageId>(arg), 0, 1);
}

// Loads the device image stored under <PageNumber1to11> into the block model. Returns false when
// the tag is absent or empty, or when the model rejects the data.
bool CAutomatQenBase::LoadUnloadImage()
{
    CStringB image;
    if (!m_UnloadFile.GetValue("<PageNumber1to11>", image) || image.isEmpty())
        return false;
    // An image the model refuses would leave the device without data while the start-up goes on.
    if (!m_BlockData.SetRawData(image)) {
        LogLine("GetAllPages", __LINE__, "The image of the unload file is damaged.");
        return false;
    }
    return true;
}

// Returns the reference image with each listed block replaced by its bytes from the current image.
// The bytes are taken at the block's second offset in the current image and placed at its first
// offset in the reference. For example, a block of length 6 with first 20 and second 40 puts
// current[40..45] over reference[20..25].
CStringB CAutomatQenBase::PatchedReference(const std::array<std::uint8_t, 3> &blocks)
{
    CStringB reference;
    CStringB current;
    m_BlockData.GetRawData(&reference, &current);
    std::lock_guard lock(m_BlockData.Lock());
    for (const std::uint8_t id : blocks) {
        const CBlockHeader *block = BlockOf(m_BlockData.Blocks(), id);
        if (!block || !block->cPresent)
            continue;
        // The length is read as a signed byte, so a stored value above 127 comes out negative and
        // the check below skips the block.
        const int length = static_cast<std::int8_t>(block->cLength);
        const auto first = static_cast<qsizetype>(block->nFirstOffset);
        const auto second = static_cast<qsizetype>(block->nSecondOffset);
        // Only a block decoded again since the first image, lying inside both images, is taken
        // over: before that its second offset is not yet known.
        if (length <= 0 || second == 0 || first + length > reference.size() || second + length > current.size())
            continue;
        reference = reference.left(first) + current.mid(second, length) + reference.mid(first + length);
    }
    return reference;
}

// Ends the running unload. It logs why and posts WM_ERROR to the caller only if an unload was
// under way. It also drops the queued reads, so later answers find nothing more to request.
void CAutomatQenBase::AbortUnload(const char *source, const CStringB &why)
{
    Log(source, __LINE__, 0, "Unload given up: " + why);
    if (m_nUnloadArg > 0)
        platform::postMessage(m_hUnloadCaller, WM_ERROR, 5, 1);
    m_nUnloadArg = -1;
    m_PendingReads.clear();
}

void CAutomatQenBase::AddPendingRead(int nParNr, int nIx)
{
    CParamData read;
    read.nParNr = nParNr;
    read.nParIdx = nIx;
    m_PendingReads.push_back(read);
}

// Queues a read for each tree element that meets all of these: its parameter is described with
// flag 0, the user's level is at least cPassRd, and its index is below 256. Negative indexes are
// queued only when allowNegativeIndex is set.
void CAutomatQenBase::AddTreeReads(bool allowNegativeIndex)
{
    for (const CParamTree &element : m_ParamTree) {
        CParamInfoValue entry;
        if (!m_BlockData.GetParam(element.nParNr, &entry, 0) || entry.cFlag != 0)
            continue;
        if (m_Login.nUsr < entry.info.cPassRd || element.nParIdx >= 256
            || (!allowNegativeIndex && element.nParIdx < 0))
            continue;
        AddPendingRead(element.nParNr, element.nParIdx);
    }
}

// Begins the queued reads. When there are none, it closes the unload at once: it writes the
// family's end tag if there is one and posts the unload message to the caller.
void CAutomatQenBase::StartUnloadReads()
{
    if (!m_PendingReads.empty()) {
        GetNextParamValue(m_hUnloadCaller, m_nUnloadArg);
        return;
    }
    // Nothing beyond the image to read: the unload is complete as it stands.
    const long msg = m_nUnloadArg;
    if (const char *end = UnloadEndTag()) {
        CTagFile unload;
        if (!unload.Load(ConvertToWide(m_sUnloadFile)) || !unload.SetValue(end, CStringB()) || !unload.Save()) {
            AbortUnload(SourceOf("BackupParams").constData(),
                        "The unload file could not be written: " + unload.LastError().toLocal8Bit());
            return;
        }
    }
    m_nUnloadArg = -1;
    platform::postMessage(m_hUnloadCaller, static_cast<MessageId>(msg), 0, 1);
}

// Pops the front of the queue and requests it, with the bitwise complements the inverse checks
// expect. Returns false when the queue is empty, or when an unload request fails and the unload is
// given up. A failed request outside an unload still returns true.
bool CAutomatQenBase::GetNextParamValue(Window window, int msg)
{
    if (m_PendingReads.empty())
        return false;
    const CParamData next = m_PendingReads.front();
    m_PendingReads.erase(m_PendingReads.begin());
    if (!GetParamValue(window, static_cast<MessageId>(msg), next.nParNr, ~next.nParNr, next.nParIdx, ~next.nParIdx)
        && IsUnloadMessage(msg)) {
        AbortUnload(SourceOf("GetNextParamValue").constData(),
                    hul::Format("Parameter %d[%d] could not be read.", next.nParNr, next.nParIdx));
        return false;
    }
    return true;
}

// Stores one read value under its tag. The file is reloaded and saved each time, so every value is
// on disk before the next read. Then it either starts the next read or, on the last value, writes
// the end tag and reports completion.
void CAutomatQenBase::SaveUnloadValue(const CParamData &record, long msg)
{
    const CStringB source = SourceOf("OnValueReady");
    LogLine("OnValueReady", __LINE__, "Save data");
    CTagFile unload;
    if (!unload.Load(ConvertToWide(m_sUnloadFile)) || !unload.SetValue(ParameterTag(record.nParNr, record.nParIdx),
                                                                       record.sValue)
        || !unload.Save()) {
        AbortUnload(source.constData(), "The unload file could not be written: " + unload.LastError().toLocal8Bit());
        return;
    }
    const Window caller = m_hUnloadCaller;
    if (!m_PendingReads.empty()) {
        // Told before the next read starts, so that a value the model answers at once still
        // reaches the caller after this one.
        platform::sendMessage(caller, static_cast<MessageId>(msg), 0, 0, platform::Payload::borrowed(&record));
        GetNextParamValue(caller, static_cast<int>(msg));
        return;
    }
    if (const char *end = UnloadEndTag()) {
        // The end tag gets the last value read; the parameter tag set above is saved again with
        // it.
        if (!unload.SetValue(end, record.sValue) || !unload.Save()) {
            AbortUnload(source.constData(), "The unload file could not be written: " + unload.LastError().toLocal8Bit());
            return;
        }
    }
    m_nUnloadArg = -1;
    // The final message carries 1 in its last argument; the intermediate ones above carry 0.
    platform::sendMessage(caller, static_cast<MessageId>(msg), 0, 1, platform::Payload::borrowed(&record));
}

// Builds the answer a device would give: one byte of the index, then the stored bytes, or four
// zero bytes when nothing is stored. For example, index 258 gives first byte 2.
CStringB CAutomatQenBase::OfflineValue(int nParNr, int nIx)
{
    CStringB value(1, static_cast<char>(nIx & 0xFF));
    CStringB item;
    if (m_UnloadFile.GetValue(ParameterTag(nParNr, nIx), item))
        return value + item;
    return value + CStringB(4, '\0');
}

// Writes a value into the unload file in place of the device, after the same checks. Every
// argument pair must be complements, and WriteRefusal must find no reason to refuse. The key is
// then noted in m_OfflineWritten, and the value read back from the file goes to OnValueReady as if
// the device had answered.
bool CAutomatQenBase::WriteOffline(Window window, MessageId msg, const CStringB &value, const CStringB &valueInv,
                                   int nParNr, int nParNrInv, int nIx, int nIxInv, int warm, int warmInv)
{
    if (IsCloseRequest())
        return false;
    const CStringB source = SourceOf("SetParamValue");
    if (!IsInverse(nParNr, nParNrInv) || !IsInverse(nIx, nIxInv) || !IsInverse(warm, warmInv)
        || !IsInverse(value, valueInv)) {
        OnError(source.constData(), __LINE__, nullptr, CSequence::TextInverse, 0, 0, 0, 0, nParNr, nIx);
        return false;
    }
    CParamInfo info;
    const bool described = GetParamInfo(nParNr, &info, nIx);
    const CStringB why = WriteRefusal(ClassName(), nParNr, nIx, described ? &info : nullptr, value);
    if (!why.isEmpty()) {
        LogLine("SetParamValue", __LINE__, why);
        OnError(source.constData(), __LINE__, nullptr, CSequence::TextOutOfRange, 0, 0, 0, 0, nParNr, nIx);
        return false;
    }
    m_UnloadFile.SetValue(ParameterTag(nParNr, nIx), value);
    m_OfflineWritten.insert(GetParamKey(nParNr, nIx));
    const CStringB readBack = OfflineValue(nParNr, nIx);
    OnValueReady(nullptr, static_cast<long>(msg), 0, readBack, InvertBytes(readBack), window, nParNr, nIx);
    return true;
}

// Reports that the offline pages are loaded: to window when one is given, otherwise to the parent
// with a different wParam.
void CAutomatQenBase::PostOfflineLoaded(Window window)
{
    if (window != Window::None)
        platform::postMessage(window, WM_ALLPGLNG, 0xFFFF, 8);
    else
        platform::postMessage(m_pParent, WM_ALLPGLNG, 0xFFFC, 8);
}
