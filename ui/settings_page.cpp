/*
 * Provides the shared base of the settings pages: a grid form filled row by row, a changed flag
 * set by watched line edits, and passing on WM_LANGUAGE. windowProc routes WM_LANGUAGE to
 * OnLanguage, which sends it on to the children, logs, and then calls the page's OnLanguageDone.
 */
#include "ui/settings_page.h"

#include "foundation/log.h"
#include "foundation/window_messages.h"

#include <QGridLayout>
#include <QLineEdit>

#include <exception>

namespace {

constexpr std::uint16_t kSendToDescendantsFailed = 65010;

} // namespace

CSettingsPage::CSettingsPage(int templateId, const char *className, CConfiguration &configuration, QWidget *parent,
                             platform::WindowHandle parentWindow)
    : CPropPage(templateId, parent, parentWindow)
    , m_Configuration(configuration)
    , m_szClassName(className)
    , m_pGrid(new QGridLayout(this))
{
    // Column 1, the fields column, takes all spare width, while labels and extras keep their size.
    m_pGrid->setColumnStretch(1, 1);
}

CSettingsPage::~CSettingsPage() = default;

platform::LResult CSettingsPage::OnLanguage(platform::WParam, platform::LParam mode)
{
    const QString source = QLatin1String(m_szClassName) + QStringLiteral("::OnLanguage");
    // A std::exception from sending or from OnLanguageDone is logged and not passed on; the result
    // is 0 either way.
    try {
        platform::sendToChildren(handle(), WM_LANGUAGE, 0, mode);
        if (CLog *log = AppLog())
            log->WriteEntry(false, 0, 4, source, __LINE__,
                            QString::asprintf("Sent message to descendants from %s with %.6d", m_szClassName,
                                              static_cast<int>(mode)));
        OnLanguageDone();
    } catch (const std::exception &) {
        if (CLog *log = AppLog())
            log->WriteResEntry(false, 0, 1, source, __LINE__, kSendToDescendantsFailed, QString());
    }
    return 0;
}

platform::LResult CSettingsPage::windowProc(platform::Message &message)
{
    if (message.id == WM_LANGUAGE)
        return OnLanguage(message.wParam, message.lParam);
    return CPropPage::windowProc(message);
}

void CSettingsPage::Report(bool show, int level, const QString &source, int line, unsigned textId,
                           const QString &text)
{
    if (CLog *log = AppLog())
        log->WriteResEntry(show, 0, level, source, line, static_cast<std::uint16_t>(textId), text);
}

void CSettingsPage::AddRow(QWidget *label, QWidget *field, QWidget *extra)
{
    // Each call takes the next free row, so rows appear in call order; extra goes in column 2.
    const int row = m_nRows++;
    m_pGrid->addWidget(label, row, 0);
    m_pGrid->addWidget(field, row, 1);
    if (extra)
        m_pGrid->addWidget(extra, row, 2);
}

void CSettingsPage::AddRow(QWidget *wide)
{
    // The widget takes one row and spans columns 0 and 1.
    m_pGrid->addWidget(wide, m_nRows++, 0, 1, 2);
}

void CSettingsPage::WatchChanges(QLineEdit *field)
{
    connect(field, &QLineEdit::textChanged, this, [this] { SetChanged(); });
}
