/*
 * Builds the page host. Each tab gets a page from the frame's page maker, or an empty widget when
 * there is no maker or it yields none. It then registers with the frame, translates itself and
 * starts in a page mode. SetPageMode gathers the device kind, tab mask, login level and backup
 * right into conditions, and page_modes plans from them which tabs are enabled and which gets
 * focus. Language changes arrive as WM_LANGUAGE and are passed on to the sheet's children; the
 * destructor unregisters from the frame.
 */
#include "app/dialog_sheet.h"

#include "app/main_frame.h"
#include "app/page_modes.h"

#include "device/device_state.h"
#include "device/automat.h"
#include "foundation/configuration.h"
#include "foundation/log.h"
#include "foundation/translation.h"
#include "foundation/translation_tables.h"
#include "foundation/window_messages.h"
#include "res/string_table.h"
#include "ui/child_property_sheet.h"

#include <QVBoxLayout>

#include <exception>

namespace {

// The device object's kind code of a Vut unit (not the register's family byte).
constexpr int kVutCode = device_state::AutomatCode(device_state::FamilyVut);
// Compared with the device object's kind code in SetPageMode, like kVutCode.
constexpr int kQen78Family = CConfiguration::TypeQen78;
// The program-module page needs a Qen7..8 unit from this device number on.
const QByteArray kModuleDeviceNumber = QByteArrayLiteral("0x0101");

} // namespace

CDialogSheet::CDialogSheet(CMainFrame &frame, QWidget *parent, platform::WindowHandle parentWindow)
    : QWidget(parent)
    , platform::MessageWindow(parentWindow)
    , m_frame(frame)
{
    setObjectName(QString::number(IDD));
}

CDialogSheet::~CDialogSheet()
{
    // Unregisters, so the frame keeps no pointer to this sheet or its tab widget once it is gone.
    m_frame.SetDialogSheet(nullptr, nullptr);
}

bool CDialogSheet::OnInitDialog()
{
    m_pSheet = new CChildPropertySheet(this, handle());
    const auto &maker = m_frame.Env().pageMaker;
    for (int tab = 0; tab < PageCount; ++tab) {
        QWidget *page = maker ? maker(tab, m_pSheet, m_pSheet->handle()) : nullptr;
        // Keeps every slot filled, so Page returns a widget for each valid index.
        if (!page)
            page = new QWidget(m_pSheet);
        // A page without a title of its own gets its tab's resource text; SetTabTexts translates
        // the tab later.
        if (page->windowTitle().isEmpty())
            page->setWindowTitle(res::stringText(kTabTexts[static_cast<std::size_t>(tab)]));
        m_pages[static_cast<std::size_t>(tab)] = page;
        m_pSheet->AddPage(page, page->windowTitle());
    }
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_pSheet);

    // The wait dialog and the registration come before the steps that can throw. After a throw the
    // sheet is still registered and laid out, but untranslated and without a page mode.
    m_frame.CreateWaitDlg();
    m_frame.SetDialogSheet(this, m_pSheet);
    try {
        LoadTranslationTable(kLanguageTable);
        m_frame.TranslateMenu(false);
        SetTabTexts();
        SetPageMode(1);
    } catch (const std::exception &) {
        if (CLog *log = m_frame.Log())
            log->WriteEntry(true, 0, 1, QStringLiteral("CDialogSheet::OnInitDialog"), __LINE__, TranslateText(65103));
    }
    return true;
}

void CDialogSheet::SetTabTexts()
{
    for (int tab = 0; tab < PageCount; ++tab)
        m_pSheet->SetTabText(tab, TranslateText(kTabTexts[static_cast<std::size_t>(tab)]));
}

void CDialogSheet::SetPageMode(int mode)
{
    const CAutomatHolder::Ptr automat = m_frame.CurrentAutomat();
    const ILoginDlg *login = m_frame.LoginDlg();
    // -1 marks the absence of a device, so neither family comparison below can match.
    const int family = automat ? automat->m_Ident.cAutomatType : -1;
    const int level = login ? login->GetLevel() : 0;

    page_modes::tConditions conditions;
    conditions.mask = page_modes::EffectiveTabMask(automat != nullptr, automat ? automat->GetTabMask() : 0,
                                                   family == kVutCode, login != nullptr, login && login->IsOnline());
    conditions.coupling = family == kVutCode && level > 0;
    // The program-module condition is computed only for a Qen7..8 unit at level 2 or above;
    // otherwise it keeps the value tConditions gives it.
    if (family == kQen78Family && level >= 2) {
        CStringB number;
        // Fills number with the device number text. Against the threshold "0x0101", "0x0102"
        // enables the page and "0x0100" does not.
        automat->GetAutomatNumber(&number);
        // Compared as texts byte by byte, as the device numbers are written.
        conditions.programModule = number >= kModuleDeviceNumber;
    }
    conditions.backupRight = m_frame.GetUserBackupRights().backupTab;
    // The mode is stored before planning, so it is recorded even when PlanTabs refuses it and the
    // tabs stay as they were.
    m_frame.m_nPageMode = static_cast<std::uint8_t>(mode);

    page_modes::tTabPlan plan;
    // A refused plan leaves every tab and the focus unchanged.
    if (!page_modes::PlanTabs(mode, conditions, plan))
        return;
    for (int tab = 0; tab < PageCount; ++tab)
        EnableTabIf(0xFF, tab, plan.enabled[static_cast<std::size_t>(tab)]);
    m_pSheet->SetCurFocus(plan.focus);
}

void CDialogSheet::EnableTabIf(std::uint8_t mask, int tab, bool condition)
{
    // Shifts the tab's bit down to bit 0: with mask 0x05, tab 2 gives 1 and tab 1 gives 0.
    m_pSheet->EnableTab(tab, condition && ((mask >> tab) & 1));
}

QString CDialogSheet::GetPageCaption(int tab) const
{
    QWidget *page = Page(tab);
    // Translates the title the page currently holds.
    return page ? TranslateString(page->windowTitle()) : QString();
}

QWidget *CDialogSheet::Page(int tab) const
{
    return tab >= 0 && tab < PageCount ? m_pages[static_cast<std::size_t>(tab)] : nullptr;
}

platform::WindowHandle CDialogSheet::PageHandle(int tab) const
{
    // Only pages that are also message windows have a handle. Other pages, and out-of-range tabs,
    // answer WindowHandle::None.
    const auto *window = dynamic_cast<const platform::MessageWindow *>(Page(tab));
    return window ? window->handle() : platform::WindowHandle::None;
}

platform::LResult CDialogSheet::windowProc(platform::Message &message)
{
    if (message.id == WM_LANGUAGE)
        return OnLanguage(message.lParam);
    return platform::MessageWindow::windowProc(message);
}

platform::LResult CDialogSheet::OnLanguage(platform::LParam mode)
{
    try {
        SetTabTexts();
        // The tab texts come first; then the same language mode is sent on to every child of the
        // sheet.
        platform::sendToChildren(m_pSheet->handle(), WM_LANGUAGE, 0, mode);
    } catch (const std::exception &) {
        // Failures are logged, not rethrown, and the message still answers 0.
        if (CLog *log = m_frame.Log())
            log->WriteEntry(true, 0, 1, QStringLiteral("CDialogSheet::OnLanguage"), __LINE__, TranslateText(65010));
    }
    return 0;
}
