/*
 * Implements the two settings pages that edit a storage time in months. The shared base creates
 * the edit and checks that it holds one or two digits; on a refused text it puts back the value
 * each page reads from the configuration through StoredTime. The backup and log constructors lay
 * out their rows, fill the edit from the configuration and pass it to WatchChanges. Their Apply
 * methods write the months back; the backup page also writes its default directory and sends
 * WM_UPDATESTATE to the main window.
 */
#include "ui/storage_settings.h"

#include "foundation/configuration.h"
#include "foundation/window_messages.h"
#include "ui/edi.h"
#include "ui/main_window.h"
#include "ui/stat.h"

#include <QGridLayout>
#include <QLineEdit>

namespace {

// Passed to Report when a storage time is refused.
constexpr unsigned kCorrectAnInteger = 340;

} // namespace

CStorageTimePage::CStorageTimePage(int templateId, const char *className, CConfiguration &configuration,
                                   QWidget *parent, platform::WindowHandle parentWindow)
    : CSettingsPage(templateId, className, configuration, parent, parentWindow)
    , m_pStorageTime(new CEdi(this, handle(), IDC_STORAGE_TIME))
    , m_szClassName(className)
{
}

CStorageTimePage::~CStorageTimePage() = default;

QLineEdit *CStorageTimePage::ReadOnlyField(int controlId, const QString &text)
{
    auto *field = new QLineEdit(text, this);
    field->setObjectName(QString::number(controlId));
    field->setReadOnly(true);
    return field;
}

bool CStorageTimePage::CheckFields()
{
    const QString text = m_pStorageTime->text();
    // Example: 7 and 12 pass; an empty text and 100 fail on length; 1a fails on the digit test.
    // Signs and blanks are refused as well.
    bool digits = text.size() >= 1 && text.size() <= 2;
    for (const QChar c : text)
        digits = digits && c >= u'0' && c <= u'9';
    if (digits)
        return true;
    // The refused text is replaced before the message, so the edit shows the stored time again.
    m_pStorageTime->setText(QString::number(StoredTime()));
    Report(true, 3, QLatin1String(m_szClassName) + QStringLiteral("::CheckFields"), __LINE__, kCorrectAnInteger);
    // Focus returns to the edit so the user can correct the value there.
    m_pStorageTime->setFocus();
    return false;
}

int CStorageTimePage::EnteredTime() const
{
    // toInt gives 0 for a text that is not a number; CheckFields rules such text out before this
    // is read.
    return m_pStorageTime->text().toInt();
}

CBackupSettings::CBackupSettings(CConfiguration &configuration, QWidget *parent, platform::WindowHandle parentWindow)
    : CStorageTimePage(IDD, "CBackupSettings", configuration, parent, parentWindow)
    , m_sDefaultDir(configuration.GetBackupDefaultDir())
{
    setWindowTitle(QStringLiteral("Backup"));
    AddRow(new CStat(this, handle(), 1133, QStringLiteral("File name basis:")),
           ReadOnlyField(IDC_FILE_BASE, configuration.GetBackupFileBase()));
    AddRow(new CStat(this, handle(), 1134, QStringLiteral("Storage time (months):")), m_pStorageTime);
    // Row 2, below the two rows, takes the spare height so the rows stay at the top.
    Grid()->setRowStretch(2, 1);
    m_pStorageTime->setText(QString::number(configuration.GetBackupDeleteAfter()));
    WatchChanges(m_pStorageTime);
    OnLanguage(0, 0);
}

CBackupSettings::~CBackupSettings() = default;

int CBackupSettings::StoredTime() const
{
    return m_Configuration.GetBackupDeleteAfter();
}

void CBackupSettings::Apply()
{
    // Relies on CheckFields having passed; otherwise a non-number would be stored as 0.
    m_Configuration.SetBackupDeleteAfter(EnteredTime());
    m_Configuration.SetBackupDefaultDir(m_sDefaultDir);
    // Sent only after both values are in the configuration.
    platform::sendMessage(MainWindowHandle(), WM_UPDATESTATE, 0, 0);
}

CLogSettings::CLogSettings(CConfiguration &configuration, QWidget *parent, platform::WindowHandle parentWindow)
    : CStorageTimePage(IDD, "CLogSettings", configuration, parent, parentWindow)
{
    setWindowTitle(QStringLiteral("Log"));
    AddRow(new CStat(this, handle(), 1135, QStringLiteral("Path and file name of logging file:")),
           ReadOnlyField(IDC_FILE_BASE, configuration.GetLogFileBase()));
    AddRow(new CStat(this, handle(), 1136, QStringLiteral("Storage time (months):")), m_pStorageTime);
    AddRow(new CStat(this, handle(), 1137, QStringLiteral("Logging level:")),
           ReadOnlyField(IDC_LEVEL, QString::number(configuration.GetLogLevel())));
    // Row 3, below the three rows, takes the spare height.
    Grid()->setRowStretch(3, 1);
    m_pStorageTime->setText(QString::number(configuration.GetLogDeleteAfter()));
    WatchChanges(m_pStorageTime);
    OnLanguage(0, 0);
}

CLogSettings::~CLogSettings() = default;

int CLogSettings::StoredTime() const
{
    return m_Configuration.GetLogDeleteAfter();
}

void CLogSettings::Apply()
{
    // Only the storage time is written, since the path and level fields are read-only.
    m_Configuration.SetLogDeleteAfter(EnteredTime());
}
