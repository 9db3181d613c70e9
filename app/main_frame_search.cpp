// The frame's road from no device to a login dialog that knows what is connected: the device
// search, the adapter's port, the Qad query, the bus probe and the login-dialog request.
#include "app/dialog_sheet.h"
#include "app/main_frame.h"

#include "device/device_state.h"
#include "device/qad/qad_exports.h"
#include "foundation/configuration.h"
#include "foundation/log.h"
#include "foundation/translation.h"
#include "foundation/window_messages.h"
#include "link/ping_hul.h"
#include "platform/com_port_map.h"
#include "res/string_table.h"
#include "ui/dlg_conn_error.h"
#include "ui/wait_for_end.h"

#include <algorithm>
#include <vector>

namespace {

// The node given to CPingHul::Start to probe.
constexpr int kProbeNode = 3;

// Display name of a family code for OnPingHul. An unknown code gives an empty string, which
// OnPingHul reports as another device.
QString familyText(platform::WParam family)
{
    switch (family) {
    case 0:
        return QStringLiteral("Vut27/37, Vut26/36");
    case 1:
        return QStringLiteral("Qen1..6");
    case 2:
        return QStringLiteral("Dyo 2x");
    case 3:
        return QStringLiteral("Lix");
    case 4:
        return QStringLiteral("Qen7..8");
    default:
        return {};
    }
}

} // namespace

// Starts a device search. With a port already open it only shows a wait, keeps the requester and
// lets TIMERID_LOGIN take over, after 100 ms on the first search and 5 s later. Otherwise it
// settles the port and saves the requester, the message and the port in members. It then starts
// the Qad query, whose answer OnQadQuery matches by the number kept in m_nQadQuery.
platform::LResult CMainFrame::OnQueryDevice(platform::WParam notifyParam, platform::LParam msg)
{
    const char *source = "CMainFrame::OnQueryDevice";
    const platform::WindowHandle notify = platform::handleFromParam(notifyParam);
    m_bDataReady = false;
    platform::sendMessage(handle(), WM_UPDATESTATE, 1, 0);

    if (m_pErrorHandler->IsComOpen()) {
        // A connection exists: it is closed first, then the search runs again.
        ShowWait(TranslateText(397), true);
        if (notify != platform::WindowHandle::None) {
            m_pQueryWnd = notify;
            m_nQueryMsg = static_cast<platform::MessageId>(msg);
        }
        platform::setWindowTimer(handle(), TIMERID_LOGIN, std::chrono::milliseconds(m_bFirstSearch ? 100 : 5000));
        m_bFirstSearch = false;
        return 0;
    }

    ShowWait(TranslateText(308), true);
    LogLine(3, source, __LINE__, QStringLiteral("Query Hul device ..."));
    int port = m_pConfiguration->GetComPort();
    // A configured port counts as new only after the first search, and only when it differs from
    // the port the error handler last used; configured 4 after a session on 3 gives m_bNewCom
    // true. Port 0 means search: the port found is saved to the configuration and counts as new.
    if (port != 0) {
        m_bNewCom = m_bFirstSearch ? false : port != m_pErrorHandler->GetComNumber();
    } else {
        m_bNewCom = true;
        port = FindComPort();
        m_pConfiguration->SetComPort(port);
        m_pConfiguration->WriteRegistry();
    }
    LogLine(3, source, __LINE__,
            QStringLiteral("EH-Com=not opened, Cfg-Com=%1, bNewCom=%2").arg(port).arg(m_bNewCom ? 1 : 0));

    // A Qad unit's stream takes up to two seconds to show: the search goes on with the query's
    // answer, and the program answers its user meanwhile.
    m_hSearchNotify = notify;
    m_nSearchMsg = static_cast<platform::MessageId>(msg);
    m_nSearchPort = port;
    m_nQadQuery = _QueryQadDevice(port, notify, handle(), QadQueryMessage());
    return 0;
}

platform::MessageId CMainFrame::QadQueryMessage()
{
    static const platform::MessageId id = platform::registerMessage("QadQueryAnswer");
    return id;
}

// Continues the search with the Qad query's answer, using what OnQueryDevice saved. A found Qad
// unit sets the family and state and asks for the login dialog: typ 0 when the dialog exists, else
// typ 1. Otherwise an adapter port goes on to the Hul probe. A plain port either retries the
// search with the port cleared or reports that no device was found; with no requester it asks for
// typ 2.
platform::LResult CMainFrame::OnQadQuery(platform::WParam found, platform::LParam number)
{
    // The answer of a query that a later search replaced.
    if (m_nQadQuery == 0 || static_cast<std::uint64_t>(number) != m_nQadQuery)
        return 0;
    // Cleared so that a repeated answer is ignored.
    m_nQadQuery = 0;
    if (m_bClosing)
        return 0;
    const char *source = "CMainFrame::OnQueryDevice";
    const platform::WindowHandle notify = m_hSearchNotify;
    const platform::WParam notifyParam = platform::toWParam(notify);
    const platform::LParam msg = m_nSearchMsg;
    const int port = m_nSearchPort;
    if (found != 0) {
        LogLine(3, source, __LINE__, QStringLiteral("Qad detected."));
        m_nQadPort = port;
        m_bDetected = true;
        OnDeviceType(CDeviceStateRegister::FamilyQad, device_state::SetFamily);
        OnDeviceType(0, device_state::SetStatus);
        if (m_pLoginDlg) {
            m_pLoginDlg->InitUser(true);
            platform::postMessage(handle(), WM_LOGINDLG, 0, 5);
        } else {
            platform::postMessage(handle(), WM_LOGINDLG, 1, 4);
        }
        return 0;
    }

    if (IsAdapterComPort(port, m_env.serialPorts)) {
        LogLine(4, source, __LINE__, QStringLiteral("COM-port typ is USB; starting Hul recognition ..."));
        QueryHulDevice(notify, static_cast<platform::MessageId>(msg));
        return 0;
    }

    LogLine(3, source, __LINE__, QStringLiteral("Hul detected, no USB-Com port"));
    // With a requester and a port from an earlier session, the port is cleared and the query
    // reposted, so the next pass runs FindComPort. A port that is already new gives the not-found
    // text instead.
    if (notify != platform::WindowHandle::None && !m_bNewCom) {
        LogLine(1, source, __LINE__, QStringLiteral("Device on COM%1 not found. Trying to find new COM ...").arg(port));
        m_pConfiguration->SetComPort(0);
        m_pConfiguration->WriteRegistry();
        platform::postMessage(handle(), WM_QUERYDEVICE, notifyParam, msg);
    } else if (notify != platform::WindowHandle::None) {
        LogLine(1, source, __LINE__, TranslateText(288), true);
        platform::postMessage(handle(), WM_LOGINDLG, 1, 6);
        m_bNewCom = false;
    } else {
        m_bDetected = false;
        platform::postMessage(handle(), WM_LOGINDLG, 2, 7);
    }
    return 0;
}

// Asks once for the count and once for the list, keeping at most as many ports as were counted. An
// adapter port is preferred, then the first port with a positive number, and 0 when there is none.
// Example: COM1 plain and COM5 on an adapter gives 5.
int CMainFrame::FindComPort()
{
    const int count = EnumSerialPorts(nullptr, 0, false, m_env.serialPorts);
    if (count <= 0)
        return 0;
    std::vector<tSerialPortInfo> ports(static_cast<std::size_t>(count));
    const int listed = EnumSerialPorts(ports.data(), count, false, m_env.serialPorts);
    // A list shorter than the count shrinks the vector; a negative answer empties it.
    ports.resize(static_cast<std::size_t>(std::clamp(listed, 0, count)));
    for (const tSerialPortInfo &info : ports) {
        if (info.adapter) {
            if (const int number = platform::comPortNumber(info.portName); number > 0)
                return number;
        }
    }
    for (const tSerialPortInfo &info : ports) {
        if (const int number = platform::comPortNumber(info.portName); number > 0)
            return number;
    }
    return 0;
}

// Opens the configured port and starts the Hul probe on it; a failed open asks for the login
// dialog as typ 1 and returns -1. A new CPingHul replaces any earlier one, and the probe is given
// notify and msg.
int CMainFrame::QueryHulDevice(platform::WindowHandle notify, platform::MessageId msg)
{
    const int port = m_pConfiguration->GetComPort();
    if (!m_pErrorHandler->ComInit(handle(), port)) {
        platform::postMessage(handle(), WM_LOGINDLG, 1, 8);
        return -1;
    }
    m_bDisconnecting = false;
    m_bDetected = false;
    m_pPingHul = std::make_unique<CPingHul>();
    const int result = m_pPingHul->Start(m_pErrorHandler.get(), kProbeNode, notify, msg);
    LogLine(3, "CMainFrame::QueryHulDevice", __LINE__, QStringLiteral("PingHul.Start returned %1").arg(result));
    return result;
}

// Handles the probe's report, recording the status before the family. Family 0xFF with status 0xFE
// is the timeout and keeps the CPingHul. Family 0xFF with status 0xFF closes the port and, when
// closing after the sequences have ended, closes the window. Anything else is a detected device.
// Then the login dialog is asked for: typ 3 after a link error, typ 1 for status 0xFF unless
// closing, else typ 2.
platform::LResult CMainFrame::OnPingHul(platform::WParam family, platform::LParam status)
{
    const char *source = "CMainFrame::OnPingHul";
    ShowWait(TranslateText(305), true);
    LogLine(2, source, __LINE__, res::stringText(305));
    OnDeviceType(static_cast<platform::WParam>(status), device_state::SetStatus);
    OnDeviceType(family, device_state::SetFamily);
    LogLine(3, source, __LINE__, QStringLiteral("Ping Hul Device=%1, Status=%2").arg(family).arg(status));

    const bool noFamily = family == 0xFF;
    if (noFamily && status == 0xFE) {
        if (!m_bClosing)
            ShowWait(TranslateString(QStringLiteral("Timeout occured. Hul device not found.")), true);
        LogLine(3, source, __LINE__, QStringLiteral("Timeout occured from PingHul."));
    } else {
        if (noFamily && status == 0xFF) {
            m_pErrorHandler->ComClose();
            HideWait();
            if (m_bClosing && m_bSeqsEnded)
                platform::postMessage(handle(), WM_CLOSE, 0, 0);
        } else {
            m_bDetected = true;
            const QString name = familyText(family);
            const QString text = name.isEmpty() ? QStringLiteral("Other device")
                                                : QStringLiteral("Hul device detected: ") + name;
            // The prefix is translated for the wait text, while the log keeps it untranslated. An
            // unknown family shows "Other device" untranslated in both.
            ShowWait(name.isEmpty() ? text : TranslateString(QStringLiteral("Hul device detected: ")) + name, true);
            LogLine(1, source, __LINE__, text);
        }
        m_pPingHul.reset();
    }

    // A link error takes priority over the status, and the flag is reset here.
    if (m_bLinkError) {
        m_bLinkError = false;
        platform::postMessage(handle(), WM_LOGINDLG, 3, 11);
    } else if (status == 0xFF) {
        if (!m_bClosing)
            platform::postMessage(handle(), WM_LOGINDLG, 1, 13);
    } else {
        platform::postMessage(handle(), WM_LOGINDLG, 2, 12);
    }
    return 0;
}

// Ignored while closing. Creates the login dialog once through the environment's factory and the
// connection-error dialog once, both hidden, then hides the wait and acts on typ. 0 and 4 set the
// delete flag and start the dialog, and 4 also sets page mode 1 when the dialog sheet exists. 3
// clears the flag and starts. 1 shows the dialog and, for caller 2, arms a start for the next typ
// 2. Typ 2 starts when the flag is set or a start is armed, else shows the dialog.
platform::LResult CMainFrame::OnLoginDlg(platform::WParam typ, platform::LParam caller)
{
    if (m_bClosing)
        return 0;
    if (!m_pLoginDlg && m_env.loginDialog) {
        m_pLoginDlg = m_env.loginDialog(*this);
        if (m_pLoginDlg)
            m_pLoginDlg->HideDialog();
    }
    if (m_pLoginDlg)
        m_pLoginDlg->ShowCautionOnce();
    LogLine(4, "CMainFrame::OnLoginDlg", __LINE__,
            QStringLiteral("Caller=%1, Typ=%2, DeleteAutomat=%3")
                .arg(caller)
                .arg(typ)
                .arg(m_pLoginDlg && m_pLoginDlg->GetDeleteAutomat() ? 1 : 0));
    if (!m_pConnErrorDlg) {
        m_pConnErrorDlg = new CDlgConnError(this);
        m_pConnErrorDlg->hide();
    }
    HideWait();
    if (!m_pLoginDlg)
        return 0;

    // Starting posts WM_STARTUP to the dialog, so the start runs after this handler returns.
    const auto start = [this] { platform::postMessage(m_pLoginDlg->Handle(), WM_STARTUP, 0, 0); };
    switch (typ) {
    case 0:
        m_pLoginDlg->SetDeleteAutomat(true);
        start();
        break;
    case 1:
        m_pLoginDlg->ShowDialog();
        if (caller == 2)
            m_bStartAtNextSearch = true;
        break;
    case 2:
        if (m_pLoginDlg->GetDeleteAutomat()) {
            start();
        } else if (m_bStartAtNextSearch) {
            m_bStartAtNextSearch = false;
            start();
        } else {
            m_pLoginDlg->ShowDialog();
        }
        break;
    case 3:
        m_pLoginDlg->SetDeleteAutomat(false);
        start();
        break;
    case 4:
        if (m_pDialogSheet)
            m_pDialogSheet->SetPageMode(1);
        m_pLoginDlg->SetDeleteAutomat(true);
        start();
        break;
    default:
        break;
    }
    return 0;
}
