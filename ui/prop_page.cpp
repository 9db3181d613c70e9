/*
 * Implements the base page's message handling, show state, sample store and offline-file loading.
 * The default hooks answer as a page without lists or records, so a page that has them overrides
 * them. windowProc routes WM_LANGUAGE to OnLanguage, which forwards the message only while
 * m_bShown is set. showEvent and hideEvent keep that flag up to date through OnShowWindow.
 * RemoveTriggParamDataBefore looks only at the front, so it drops old samples only when they were
 * added in time order.
 */
#include "ui/prop_page.h"

#include "foundation/configuration.h"
#include "foundation/log.h"
#include "foundation/window_messages.h"
#include "ui/frame_objects.h"
#include "ui/main_frame_services.h"

#include <QHideEvent>
#include <QShowEvent>

#include <exception>

namespace {

// Passed to WriteResEntry as the text resource of the entry written when forwarding the language
// message throws.
constexpr std::uint16_t kSendToDescendantsFailed = 65010;
// Passed to WriteResEntry as the text resource of the entry that is shown when a file load is
// refused while the login is online.
constexpr std::uint16_t kAutomatOnline = 205;
// Restarts the login dialog's start-up steps from the first one.
constexpr platform::LParam kRestartSteps = 0xFFFF;

// An entry is written only when the application log exists; with no log the text is dropped.
void writeLog(bool show, int level, const char *source, int line, const QString &text)
{
    if (CLog *log = AppLog())
        log->WriteEntry(show, 0, level, QString::fromLatin1(source), line, text);
}

} // namespace

CPropPage::CPropPage(int templateId, QWidget *parent, platform::WindowHandle parentWindow)
    : QWidget(parent)
    , platform::MessageWindow(parentWindow)
    , m_nTemplateId(templateId)
{
}

CPropPage::~CPropPage() = default;

tTreeItemData *CPropPage::GetParamInfo(int, QAbstractItemView *)
{
    return nullptr;
}

QAbstractItemView *CPropPage::GetMainList()
{
    return nullptr;
}

void CPropPage::WriteTriggerDesc(QString &)
{
}

QAbstractItemView *CPropPage::GetRecordList()
{
    return nullptr;
}

QString CPropPage::GetRecordPath()
{
    return {};
}

QString CPropPage::GetProfilePath()
{
    return {};
}

int CPropPage::GetNameColumnOwn()
{
    return -1;
}

int CPropPage::GetNameColumn()
{
    return -1;
}

QString CPropPage::ReadInfoText(const QString &, bool)
{
    return {};
}

int CPropPage::GetColumnValue(int, tTreeItemData *)
{
    return NoValue;
}

platform::LResult CPropPage::OnLanguage(platform::WParam, platform::LParam mode)
{
    static const char source[] = "CPropPage::OnLanguage";
    // A hidden page is translated when it is shown next, by the page itself.
    if (!m_bShown)
        return 0;
    // A throwing send is caught and logged, and the message still answers 0, so the exception
    // never reaches the window procedure's caller.
    try {
        platform::sendToChildren(handle(), WM_LANGUAGE, 0, mode);
        // The mode is logged zero-padded to six decimal digits, so mode 3 reads as 000003.
        writeLog(false, 3, source, __LINE__,
                 QStringLiteral("Sended message to descendants from CPropPage with %1")
                     .arg(static_cast<qlonglong>(mode), 6, 10, QLatin1Char('0')));
    } catch (const std::exception &) {
        if (CLog *log = AppLog())
            log->WriteResEntry(false, 0, 1, QString::fromLatin1(source), __LINE__, kSendToDescendantsFailed, QString());
    }
    return 0;
}

void CPropPage::OnShowWindow(bool show)
{
    m_bShown = show;
}

platform::LResult CPropPage::windowProc(platform::Message &message)
{
    if (message.id == WM_LANGUAGE)
        return OnLanguage(message.wParam, message.lParam);
    // Every message other than WM_LANGUAGE goes to the platform window's own handling.
    return platform::MessageWindow::windowProc(message);
}

void CPropPage::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The window system hiding or showing the whole program is no change of the page.
    if (!event->spontaneous())
        OnShowWindow(true);
}

void CPropPage::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    // Same filter as on showing: when the whole program is minimised, the page still counts as
    // shown.
    if (!event->spontaneous())
        OnShowWindow(false);
}

void CPropPage::AddTriggParamData(double time, std::map<std::uint32_t, std::int32_t> values, std::uint16_t sampleId,
                                  std::vector<std::uint16_t> triggers)
{
    // The new sample goes to the back without sorting; values and triggers are taken by value and
    // moved in.
    m_aTriggParamData.push_back({time, std::move(triggers), std::move(values), sampleId});
}

void CPropPage::ClearTriggParamData()
{
    m_aTriggParamData.clear();
    // shrink_to_fit asks the deque to give back its freed storage as well, not only to drop the
    // elements.
    m_aTriggParamData.shrink_to_fit();
}

void CPropPage::RemoveTriggParamDataBefore(double time)
{
    // Only strictly earlier samples are dropped; a sample with an equal time stays. For example,
    // samples at 1.0, 2.0 and 3.0 with time 2.0 leave 2.0 and 3.0.
    while (!m_aTriggParamData.empty() && time > m_aTriggParamData.front().dTime)
        m_aTriggParamData.pop_front();
}

void CPropPage::BackupRestoreLoad(int deviceType, const QString &path)
{
    static const char source[] = "CPropPage::BackupRestoreLoad";
    writeLog(false, 3, source, __LINE__, QStringLiteral("Function start."));
    IMainFrameServices *frame = MainFrameServices();
    CConfiguration *configuration = FrameConfiguration();
    // Both the frame services and the configuration are needed; without either, the load is only
    // logged.
    if (!frame || !configuration) {
        writeLog(false, 1, source, __LINE__, QStringLiteral("No main frame to load the file: ") + path);
        return;
    }
    // While the login is online, nothing is changed and the refusal entry is written with show
    // set.
    if (frame->IsLoginOnline()) {
        if (CLog *log = AppLog())
            log->WriteResEntry(true, 0, 1, QString::fromLatin1(source), __LINE__, kAutomatOnline, QString());
        return;
    }
    // The device type and the file are stored before the message is posted to the login dialog.
    configuration->SetDeviceType(deviceType);
    frame->SetOfflineFile(path);
    writeLog(false, 3, source, __LINE__,
             QStringLiteral("Loading file: ") + path + QStringLiteral("\tAutomat ID: ") + QString::number(deviceType));
    // The message is posted, not sent, so this returns before the dialog handles it in the event
    // loop.
    platform::postMessage(frame->LoginDialog(), WM_NEXTSTEP, 0, kRestartSteps);
}
