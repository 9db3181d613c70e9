#include "device/qad/qad_exports.h"

#include "device/qad/live_link.h"

#include <algorithm>
#include <memory>

namespace {

std::unique_ptr<CSerialIO> g_pLink;
std::uint64_t g_nLinkNumber = 0;
qad::LinkOptions g_Options;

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

bool _QueryQadDevice(int port, platform::WindowHandle window)
{
    _DestroySerialIO();
    CSerialIO probe(false, g_Options.serial);
    if (!probe.Start(port, window))
        return false;
    const bool found = WaitForFrames(probe, g_Options.queryWait);
    probe.Stop();
    return found;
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
