#include "device/qad/qad_exports.h"

#include "device/qad/live_link.h"

#include "platform/message_window.h"

#include <functional>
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

// Waits for a Qad unit's frames on a running reader without holding up the thread that runs
// the user interface: the window's timers look at what the reader found. It answers once, with
// true as soon as a frame passes its check, else at the end of the wait (or at once when the
// reader could not open its port, or with a silence limit when not a byte came within it) with
// whether the receiver is locked on. The answer may end the reader, never the wait itself.
class FrameWait : public platform::MessageWindow {
public:
    FrameWait(CSerialIO &reader, std::chrono::milliseconds wait, std::function<void(bool)> answer,
              std::chrono::milliseconds silence = std::chrono::milliseconds::zero())
        : m_Reader(reader)
        , m_Answer(std::move(answer))
    {
        platform::setWindowTimer(handle(), LookTimer, LookPeriod);
        platform::setWindowTimer(handle(), EndTimer, wait);
        if (silence > std::chrono::milliseconds::zero() && silence < wait)
            platform::setWindowTimer(handle(), SilenceTimer, silence);
    }

protected:
    platform::LResult windowProc(platform::Message &message) override
    {
        if (message.id != platform::msg::Timer || m_bAnswered)
            return 0;
        QadFrameReceiver &receiver = m_Reader.Receiver();
        if (receiver.WaitForCheckedFrame(0ms))
            Answer(true);
        else if (message.wParam == EndTimer || m_Reader.ExitCode() != CSerialIO::ExitRunning
                 || (message.wParam == SilenceTimer && !m_Reader.BytesSeen()))
            Answer(receiver.IsSynchronised());
        else if (message.wParam == SilenceTimer)
            platform::killWindowTimer(handle(), SilenceTimer);
        return 0;
    }

private:
    static constexpr std::uintptr_t LookTimer = 1;
    static constexpr std::uintptr_t EndTimer = 2;
    static constexpr std::uintptr_t SilenceTimer = 3;
    static constexpr std::chrono::milliseconds LookPeriod{20};

    void Answer(bool found)
    {
        m_bAnswered = true;
        platform::killWindowTimer(handle(), LookTimer);
        platform::killWindowTimer(handle(), EndTimer);
        platform::killWindowTimer(handle(), SilenceTimer);
        m_Answer(found);
    }

    CSerialIO &m_Reader;
    const std::function<void(bool)> m_Answer;
    bool m_bAnswered = false;
};

// A query's reader and its wait; the port is free again before the answer goes out.
struct QadQuery {
    std::unique_ptr<CSerialIO> probe;
    std::unique_ptr<FrameWait> wait;
};

std::unique_ptr<QadQuery> g_pQuery;
std::uint64_t g_nQueryNumber = 0;
// The wait of the live link's identification.
std::unique_ptr<FrameWait> g_pIdentify;

void MakeLink(bool offline)
{
    g_pLink = std::make_unique<CSerialIO>(offline, g_Options.serial);
    ++g_nLinkNumber;
}

bool EndLink()
{
    if (!g_pLink)
        return true;
    const bool stopped = g_pLink->Stop();
    g_pLink.reset();
    return stopped;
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
    const std::uint64_t number = ++g_nQueryNumber;
    auto query = std::make_unique<QadQuery>();
    query->probe = std::make_unique<CSerialIO>(false, ListenOnly());
    const bool started = query->probe->Start(port, window);
    QadQuery *self = query.get();
    const auto reply = [self, answer, message, number](bool found) {
        self->probe.reset();
        platform::postMessage(answer, message, found ? 1 : 0, static_cast<platform::LParam>(number));
    };
    g_pQuery = std::move(query);
    if (!started)
        reply(false);
    else
        self->wait = std::make_unique<FrameWait>(*self->probe, g_Options.queryWait, reply, g_Options.querySilence);
    return number;
}

void _EndQadQuery()
{
    g_pQuery.reset();
}

bool _Identify(int port, platform::WindowHandle window, bool offline, const CStringB &file,
               platform::WindowHandle answer, platform::MessageId message)
{
    _DestroySerialIO();
    MakeLink(offline);
    g_pLink->Receiver().Data().SetNotifyWnd(window);
    if (offline) {
        // What the file held (or that it held nothing) the data model reports itself.
        g_pLink->Receiver().Data().ReadFromFile(file);
        return true;
    }
    if (!g_pLink->Start(port, window))
        return false;
    const std::uint64_t number = g_nLinkNumber;
    g_pIdentify = std::make_unique<FrameWait>(*g_pLink, g_Options.identifyWait, [answer, message, number](bool found) {
        // A link whose unit sends nothing goes at once: its link watch would report a lost line.
        if (!found)
            EndLink();
        platform::postMessage(answer, message, found ? 1 : 0, static_cast<platform::LParam>(number));
    });
    return true;
}

bool _InitSerialIO(int port, platform::WindowHandle window)
{
    _DestroySerialIO();
    MakeLink(false);
    return g_pLink->Start(port, window);
}

bool _DestroySerialIO()
{
    g_pIdentify.reset();
    return EndLink();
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
