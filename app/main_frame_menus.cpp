// The menu bar with its states and translation, the language change, the help document, the
// status-bar prompts and the configuration written into the log at start.
#include "app/main_frame.h"

#include "device/automat.h"
#include "foundation/configuration.h"
#include "foundation/log.h"
#include "foundation/message_box_style.h"
#include "foundation/translation.h"
#include "foundation/translation_tables.h"
#include "foundation/window_messages.h"
#include "ui/child_property_sheet.h"
#include "ui/status_bar_ext.h"
#include "ui/tool_bar_torva.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QMenuBar>
#include <QUrl>

namespace {

// One command of a pop-up. CreateMenuBar sets the shortcut only when it differs from UnknownKey,
// so keeping the default gives the item no shortcut.
struct tMenuItem {
    const char *text; // untranslated; null: a separator
    platform::WParam id;
    QKeySequence::StandardKey shortcut = QKeySequence::UnknownKey;
};

// A top-level entry of the bar. A nonzero id puts a command directly on the bar and its items are
// not read; id 0 builds a pop-up from the items in their order.
struct tMenuEntry {
    const char *text;
    platform::WParam id; // 0: a pop-up with the items
    std::vector<tMenuItem> items;
};

// The main menu.
const std::vector<tMenuEntry> &mainMenu()
{
    // Built once on first use. This order is the order of the bar and also the order in which
    // TranslateSubMenu numbers the texts it stores, so moving, adding or removing an entry shifts
    // every stored index after it.
    static const std::vector<tMenuEntry> menu = {
        {"&File",
         0,
         {{"Print Pre&view", cmd::FilePrintPreview},
          {"&Print ...", cmd::PrintPage, QKeySequence::Print},
          {"Repor&t ...", cmd::PrintReport},
          {nullptr, 0},
          {"E&xit", cmd::AppExit, QKeySequence::Quit}}},
        {"&Login", cmd::Login, {}},
        {"&Settings", cmd::Settings, {}},
        {"&Tools", 0, {{"&Change password", cmd::ChangePassword}, {nullptr, 0}}},
        {"Time&out", cmd::TimeoutMenu, {}},
        {"&Help", 0, {{"&Help Topics", cmd::HelpFinder, QKeySequence::HelpContents}, {nullptr, 0}, {"&About Torva", cmd::AppAbout}}},
    };
    return menu;
}

// Applied after the menu bar is set, so the frame cannot be shrunk below this size.
constexpr QSize kMinimumSize(890, 690);
// Text identifiers for TranslateText: the prompt sent when a pop-up closes, and the two failure
// texts of WinHelp, of which only kHelpMissing takes the path as %1.
constexpr unsigned kIdleMessage = 57345;
constexpr unsigned kHelpMissing = 65350;
constexpr unsigned kHelpViewerMissing = 65351;

} // namespace

// Makes one command action owned by the bar or pop-up that shows it. It tags the action with the
// command id that EnableCommand and EnableMenuCommand look up, and turns triggering into a
// WM_COMMAND with that id as wParam.
QAction *CMainFrame::AddMenuCommand(QWidget *menu, const QString &text, platform::WParam id)
{
    auto *action = new QAction(text, menu);
    CToolBarTorva::SetCommandId(action, static_cast<unsigned>(id));
    // Kept so EnableCommand reaches the commands on the bar and in every pop-up without walking
    // the widgets.
    m_commandActions.emplace_back(action);
    connect(action, &QAction::triggered, this, [this, id] { platform::sendMessage(handle(), WM_COMMAND, id, 0); });
    // The prompt of the command in the message pane while the pointer rests on it.
    connect(action, &QAction::hovered, this, [this, id] { platform::sendMessage(handle(), WM_SETMESSAGESTRING, id, 0); });
    menu->addAction(action);
    return action;
}

void CMainFrame::CreateMenuBar()
{
    auto *bar = new QMenuBar(this);
    for (const tMenuEntry &entry : mainMenu()) {
        // A command on the bar itself: no pop-up is made and the entry's items are ignored.
        if (entry.id != 0) {
            AddMenuCommand(bar, QString::fromLatin1(entry.text), entry.id);
            continue;
        }
        auto *popup = new QMenu(QString::fromLatin1(entry.text), bar);
        // When any pop-up closes, the message pane is asked to drop the passing prompt. The idle
        // text is lent by pointer, not handed over, so it may be read only during this send.
        connect(popup, &QMenu::aboutToHide, this, [this] {
            const QString idle = TranslateText(kIdleMessage);
            platform::sendMessage(handle(), WM_POPMESSAGESTRING, 0, 0, platform::Payload::borrowed(&idle));
        });
        for (const tMenuItem &item : entry.items) {
            // A null text marks a separator, which gets no command and no id.
            if (!item.text) {
                popup->addSeparator();
                continue;
            }
            QAction *action = AddMenuCommand(popup, QString::fromLatin1(item.text), item.id);
            if (item.shortcut != QKeySequence::UnknownKey)
                action->setShortcut(item.shortcut);
        }
        bar->addMenu(popup);
    }
    setMenuBar(bar);
    setMinimumSize(kMinimumSize);
}

// Enables or disables every recorded action with the id, so a command that appears twice changes
// in both places. Null entries in the list are skipped.
void CMainFrame::EnableCommand(platform::WParam id, bool enable)
{
    for (QAction *action : m_commandActions) {
        if (action && CToolBarTorva::CommandId(action) == id)
            action->setEnabled(enable);
    }
}

// Searches only the actions under the menu bar; findChildren is recursive, and pop-ups and their
// actions are parented below the bar. Does nothing while the menu widget is not a QMenuBar, for
// instance before CreateMenuBar.
void CMainFrame::EnableMenuCommand(platform::WParam id, bool enable)
{
    auto *bar = qobject_cast<QMenuBar *>(menuWidget());
    if (!bar)
        return;
    for (QAction *action : bar->findChildren<QAction *>()) {
        if (CToolBarTorva::CommandId(action) == id)
            action->setEnabled(enable);
    }
}

void CMainFrame::TranslateMenu(bool fromStored)
{
    auto *bar = qobject_cast<QMenuBar *>(menuWidget());
    if (!bar)
        return;
    // Refreshes the enabled states first. Passing 1 keeps OnUpdateMenus from sending
    // WM_UPDATESTATE to the sheet.
    OnUpdateMenus(1);
    // The index runs depth-first over the whole menu and must start at 0 to line up with
    // m_astrMenuTexts.
    int index = 0;
    TranslateSubMenu(bar->actions(), index, fromStored);
}

// Gives each titled action a running index and keeps its untranslated text at that index in
// m_astrMenuTexts. With fromStored the stored text is translated, since the action already shows a
// translation; otherwise, or when the list is too short, the shown text is taken as untranslated
// and inserted. Example with the default menu: File 0, Print Preview 1, Print 2, Report 3, Exit 4,
// Login 5, Settings 6, Tools 7, Change password 8, Timeout 9.
void CMainFrame::TranslateSubMenu(const QList<QAction *> &items, int &index, bool fromStored)
{
    const char *source = "CMainFrame::TranslateSubMenu";
    for (QAction *item : items) {
        // Separators and empty texts take no index, so the numbering repeats on each pass while
        // the menu's shape is unchanged.
        if (item->isSeparator() || item->text().isEmpty())
            continue;
        QString untranslated;
        if (fromStored && index < m_astrMenuTexts.size()) {
            untranslated = m_astrMenuTexts.at(index);
        } else {
            untranslated = item->text();
            m_astrMenuTexts.insert(index, untranslated);
        }
        ++index;
        const QString translated = TranslateString(untranslated);
        item->setText(translated);
        LogLine(4, source, __LINE__, QStringLiteral("Menu Translation OK: %1 %2").arg(untranslated, translated));
        // A pop-up's title is set apart from its action's text. Its items follow with the same
        // counter, right after their parent's index.
        if (QMenu *popup = item->menu()) {
            popup->setTitle(translated);
            TranslateSubMenu(popup->actions(), index, fromStored);
        }
    }
}

// Starts from a fixed base: the print, report and password commands are off and Settings is on.
// More is enabled only while a device object exists and the frame is neither closing nor
// disconnecting. Example: online at login level 3 with a non-Qad device gives Print Preview and
// Change password on and Report off; offline gives Report on. Print stays off on every path here,
// and Exit and Login are only ever switched on here.
platform::LResult CMainFrame::OnUpdateMenus(platform::WParam wParam)
{
    for (const platform::WParam id : {cmd::ChangePassword, cmd::PrintReport, cmd::FilePrintPreview, cmd::PrintPage})
        EnableMenuCommand(id, false);
    EnableMenuCommand(cmd::Settings, true);
    // Taken once so every check below sees the same device object.
    const CAutomatHolder::Ptr automat = m_automat.Current();
    if (automat && !m_bClosing && !m_bDisconnecting) {
        const bool online = IsLoginOnline();
        EnableMenuCommand(cmd::FilePrintPreview, online);
        EnableMenuCommand(cmd::PrintReport, !online);
        EnableMenuCommand(cmd::AppExit, true);
        EnableMenuCommand(cmd::ChangePassword,
                          LoginLevel() >= 3 && online && automat->m_Ident.cAutomatType != CDeviceStateRegister::FamilyQad);
        EnableMenuCommand(cmd::Login, true);
    }
    // wParam 1 is the call from TranslateMenu; any other value also tells the sheet to update its
    // state.
    if (wParam != 1 && m_pSheet)
        platform::sendMessage(m_pSheet->handle(), WM_UPDATESTATE, 0, 0);
    return 0;
}

// Switches language in two passes around the table reload. First the frame's children, the status
// bar's children and the login dialog's descendants get WM_LANGUAGE with lParam 1; then both
// tables load. Only after the check passes do the windows get lParam 0 and the menu is rebuilt
// from its stored untranslated texts. An exception is logged, and the result is then 0.
platform::LResult CMainFrame::OnLanguage()
{
    const char *source = "CMainFrame::OnLanguage";
    try {
        CChildPropertySheet::ShowIdVector();
        // The windows put their untranslated texts back, then take the new language's.
        platform::sendToChildren(handle(), WM_LANGUAGE, 0, 1);
        if (m_pStatusBar)
            platform::sendToChildren(m_pStatusBar->handle(), WM_LANGUAGE, 0, 1);
        LoadTranslationTable(kParameterTable);
        LoadTranslationTable(kLanguageTable);
        const platform::WindowHandle login = LoginDialog();
        if (login != platform::WindowHandle::None)
            platform::sendToDescendants(login, WM_LANGUAGE, 0, 1);
        // Returning here leaves the windows with the texts the first pass put back.
        if (!CheckTablesCrc())
            return -1;
        platform::sendToChildren(handle(), WM_LANGUAGE, 0, 0);
        if (m_pStatusBar)
            platform::sendToChildren(m_pStatusBar->handle(), WM_LANGUAGE, 0, 0);
        // true: the shown menu texts are already translations, so the stored originals are
        // translated instead.
        TranslateMenu(true);
        // Only the login dialog itself gets the second pass; its descendants were sent only the
        // first.
        if (login != platform::WindowHandle::None)
            platform::sendMessage(login, WM_LANGUAGE, 0, 0);
    } catch (const std::exception &) {
        LogLine(1, source, __LINE__, TranslateText(65010), true);
    }
    return 0;
}

// Turns backslashes into slashes and resolves the name against the current working folder; an
// absolute name stays as it is. Example: help\en.pdf with the working folder /opt/app gives
// /opt/app/help/en.pdf.
QString CMainFrame::HelpDocumentPath() const
{
    // The language table names the document of the language, relative to the working folder.
    QString path = m_strHelpFile;
    path.replace(u'\\', u'/');
    return QDir::current().absoluteFilePath(path);
}

// Opens the help document with the environment's opener when one is set, else with the desktop's
// handler for the file URL. An empty name, or a path that is not a file, logs the missing-document
// text with the path. A file that the opener does not accept logs the viewer text.
void CMainFrame::WinHelp()
{
    const QString path = HelpDocumentPath();
    const bool exists = !m_strHelpFile.isEmpty() && QFileInfo(path).isFile();
    if (exists && (m_env.openDocument ? m_env.openDocument(path) : QDesktopServices::openUrl(QUrl::fromLocalFile(path))))
        return;
    const QString text = exists ? TranslateText(kHelpViewerMissing) : TranslateText(kHelpMissing).arg(path);
    LogLine(1, "CMainFrame::WinHelp", __LINE__, text, true);
}

// Shows a passing prompt in the message pane. The text is looked up by the command id in wParam;
// when that gives nothing, or wParam is 0, a QString lent in the payload is used instead.
platform::LResult CMainFrame::OnSetMessageString(platform::Message &message)
{
    QString text = TranslateText(static_cast<unsigned>(message.wParam));
    if (text.isEmpty() || message.wParam == 0) {
        if (const QString *passing = message.payload.get<const QString>())
            text = *passing;
    }
    // A prompt's tip after its line feed is the toolbar's, not the pane's.
    text = text.section(u'\n', 0, 0);
    if (m_pStatusBar) {
        // Only the first prompt of a run saves the pane's current text, so moving from one item to
        // the next never saves a prompt as the text to restore.
        if (!m_bPassingMessage)
            m_strPaneMessage = MessagePaneText();
        m_bPassingMessage = true;
        m_pStatusBar->SetPaneText(CStatusBarExt::kMessagePane, text);
    }
    return 0;
}

// Restores once per run of prompts; a second pop without a new prompt leaves the pane alone.
platform::LResult CMainFrame::OnPopMessageString()
{
    // The pane shows again what it showed before the passing text (the device's mode).
    if (m_pStatusBar && m_bPassingMessage) {
        m_bPassingMessage = false;
        m_pStatusBar->SetPaneText(CStatusBarExt::kMessagePane, m_strPaneMessage);
    }
    return 0;
}

// Writes the configuration as a block of log lines. m_pConfiguration is dereferenced without a
// check; a missing log only drops the lines.
void CMainFrame::LogConfiguration()
{
    const CConfiguration &c = *m_pConfiguration;
    const auto line = [this](const QString &text) {
        if (m_pLog)
            m_pLog->WriteEntry(false, 0, 1, QStringLiteral(" "), __LINE__, text);
    };
    line(QStringLiteral("***** Configuration *****"));
    line(QStringLiteral("ComPort=%1, User=%2").arg(c.GetComPort()).arg(c.GetUser()));
    // The two-string arg fills %1 and %2 in one step, and each later arg fills the lowest marker
    // left. In the trigger line below, the mail and server take %1 and %2, the port %3, and the
    // two paths %4 and %5.
    line(QStringLiteral("FAList,Id=%1, ListAVersion=%2").arg(c.GetAutomatIdList(), c.GetMinSWVersion()));
    line(QStringLiteral("CouplingRefresh=%1, InfoPagePeriod=%2, ProcDataRefresh=%3, SelectedPeriodType=%4")
             .arg(c.GetCouplingPeriod())
             .arg(c.GetInfoPagePeriod())
             .arg(c.GetProcDatPeriod())
             .arg(c.GetSelectedTimerType()));
    line(QStringLiteral("ParaInfoFile=%1, PingPeriod=%2, PingWaitFor=%3")
             .arg(c.GetParaInfoFile(-1))
             .arg(c.GetPingPeriod())
             .arg(c.GetPingWaitFor()));
    line(QStringLiteral("StatusFile=%1, StatusPagePeriod=%2").arg(c.GetStatusFile()).arg(c.GetStatusPagePeriod()));
    line(QStringLiteral("ReportFile=%1").arg(c.GetReportFile()));
    line(QStringLiteral("LanguageFile=%1, Language=%2, LanguagesRow=%3, StartingRow=%4")
             .arg(c.GetLanguageFile())
             .arg(c.GetLanguageColumn())
             .arg(c.GetLanguageLastHeaderRow())
             .arg(c.GetLanguageFirstRow()));
    line(QStringLiteral("LogFileBase=%1, LogDelAfte=%2, LogLevel=%3")
             .arg(c.GetLogFileBase())
             .arg(c.GetLogDeleteAfter())
             .arg(c.GetLogLevel()));
    line(QStringLiteral("PMDefaultHistFile=%1, PMMAxHistEntries=%2, PMStatusRefreshPeriod=%3")
             .arg(c.GetLastHistFile())
             .arg(c.GetMaxHistoryEntries())
             .arg(c.GetPMStatusRefreshPeriod()));
    line(QStringLiteral("TrendPathProf=%1, TrendPathRec=%2, TrendTriggerPeriod=%3, MaxTrendPoints=%4, axTrendRecordPeriod=%5")
             .arg(c.GetTrendProfilePath(), c.GetTrendRecordPath())
             .arg(c.GetTrendTriggerPeriod())
             .arg(c.GetMaxTrendPoints())
             .arg(c.GetMaxTrendRecordPeriod()));
    line(QStringLiteral("TrigMail=%1, TrigMailServer=%2, TrigMailServerPort=%3, TrigPathProf=%4, TrigPathRec=%5")
             .arg(c.GetEMail(), c.GetEMailServer())
             .arg(c.GetEMailServerPort())
             .arg(c.GetTriggerProfilePath(), c.GetTriggerRecordPath()));
    line(QStringLiteral("BkpDefaultDir=%1, BkpDelAfter=%2, BkpFileBase=%3")
             .arg(c.GetBackupDefaultDir())
             .arg(c.GetBackupDeleteAfter())
             .arg(c.GetBackupFileBase()));
    line(QStringLiteral("WarmMaxStep=%1, WarmStepPeriod=%2").arg(c.GetWarmMaxStep()).arg(c.GetWarmStepPeriod()));
    line(QStringLiteral("***** Configuration *****"));
}
