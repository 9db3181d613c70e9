// The device factory of the login dialog and the login record it writes.
#include "app/login_dlg.h"
#include "app/login_record.h"
#include "app/main_frame.h"

#include "device/automat.h"
#include "device/device_state.h"
#include "device/qad/automat_qad.h"
#include "device/qen/automat_qen.h"
#include "device/qen/automat_qen78.h"
#include "device/tag_file.h"
#include "device/vut/automat_vut.h"
#include "foundation/ansi_text.h"
#include "foundation/configuration.h"
#include "foundation/translation_tables.h"
#include "foundation/window_messages.h"
#include "ui/edi.h"

#include <QApplication>
#include <QCursor>

namespace {

// The wait cursor while the device object is made.
class WaitCursor {
public:
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
    WaitCursor(const WaitCursor &) = delete;
    WaitCursor &operator=(const WaitCursor &) = delete;
};

// A decimal number of a header text; empty or not a number is none.
std::optional<int> headerNumber(const CStringB &text)
{
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    return ok ? std::optional<int>(value) : std::nullopt;
}

// The object of the family with the settings it needs before it starts.
std::unique_ptr<CAutomat> makeAutomat(std::uint8_t family, const CConfiguration &configuration)
{
    // Every family on the bus shares its keys and codes with the program's settings.
    const auto withKeys = [&configuration](auto automat) {
        automat->SetDeviceKeys(configuration.GetDeviceKeys());
        return automat;
    };
    switch (family) {
    case device_state::FamilyVut:
        return withKeys(std::make_unique<CAutomatVut>());
    case device_state::FamilyQen:
        return withKeys(std::make_unique<CAutomatQen>());
    case device_state::FamilyQen78:
        return withKeys(std::make_unique<CAutomatQen78>());
    case device_state::FamilyQad: {
        auto qad = std::make_unique<CAutomatQad>();
        qad->SetLoginPasswords(WideToAnsi(configuration.GetQadPassword23()), WideToAnsi(configuration.GetQadPassword4()));
        return qad;
    }
    default:
        return nullptr;
    }
}

} // namespace

int CLoginDlg::SetAutomat()
{
    const WaitCursor wait;
    const platform::WindowHandle frame = m_frame.handle();
    if (!m_bOnlineMode) {
        // An offline file says which family wrote it and at which level; the level holds for
        // this file only.
        tUnloadHeader header;
        CTagFile::ReadBackupHeader(m_strDataFile, &header);
        const int family = headerNumber(header.AutomatID).value_or(device_state::FamilyVut);
        platform::sendMessage(frame, WM_DEVICESTATE, static_cast<platform::WParam>(family), device_state::SetFamily);
        m_nFileLevel = headerNumber(header.UserID).value_or(4);
    }
    CConfiguration &configuration = *m_frame.Configuration();
    const auto family = static_cast<std::uint8_t>(platform::sendMessage(frame, WM_DEVICESTATE, 0, device_state::GetFamily));
    if (!m_frame.CurrentAutomat()) {
        std::unique_ptr<CAutomat> automat = makeAutomat(family, configuration);
        if (!automat)
            return -3;
        const CStringB file = m_bOnlineMode ? CStringB() : m_strDataFile.toLocal8Bit();
        if (family == device_state::FamilyQad) {
            automat->Init(handle(), frame, m_bOnlineMode, file);
            platform::sendMessage(frame, WM_SYNCHQEN, 0, 0);
        } else {
            automat->Init(handle(), frame, m_bOnlineMode, file, m_frame.ErrorHandler());
        }
        m_frame.SetAutomat(std::move(automat));
        configuration.SetDeviceType(family);
        LoadTranslationTable(kParameterTable);
        if (!m_frame.CurrentAutomat())
            return -2;
    }
    m_frame.m_bDataReady = false;
    m_frame.CurrentAutomat()->m_Ident.cAutomatType = device_state::AutomatCode(family);
    return 0;
}

void CLoginDlg::SetPwdEbene()
{
    const CAutomatHolder::Ptr automat = m_frame.CurrentAutomat();
    if (!automat)
        return;
    FillLoginRecord(automat->m_Login, m_baPassword, GetLevel(), m_frame.Configuration()->GetComPort());
}
