// The end of a connection's start-up: the tables' check values, the title, the page mode, the
// device's software version, the automatic backup and the parameter tree.
#include "app/dialog_sheet.h"
#include "app/main_frame.h"
#include "app/page_services.h"
#include "app/page_tabs.h"

#include "device/automat.h"
#include "foundation/ansi_text.h"
#include "foundation/configuration.h"
#include "foundation/log.h"
#include "foundation/translation.h"
#include "foundation/window_messages.h"
#include "res/string_table.h"
#include "ui/child_property_sheet.h"

namespace {


// A narrow text's decimal value as the C library reads it: leading digits, 0 without any.
unsigned leadingNumber(const QByteArray &text)
{
    unsigned value = 0;
    // The loop stops at the first non-digit: "7a" gives 7, and an empty text or one starting with
    // a letter gives 0.
    for (const char c : text) {
        if (c < '0' || c > '9')
            break;
        value = value * 10 + static_cast<unsigned>(c - '0');
    }
    return value;
}

} // namespace

// Returns -1 when a check stops the start-up, otherwise 1 or 0, by whether the parameter tree
// request succeeded. The steps run in order: device object, table checksums, name and number,
// title, page mode, version check, automatic backup, list clearing, tree request.
platform::LResult CMainFrame::OnDataReady(platform::WParam pageMode)
{
    const char *source = "CMainFrame::OnDataReady";
    LogLine(3, source, __LINE__, QStringLiteral("Entry"));
    // Only a start-up ends with this message; the Qad probe's reader sends it too when its first
    // data set arrives before any device object exists.
    if (!m_automat.Current()) {
        LogLine(3, source, __LINE__, QStringLiteral("No device object: nothing to complete"));
        return -1;
    }
    if (!CheckTablesCrc()) {
        LogLine(3, source, __LINE__, QStringLiteral("Exit due Offline"));
        return -1;
    }
    const CAutomatHolder::Ptr automat = m_automat.Current();
    // Only Qad-family devices get their login menu and m_bLocked released here.
    if (automat && automat->m_Ident.cAutomatType == CDeviceStateRegister::FamilyQad) {
        EnableLoginMenu(true);
        m_bLocked = false;
    }
    m_bNavLocked = false;
    m_bDataReady = true;

    QString titleName;
    CStringB name;
    // When the name cannot be read, the number is not read either, and the title ends in an empty
    // name.
    if (automat && automat->GetAutomatName(&name) == 0) {
        automat->m_Ident.sAutomatName = name;
        CStringB number;
        automat->GetAutomatNumber(&number);
        // The device number is the device's software version word.
        automat->m_Ident.nAutomatNumber = static_cast<std::uint16_t>(number.trimmed().toUInt(nullptr, 16));
        titleName = ConvertToWide(name);
        LogLine(1, source, __LINE__,
                QStringLiteral("Caller=%1, AutomatName=%2, SW-Version=%3")
                    .arg(pageMode)
                    .arg(titleName)
                    .arg(automat->m_Ident.nAutomatNumber));
    } else {
        LogLine(3, source, __LINE__, QStringLiteral("No Automat name"));
    }
    setWindowTitle(QStringLiteral("Torva - ") + titleName);

    if (m_pDialogSheet) {
        m_pDialogSheet->SetPageMode(static_cast<int>(pageMode));
        platform::sendMessage(m_pDialogSheet->PageHandle(kInfoTab), WM_SHOWINFOMODE, 0, 0);
    }

    // An incompatible device is only a warning above login level 3; at level 3 or below, WM_CLOSE
    // is posted and the start-up ends.
    if (!IsCompatibleVersion()) {
        LogLine(2, source, __LINE__, TranslateText(345), true);
        if (LoginLevel() <= 3) {
            platform::postMessage(handle(), WM_CLOSE, 0, 0);
            return -1;
        }
    }

    if (IsLoginOnline()) {
        // The backup starts only when the backup tab is enabled, and only then is the flag
        // cleared; otherwise the flag stays set and a note is logged.
        if (m_pLoginDlg->IsAutoBackup()) {
            LogLine(2, source, __LINE__, QStringLiteral("Creating automatic startup backup"));
            if (m_pSheet && m_pSheet->IsTabEnabled(kBackupTab)) {
                m_pSheet->EnableTab(kBackupTab, true);
                // Making the backup tab the current one hides the information page.
                m_pSheet->SetCurFocus(kBackupTab);
                ShowWait(TranslateText(65160), true);
                platform::postMessage(m_pDialogSheet->PageHandle(kBackupTab), WM_STARTAUTOMATICBACKUP, 0, 0);
                m_pLoginDlg->SetAutoBackup(false);
            } else {
                LogLine(3, source, __LINE__, TranslateText(423), true);
            }
        }
        if (auto *coupling = m_pDialogSheet ? m_pDialogSheet->PageAs<ICouplingPageServices>(kCouplingTab) : nullptr) {
            coupling->ClearFuelLegCombo();
            LogLine(3, source, __LINE__, QStringLiteral("BetrArt List in Coupling initialized"));
        }
    }
    if (auto *trending = m_pDialogSheet ? m_pDialogSheet->PageAs<ITrendingPageServices>(4) : nullptr) {
        trending->ClearParamLists();
        LogLine(3, source, __LINE__, QStringLiteral("Tree and List deleted"));
    }
    LogLine(3, source, __LINE__, QStringLiteral("EetParamTree ..."));
    return GetParamTree(handle()) ? 1 : 0;
}

// Each bad checksum is logged on its own; either one hides the wait display, sets m_bClosing and
// posts WM_CLOSE.
bool CMainFrame::CheckTablesCrc()
{
    const char *source = "CMainFrame::CheckTablesCrc";
    if (!m_bParaInfoCrcOk)
        LogLine(1, source, __LINE__, QStringLiteral("Parameter file has incorrect CRC!"));
    if (!m_bLanguageCrcOk)
        LogLine(1, source, __LINE__, QStringLiteral("Language file has incorrect CRC!"));
    if (m_bParaInfoCrcOk && m_bLanguageCrcOk)
        return true;
    HideWait();
    m_bClosing = true;
    LogLine(1, source, __LINE__, TranslateText(334), true);
    platform::postMessage(handle(), WM_CLOSE, 0, 0);
    return false;
}

// Qen devices always pass; without a device object the check fails and logs empty values. Byte
// order matches numeric order only for equal widths: "0x99" counts as above "0x0102", because '9'
// > '0'.
bool CMainFrame::IsCompatibleVersion()
{
    QByteArray device;
    QByteArray minimum;
    const CAutomatHolder::Ptr automat = m_automat.Current();
    if (automat) {
        if (automat->m_Ident.cAutomatType == CConfiguration::TypeQen)
            return true;
        CStringB number;
        automat->GetAutomatNumber(&number);
        device = number;
        minimum = WideToAnsi(m_pConfiguration->GetMinSWVersion());
        // Compared as texts byte by byte, as the device numbers are written ("0x0102").
        if (device >= minimum)
            return true;
    }
    LogLine(1, "CMainFrame::IsCompatibleVersion", __LINE__,
            QStringLiteral("Incompatible SW Version detected! GG:%1 < Config:%2")
                .arg(QString::fromLatin1(device), QString::fromLatin1(minimum)));
    return false;
}

std::uint32_t CMainFrame::GetProgramVersion() const
{
    std::uint32_t version = 0;
    for (int field = 0; field < 4; ++field)
        version = (version << 8) | (leadingNumber(m_strVersion.mid(field * 3, 2)) & 0xFF);
    return version;
}

QString CMainFrame::VersionToString(std::uint32_t version)
{
    return QStringLiteral("%1.%2.%3.%4")
        .arg(version >> 24)
        .arg((version >> 16) & 0xFF)
        .arg((version >> 8) & 0xFF)
        .arg(version & 0xFF);
}

bool CMainFrame::IsVersionAtLeast(std::uint32_t version) const
{
    return GetProgramVersion() >= version;
}

bool CMainFrame::GetParamTree(platform::WindowHandle window)
{
    const CAutomatHolder::Ptr automat = m_automat.Current();
    if (!automat)
        return false;
    const bool result = automat->GetParamTree(window);
    LogLine(3, "CMainFrame::GetParamTree", __LINE__,
            QStringLiteral("m_hAutomat->GetParamTree(pPropPage) returned %1").arg(result ? 1 : 0));
    return result;
}

// If a first-init list is held, a copy owned by the message payload goes to the change-parameter
// page, with its count in lParam; m_pFirstInitParamArray itself stays filled.
platform::LResult CMainFrame::OnParamTree(platform::LParam length)
{
    const char *source = "CMainFrame::OnParamTree";
    LogLine(3, source, __LINE__, QStringLiteral("Entry, lenBuf=%1").arg(length));
    platform::sendMessage(handle(), WM_UPDATESTATE, 0, 0);
    platform::sendToChildren(handle(), WM_LANGUAGE, 0, 0);
    if (m_pFirstInitParamArray) {
        LogLine(3, source, __LINE__, QStringLiteral("m_pFirstInitParamArray is not empty"));
        if (m_pDialogSheet && m_pDialogSheet->Page(kChangeParameterTab)) {
            LogLine(3, source, __LINE__, QStringLiteral("M_FIRSTINIT_DONE will be sent"));
            auto list = std::make_unique<std::vector<CParamInfo>>(*m_pFirstInitParamArray);
            const auto count = static_cast<platform::LParam>(list->size());
            platform::postMessage(m_pDialogSheet->PageHandle(kChangeParameterTab), WM_FIRSTINIT, 0, count,
                                  platform::Payload::owned(std::move(list)));
        }
    }
    HideWait();
    return 1;
}

// The list taken from the payload replaces the stored one; the login dialog gets 0 when lParam is
// below 2, otherwise 6.
platform::LResult CMainFrame::OnFirstInitDone(platform::Message &message)
{
    m_pFirstInitParamArray = message.payload.take<std::vector<CParamInfo>>();
    if (m_pLoginDlg)
        platform::postMessage(m_pLoginDlg->Handle(), WM_NEXTSTEP, message.lParam < 2 ? 0 : 6, 0);
    return 0;
}

// The notice appears once; no shown code clears m_bFirstInitShown.
platform::LResult CMainFrame::OnFirstInitShow()
{
    if (m_bFirstInitShown)
        return 0;
    m_bFirstInitShown = true;
    LogLine(1, "CMainFrame::OnFirstInitShow", __LINE__, TranslateText(449), true);
    return 0;
}
