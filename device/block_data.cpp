/*
 * Keeps a device image with its decoded blocks and parameter map. SetRawData checks the header's
 * length word and then decodes through GenerateBlocks. That decoding works on a copy of the blocks
 * and commits the copy, the sub-kind and a rebuilt map together under m_Lock only once the whole
 * image has decoded. A refused image puts the previous image back. The accessors take the same
 * lock before reaching the parameters. Log lines go to the notify window, if one is set.
 */
#include "device/block_data.h"

#include "device/tag_file.h"
#include "foundation/ansi_text.h"
#include "foundation/window_messages.h"
#include "platform/message_window.h"

#include <QCoreApplication>
#include <QThread>

#include <cstdio>
#include <memory>
#include <mutex>

namespace {

// The reference image holds this text until the first image is taken, which is how SetRawData
// tells that none has been taken yet.
constexpr char Blank[] = "blank";
constexpr char Source[] = "CBlockData::GenerateBlocks";

// Bytes 2 and 3, low byte first: 0x10, 0x01 give 272. The caller makes sure at least four bytes
// are there.
int lengthWord(const std::uint8_t *bytes) { return bytes[2] | bytes[3] << 8; }

bool isQen78Name(const CStringB &name) { return name.startsWith("Qen7") || name.startsWith("Qen8"); }

} // namespace

CBlockData::CBlockData()
    : m_sReference(Blank)
{
    // Starting at sub-kind 0 lets the first image that names a Qen7 or Qen8 unit count as a change
    // to Qen78 in GenerateBlocks.
    m_Params.SetSubKind(0);
}

CBlockData::~CBlockData() = default;

void CBlockData::Log(const char *source, const QByteArray &text) const
{
    if (m_hNotify == platform::WindowHandle::None)
        return;
    auto line = platform::Payload::owned(std::make_unique<QByteArray>(QByteArray("File:") + source + text));
    // The Qad reader thread posts its lines: the user-interface thread may be waiting for that
    // thread (the Qad query), and a send would hold both until the wait gave up.
    const QCoreApplication *app = QCoreApplication::instance();
    if (app && QThread::currentThread() != app->thread())
        platform::postMessage(m_hNotify, WM_SEQLOG, 0, 4, std::move(line));
    else
        platform::sendMessage(m_hNotify, WM_SEQLOG, 0, 4, std::move(line));
}

// A null pointer, fewer than the four header bytes, or a length word that disagrees with length is
// refused before anything changes.
bool CBlockData::SetRawData(const std::uint8_t *bytes, int length)
{
    if (!bytes || length < 4 || lengthWord(bytes) != length)
        return false;
    // Kept so that an image GenerateBlocks refuses leaves m_sImage as it was; the blocks and map
    // are not committed in that case.
    CStringB previous = m_sImage;
    m_sImage = CStringB(reinterpret_cast<const char *>(bytes), length);
    if (!GenerateBlocks()) {
        m_sImage = previous;
        return false;
    }
    // Only the first image taken becomes the reference; later images leave it alone.
    if (m_sReference == Blank)
        m_sReference = m_sImage;
    return true;
}

bool CBlockData::SetRawData(const CStringB &image)
{
    return SetRawData(reinterpret_cast<const std::uint8_t *>(image.constData()), static_cast<int>(image.size()));
}

bool CBlockData::GenerateBlocks()
{
    const auto *image = reinterpret_cast<const std::uint8_t *>(m_sImage.constData());
    const int size = static_cast<int>(m_sImage.size());
    if (m_hNotify != platform::WindowHandle::None) {
        // Hex dump in rows of eight bytes; a last row shorter than eight is not dumped.
        for (int at = 0; at + 8 <= size; at += 8) {
            char line[64];
            std::snprintf(line, sizeof line, "\t%.2X %.2X %.2X %.2X %.2X %.2X %.2X %.2X", image[at],
                          image[at + 1], image[at + 2], image[at + 3], image[at + 4], image[at + 5],
                          image[at + 6], image[at + 7]);
            Log(Source, line);
        }
    }

    // Decoding starts from the last committed blocks, not from empty ones, and works on a private
    // copy, so readers keep the committed blocks while a refused image leaves them untouched.
    CImageBlocks blocks = [this] {
        std::lock_guard lock(m_Lock);
        return m_Blocks;
    }();
    const auto log = [this](const QByteArray &line) { Log(Source, "\t" + line); };
    std::uint8_t subKind = m_Params.SubKind();
    // Blocks start after the four-byte header. Each block is an id byte followed by a length byte,
    // and the length counts from the length byte itself: a block at offset 4 with length 5 ends at
    // 9, and the next one starts at 10.
    for (int pos = 4; pos < size;) {
        // -1 when the image ends right after an id byte. A length below 1 is refused because the
        // loop would otherwise make no progress.
        const int length = pos + 1 < size ? image[pos + 1] : -1;
        if (length < 1 || pos + 1 + length > size) {
            Log(Source, QByteArray("\tDamaged image: the block at offset ") + QByteArray::number(pos)
                            + " runs past the end of the image; image refused");
            return false;
        }
        const std::uint8_t id = image[pos];
        // Formatting costs more than decoding: only for a window that reads the lines.
        if (m_hNotify != platform::WindowHandle::None) {
            char line[64];
            std::snprintf(line, sizeof line, "\tBlock: %d, Length: %d", id, length);
            Log(Source, line);
        }
        switch (image_blocks::DecodeBlock(blocks, id, image + pos + 1, length, static_cast<std::uint32_t>(pos + 1),
                                          log)) {
        // An unknown block is logged and skipped; only a damaged one refuses the whole image.
        case image_blocks::DecodeResult::Unknown:
            Log(Source, "\tBAD block detected");
            break;
        case image_blocks::DecodeResult::Damaged:
            Log(Source, QByteArray("\tDamaged image: block ") + QByteArray::number(id)
                            + " is too short for its contents; image refused");
            return false;
        case image_blocks::DecodeResult::Decoded:
            if (id == 1) {
                // Block 1's name sets the sub-kind: 4 for a Qen7 or Qen8 unit, 0 for anything
                // else.
                subKind = isQen78Name(blocks.b01.sName) ? 4 : 0;
                Log(Source, "\t" + blocks.b01.sName);
            }
            break;
        }
        pos += 1 + length;
    }

    // Only a change from sub-kind 0 to 4 is reported to the notify window.
    const bool becameQen78 = m_Params.SubKind() == 0 && subKind == 4;
    {
        std::lock_guard lock(m_Lock);
        m_Blocks = std::move(blocks);
        m_Params.SetSubKind(subKind);
        m_Params.BuildParamMap(*this);
    }
    // Sent outside the lock: the frame's thread may be waiting for it.
    if (becameQen78 && m_hNotify != platform::WindowHandle::None)
        platform::sendMessage(m_hNotify, WM_CONFIGFLAGS, 0, 4);
    return true;
}

// The reference image, the blocks and the map stay as they are.
void CBlockData::ClearRawData()
{
    m_sImage.clear();
    m_bStreamSynchronised = false;
    m_Candidates.clear();
}

void CBlockData::GetRawData(CStringB *reference, CStringB *image) const
{
    if (reference)
        *reference = m_sReference;
    if (image)
        *image = m_sImage;
}

void CBlockData::SetAppConfig(const tLogin &login, bool online, platform::WindowHandle owner)
{
    std::lock_guard lock(m_Lock);
    m_Params.SetLogin(login);
    m_Params.SetOnline(online);
    m_hOwner = owner;
}

void CBlockData::SetDeviceType(std::uint8_t family)
{
    std::lock_guard lock(m_Lock);
    m_Params.SetDeviceType(family);
}

bool CBlockData::AddPacketParams(const CStringB &packet)
{
    std::lock_guard lock(m_Lock);
    m_sFastData = packet;
    return m_Params.AddPacketParams(*this, packet);
}

bool CBlockData::AddPacketStatusParams(const CStringB &packet)
{
    std::lock_guard lock(m_Lock);
    m_sStatusPacket = packet;
    return m_Params.AddPacketStatusParams(*this, packet);
}

bool CBlockData::GetParam(int nParNr, CParamInfoValue *out, int nIx)
{
    std::lock_guard lock(m_Lock);
    CParamInfoValue found;
    if (!m_Params.GetParam(nParNr, found, nIx)) {
        char line[64];
        std::snprintf(line, sizeof line, "#%03d[%d] not found !!!", nParNr, nIx);
        Log("CBlockData::GetParam", line);
        return false;
    }
    if (out)
        *out = found;
    return true;
}

bool CBlockData::GetParamData(const std::vector<std::uint16_t> &numbers, std::vector<CParamData> &out)
{
    std::lock_guard lock(m_Lock);
    return m_Params.GetParamData(numbers, out);
}

bool CBlockData::GetParamMap(CParamMap **out)
{
    std::lock_guard lock(m_Lock);
    return m_Params.GetParamMap(out);
}

bool CBlockData::GetParamStatus(QStringList &lines)
{
    std::lock_guard lock(m_Lock);
    return m_Params.GetParamStatus(*this, lines);
}

bool CBlockData::GetParamTree(CParamTreeArray &list)
{
    std::lock_guard lock(m_Lock);
    return m_Params.GenerateParamTree(list, m_hOwner);
}

// The factor comes from the parameters for the unit code, with no lock taken here.
long CBlockData::GetCalcValue(long value, char unit)
{
    return value * m_Params.GetFactorOfUnit(static_cast<std::uint8_t>(unit));
}

// The value is the signed byte two past block 11's fast-data position. The phase is the blinking
// state x 100 plus the signed write position: 3 and 0xFE give 298. Block 9 with block 10 wins over
// block 24 with block 18. Answers true in every case.
bool CBlockData::GetPeriodicData(int *value, int *phase)
{
    std::lock_guard lock(m_Lock);
    const CImageBlocks &b = m_Blocks;
    const int at = b.b11.cFastDataPos + 2;
    if (value && at < m_sFastData.size())
        *value = static_cast<std::int8_t>(m_sFastData[at]);
    if (phase) {
        if (b.b09.cPresent)
            *phase = b.b09.State.BlinkingInformation * 100 + static_cast<std::int8_t>(b.b10.cWritePos);
        else if (b.b24.cPresent)
            *phase = b.b24.State.BlinkingInformation * 100 + static_cast<std::int8_t>(b.b18.cWritePos);
    }
    return true;
}

bool CBlockData::ReadFromFile(const CStringB &file)
{
    CTagFile tags;
    if (!tags.Load(ConvertToWide(file)))
        return false;
    // The slow data is stored even when its image is refused below, and the fast packet is added
    // either way.
    tags.GetValue("<SlowData>", m_sSlowData);
    CStringB fast;
    tags.GetValue("<FastData>", fast);
    // A file whose image is refused identifies nothing.
    const bool taken = SetRawData(m_sSlowData);
    AddPacketParams(fast);
    return taken;
}

// Shifts the check byte left, XORs 0x19 when its top bit was set, then XORs the next byte: 0x80,
// 0x00 give 0x80 and then 0x19. A null pointer gives 0.
std::uint8_t CBlockData::FrameChecksum(const std::uint8_t *bytes, int length)
{
    std::uint8_t c = 0;
    for (int i = 0; bytes && i < length; ++i) {
        const bool top = (c & 0x80) != 0;
        c = static_cast<std::uint8_t>(((c << 1) & 0xFF) ^ (top ? 0x19 : 0) ^ bytes[i]);
    }
    return c;
}
