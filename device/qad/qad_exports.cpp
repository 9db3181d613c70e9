#include "device/qad/qad_exports.h"

#include "device/qad/live_link.h"

#include "platform/message_window.h"

#include <algorithm>
#include <memory>

namespace {

using namespace std::chrono_literals;

std::unique_ptr<CSerialIO> g_pLink;
std::uint64_t g_nLinkNumber = 0;
qad::LinkOptions g_Options;

// The reader of a query: the link options without the link watch, whose word on the line's
// state would reach the frame as the state of whatever unit it talks to next.
CSerialIO::Options ListenOnly()
{
    CSerialIO::Options options = g_Options.serial;
    options.linkPeriod = std::chrono::milliseconds::zero();
    return options;
}

// Listens on one port for a Qad unit's frames: the reader runs on its own thread, and the
// window's timers look at what it found, so the thread that runs the user interface never
// waits for the line.
class QadQuery : public platform::MessageWindow {
public:
    QadQuery(std::uint64_t number, platform::WindowHandle answer, platform::MessageId message)
        : m_pProbe(std::make_unique<CSerialIO>(false, ListenOnly()))
        , m_nNumber(number)
        , m_hAnswer(answer)
        , m_nMessage(message)
    {
    }

    void Start(int port, platform::WindowHandle window, std::chrono::milliseconds wait)
    {
        if (!m_pProbe->Start(port, window)) {
            Answer(false);
            return;
        }
        platform::setWindowTimer(handle(), LookTimer, LookPeriod);
        platform::setWindowTimer(handle(), EndTimer, wait);
    }

protected:
    platform::LResult windowProc(platform::Message &message) override
    {
        if (message.id != platform::msg::Timer || !m_pProbe)
            return 0;
        // A frame that passes its check ends the wait at once; at the end of the wait, or when
        // the reader could not open its port, the answer is whether the receiver is locked on.
        QadFrameReceiver &receiver = m_pProbe->Receiver();
        if (receiver.WaitForCheckedFrame(0ms))
            Answer(true);
        else if (message.wParam == EndTimer || m_pProbe->ExitCode() != CSerialIO::ExitRunning)
            Answer(receiver.IsSynchronised());
        return 0;
    }

private:
    static constexpr std::uintptr_t LookTimer = 1;
    static constexpr std::uintptr_t EndTimer = 2;
    static constexpr std::chrono::milliseconds LookPeriod{20};

    // The port is free for the search's next step before the answer goes out.
    void Answer(bool found)
    {
        platform::killWindowTimer(handle(), LookTimer);
        platform::killWindowTimer(handle(), EndTimer);
        m_pProbe.reset();
        platform::postMessage(m_hAnswer, m_nMessage, found ? 1 : 0, static_cast<platform::LParam>(m_nNumber));
    }

    // Null once answered.
    std::unique_ptr<CSerialIO> m_pProbe;
    const std::uint64_t m_nNumber;
    const platform::WindowHandle m_hAnswer;
    const platform::MessageId m_nMessage;
};

std::unique_ptr<QadQuery> g_pQuery;
std::uint64_t g_nQueryNumber = 0;

void MakeLink(bool offline)
{
    g_pLink = std::make_unique<CSerialIO>(offline, g_Options.serial);
    ++g_nLinkNumber;
}

// Waits for the frames while the reader still runs: a frame that passes its check ends the
// wait at once, else the answer is whether the receiver is locked on at the end. A reader that
// could not open its port ends the wait at once.
bool WaitForFrames(CSerialIO &link, std::chrono::milliseconds timeout)
{
    constexpr std::chrono::milliseconds slice{20};
    const auto end = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        if (link.Receiver().WaitForCheckedFrame(std::clamp(left, std::chrono::milliseconds(0), slice)))
            return true;
        if (left <= slice || link.ExitCode() != CSerialIO::ExitRunning)
            return link.Receiver().IsSynchronised();
    }
}

CBlockData *Data()
{
    return g_pLink ? &g_pLink->Receiver().Data() : nullptr;
}

} // namespace

namespace qad {

CSerialIO *LiveLink()
{
    return g_pLink.get();
}

std::uint64_t LiveLinkNumber()
{
    return g_pLink ? g_nLinkNumber : 0;
}

void SetLinkOptions(LinkOptions options)
{
    g_Options = std::move(options);
}

LinkOptions DefaultLinkOptions()
{
    return {};
}

} // namespace qad

std::uint64_t _QueryQadDevice(int port, platform::WindowHandle window, platform::WindowHandle answer,
                              platform::MessageId message)
{
    _EndQadQuery();
    _DestroySerialIO();
    g_pQuery = std::make_unique<QadQuery>(++g_nQueryNumber, answer, message);
    g_pQuery->Start(port, window, g_Options.queryWait);
    return g_nQueryNumber;
}

void _EndQadQuery()
{
    g_pQuery.reset();
}

bool _Identify(int port, platform::WindowHandle window, bool offline, const CStringB &file)
{
    _DestroySerialIO();
    MakeLink(offline);
    g_pLink->Receiver().Data().SetNotifyWnd(window);
    if (offline) {
        // What the file held (or that it held nothing) the data model reports itself.
        g_pLink->Receiver().Data().ReadFromFile(file);
        return true;
    }
    return g_pLink->Start(port, window) && WaitForFrames(*g_pLink, g_Options.identifyWait);
}

bool _InitSerialIO(int port, platform::WindowHandle window)
{
    _DestroySerialIO();
    MakeLink(false);
    return g_pLink->Start(port, window);
}

bool _DestroySerialIO()
{
    if (!g_pLink)
        return true;
    const bool stopped = g_pLink->Stop();
    g_pLink.reset();
    return stopped;
}

void _PostInitSeq(platform::WindowHandle window)
{
    if (CBlockData *data = Data())
        data->SetNotifyWnd(window);
}

void _SetAppConfig(const tLogin &login, bool online, platform::WindowHandle mainWindow)
{
    if (CBlockData *data = Data())
        data->SetAppConfig(login, online, mainWindow);
}

void _SetFastData(platform::WindowHandle window, platform::MessageId message)
{
    if (g_pLink)
        g_pLink->Receiver().SetFastData(window, message);
}

void _SetLogin(int active)
{
    if (g_pLink)
        g_pLink->Receiver().SetActive(active != 0);
}

bool _GetParam(int nParNr, CParamInfoValue *record, int nIx)
{
    CBlockData *data = Data();
    return data && data->GetParam(nParNr, record, nIx);
}

bool _GetParamData(const std::vector<std::uint16_t> *numbers, std::vector<CParamData> *values)
{
    CBlockData *data = Data();
    return data && numbers && values && data->GetParamData(*numbers, *values);
}

bool _GetParamMap(CParamMap *copy)
{
    CBlockData *data = Data();
    if (!data || !copy)
        return false;
    // The reader thread changes the map; what leaves here is a copy made under its lock.
    std::lock_guard lock(data->Lock());
    CParamMap *map = nullptr;
    const bool empty = data->GetParamMap(&map);
    *copy = map ? *map : CParamMap();
    return empty;
}

bool _GetParamStatus(QStringList *lines)
{
    CBlockData *data = Data();
    return data && lines && data->GetParamStatus(*lines);
}

bool _GetParamTree(CParamTreeArray *tree)
{
    CBlockData *data = Data();
    return data && tree && data->GetParamTree(*tree);
}

bool _GetPeriodicData(int *value, int *phase)
{
    CBlockData *data = Data();
    return data && data->GetPeriodicData(value, phase);
}

bool _GetPageStr(int block, CStringB *text)
{
    CBlockData *data = Data();
    return data && data->GetPageStr(block, text);
}

bool _GetErrorHistoryInfos(tErrorHistory *history)
{
    CBlockData *data = Data();
    return data && history && data->GetErrorHistoryInfos(history);
}

int _GetDisconnectedSeconds()
{
    return g_pLink ? g_pLink->Receiver().GetSilentTicks() : 0;
}

bool _UnloadData(const CStringB &file, platform::WindowHandle window, platform::MessageId message)
{
    CBlockData *data = Data();
    return data && data->RequestUnload(file, window, message);
}

bool _BackupData(const CStringB &file, const CStringB &fileComplement)
{
    CBlockData *data = Data();
    return data && data->BackupData(file, fileComplement, {}, {}, {}, {});
}
