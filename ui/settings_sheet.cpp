/*
 * Runs the settings dialog: a property sheet of six pages sharing one configuration, plus OK and
 * Cancel. The constructor builds the pages under the sheet's window and adds them in tab order. It
 * also sets a leave check that asks the page being left. OK checks the changed pages' fields, then
 * OnApply stores each changed page and writes the configuration to the registry before the dialog
 * closes. OnLanguage retitles the tabs, sends WM_LANGUAGE to the pages and the dialog's children,
 * and translates the dialog itself.
 */
#include "ui/settings_sheet.h"

#include "foundation/configuration.h"
#include "foundation/local_path.h"
#include "foundation/log.h"
#include "foundation/translation.h"
#include "foundation/window_messages.h"
#include "res/string_table.h"
#include "ui/butt.h"
#include "ui/child_property_sheet.h"
#include "ui/common_settings.h"
#include "ui/delay_message_box.h"
#include "ui/email_settings.h"
#include "ui/language_settings.h"
#include "ui/main_window.h"
#include "ui/oem_settings.h"
#include "ui/storage_settings.h"

#include <QHBoxLayout>
#include <QIcon>
#include <QVBoxLayout>

#include <array>
#include <exception>
#include <functional>
#include <utility>

namespace {

constexpr std::uint16_t kSendToDescendantsFailed = 65010;
constexpr unsigned kDialogIconFile = 65102;
// Tab captions in tab order.
constexpr std::array<unsigned, 6> kTabTexts = {65041, 65042, 65044, 65045, 65046, 65133};

} // namespace

CSettingsSheet::CSettingsSheet(CConfiguration &configuration, QWidget *parent, const SerialPortSystem &ports)
    : CChildDialog(IDD, parent)
    , m_Configuration(configuration)
    , m_pSheet(new CChildPropertySheet(this, handle()))
{
    setWindowTitle(QStringLiteral("Settings"));
    const platform::WindowHandle pages = m_pSheet->handle();
    // The pages have no Qt parent; their parent window is the sheet's handle, whose children
    // OnLanguage sends WM_LANGUAGE to.
    m_pLanguage = new CLanguage(configuration, nullptr, pages);
    m_pCommon = new CCommonSettings(configuration, ports, nullptr, pages);
    m_pEmail = new CEmailSettings(configuration, nullptr, pages);
    m_pOem = new COEMSettings(configuration, nullptr, pages);
    m_pBackup = new CBackupSettings(configuration, nullptr, pages);
    m_pLog = new CLogSettings(configuration, nullptr, pages);
    m_pOk = new CButt(this, handle(), IDC_OK, QStringLiteral("&OK"));
    m_pCancel = new CButt(this, handle(), IDC_CANCEL, QStringLiteral("&Cancel"));
    LoadIcon();

    // OnInitDialog: the pages in tab order, the sheet at the dialog's origin, then translated.
    for (CSettingsPage *page : {static_cast<CSettingsPage *>(m_pLanguage), static_cast<CSettingsPage *>(m_pCommon),
                                static_cast<CSettingsPage *>(m_pOem), static_cast<CSettingsPage *>(m_pBackup),
                                static_cast<CSettingsPage *>(m_pLog), static_cast<CSettingsPage *>(m_pEmail)})
        m_pSheet->AddPage(page, page->windowTitle());
    // Leaving a tab is allowed when no page maps to it, or when that page's OnKillActive agrees.
    m_pSheet->SetLeaveCheck([this](int tab) {
        CSettingsPage *page = Page(static_cast<Tab>(tab));
        return !page || page->OnKillActive();
    });
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_pOk);
    buttons->addWidget(m_pCancel);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_pSheet, 1);
    layout->addLayout(buttons);
    m_pOk->setDefault(true);
    connect(m_pOk, &QPushButton::clicked, this, &CSettingsSheet::OnOK);
    connect(m_pCancel, &QPushButton::clicked, this, &QDialog::reject);
    // Mode 0 here gives the new tabs, pages and buttons their translated texts at once.
    OnLanguage(0, 0);
}

CSettingsSheet::~CSettingsSheet() = default;

void CSettingsSheet::LoadIcon()
{
    const QIcon icon(ToLocalPath(res::stringText(kDialogIconFile)));
    // An icon that could not be loaded has no sizes. The failure is then logged if the main window
    // exists, and shown in a message box otherwise.
    if (!icon.availableSizes().isEmpty()) {
        setWindowIcon(icon);
        return;
    }
    const QString text = QStringLiteral("It was not possible to load an icon");
    if (MainWindowHandle() != platform::WindowHandle::None) {
        if (CLog *log = AppLog())
            log->WriteEntry(false, 0, 3, QStringLiteral("CSettingsSheet::CSettingsSheet"), __LINE__, text);
    } else {
        CDelayMessageBox(this).Show(text, 0);
    }
}

CSettingsPage *CSettingsSheet::Page(Tab tab) const
{
    switch (tab) {
    case TabLanguage:
        return m_pLanguage;
    case TabCommon:
        return m_pCommon;
    case TabOem:
        return m_pOem;
    case TabBackup:
        return m_pBackup;
    case TabLog:
        return m_pLog;
    case TabEmail:
        return m_pEmail;
    }
    // Reached only for a value outside the six tabs.
    return nullptr;
}

void CSettingsSheet::OnOK()
{
    // Checked in this order; the first page that fails is shown and the dialog stays.
    const std::array<std::pair<Tab, std::function<bool()>>, 5> checks = {{
        {TabCommon, [this] { return m_pCommon->CheckFields(); }},
        {TabOem, [] { return true; }},
        {TabBackup, [this] { return m_pBackup->CheckFields(); }},
        {TabLog, [this] { return m_pLog->CheckFields(); }},
        {TabEmail, [this] { return m_pEmail->CheckFields(false); }},
    }};
    // Only changed pages are checked; the language page never is, and the OEM entry always passes.
    for (const auto &[tab, check] : checks) {
        if (Page(tab)->IsChanged() && !check()) {
            // The failing page's tab is brought to front, and nothing is applied or closed.
            m_pSheet->SetCurFocus(tab);
            return;
        }
    }
    OnApply();
    accept();
}

void CSettingsSheet::OnApply()
{
    if (CLog *log = AppLog())
        log->WriteEntry(false, 0, 2, QStringLiteral("CSettingsSheet::OnApply"), __LINE__, QStringLiteral("Button Apply"));
    // Mode 1 goes out before the language page applies and mode 0 after it, the latter as in the
    // constructor.
    if (m_pLanguage->IsChanged()) {
        // The main window changes the language of its own windows; this dialog is none of
        // them and follows the change itself, both passes around the reload.
        OnLanguage(0, 1);
        m_pLanguage->Apply();
        OnLanguage(0, 0);
    }
    // The other pages apply in this order, each only if it changed.
    for (CSettingsPage *page : {static_cast<CSettingsPage *>(m_pCommon), static_cast<CSettingsPage *>(m_pEmail),
                                static_cast<CSettingsPage *>(m_pOem), static_cast<CSettingsPage *>(m_pBackup),
                                static_cast<CSettingsPage *>(m_pLog)}) {
        if (page->IsChanged())
            page->Apply();
    }
    // The configuration is written to the registry on every apply, whether or not any page
    // changed.
    m_Configuration.WriteRegistry();
}

platform::LResult CSettingsSheet::OnLanguage(platform::WParam, platform::LParam mode)
{
    const QString source = QStringLiteral("CSettingsSheet::OnLanguage");
    try {
        for (std::size_t tab = 0; tab < kTabTexts.size(); ++tab)
            m_pSheet->SetTabText(static_cast<int>(tab), TranslateText(kTabTexts[tab]));
        if (CLog *log = AppLog())
            log->WriteEntry(false, 0, 3, source, __LINE__,
                            QString::asprintf("Sended message to descendants from SettingsSheet with %.6d",
                                              static_cast<int>(mode)));
        // The pages are reached first, through the sheet's children, then the dialog's own
        // children such as the buttons, and last the dialog's own text.
        platform::sendToChildren(m_pSheet->handle(), WM_LANGUAGE, 0, mode);
        platform::sendToChildren(handle(), WM_LANGUAGE, 0, mode);
        TranslateWindowText();
    } catch (const std::exception &) {
        if (CLog *log = AppLog())
            log->WriteResEntry(false, 0, 1, source, __LINE__, kSendToDescendantsFailed, QString());
    }
    return 0;
}

platform::LResult CSettingsSheet::windowProc(platform::Message &message)
{
    if (message.id == WM_LANGUAGE)
        return OnLanguage(message.wParam, message.lParam);
    return CChildDialog::windowProc(message);
}
