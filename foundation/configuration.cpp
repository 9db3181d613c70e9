/*
 * Holds every program setting in memory with its default and reaches the settings store only
 * through CLocalRegistry. The constructor fills texts and the four device families from the string
 * table; Load then runs ReadRegistry, whose pass replaces defaults with stored values, and
 * WriteRegistry, which writes the whole state back in one batch. Read and write failures,
 * including exceptions from the store, go to ReportFailure rather than to the caller. The family
 * getters turn the current device type into one entry of m_families.
 */
#include "foundation/configuration.h"

#include "foundation/local_registry.h"
#include "foundation/log.h"
#include "foundation/log_host.h"
#include "foundation/message_box_style.h"
#include "foundation/string_ids.h"
#include "foundation/translation.h"
#include "platform/settings_store.h"
#include "res/string_table.h"

#include <exception>

namespace {

QString text(unsigned id)
{
    return res::stringText(id);
}

} // namespace

// The order of m_families must follow the Family enum, since FamilyOfType indexes the array by it;
// the Qad entry has an empty minimum software version.
CConfiguration::CConfiguration()
    : m_sLanguageSheet(QStringLiteral("Torva_LNG"))
    , m_sLanguageFile(text(ids::DefaultLanguageFile))
    , m_sMaskLogo(text(ids::DefaultMaskLogo))
    , m_sPrintLogo(text(ids::DefaultPrintLogo))
    , m_sSplashLogo(text(ids::DefaultSplashLogo))
    , m_sUrl(text(ids::DefaultUrl))
    , m_sBackupFileBase(text(ids::DefaultBackupFileBase))
    , m_sLogFileBase(text(ids::DefaultLogFileBase))
    , m_families{{
          {ids::AutomatQen12KL, TypeQen, QStringLiteral("0x3014"), text(ids::ParaInfoQen), text(ids::ReportQen),
           text(ids::StatusFileQen)},
          {ids::AutomatQen7_8, TypeQen78, QStringLiteral("0x0101"), text(ids::ParaInfoQen78), text(ids::ReportQen78),
           text(ids::StatusFileQen78)},
          {ids::AutomatVut2X3X, TypeVut, QStringLiteral("0x0102"), text(ids::ParaInfoVut), text(ids::ReportVut),
           text(ids::StatusFileVut)},
          {ids::AutomatQen12KLQad, TypeQad, QString(), text(ids::ParaInfoQen), text(ids::ReportQen),
           text(ids::StatusFileQen)},
      }}
    , m_sEMailSubject(text(ids::DefaultEMailSubject))
    , m_sEMailText(text(ids::DefaultEMailText))
    , m_sTriggerProfilePath(QStringLiteral(".\\tn\\*.ptg"))
    , m_sTriggerRecordPath(QStringLiteral(".\\tn\\*.dtg"))
    , m_sTrendProfilePath(QStringLiteral(".\\tn\\*.ptd"))
    , m_sTrendRecordPath(QStringLiteral(".\\tn\\*.dtd"))
    , m_nTrendColor(kDefaultTrendColors)
{
    // By default curve i gets symbol i, from 0 to 11.
    for (std::size_t i = 0; i < m_nTrendSymbol.size(); ++i)
        m_nTrendSymbol[i] = static_cast<int>(i);
}

CConfiguration::~CConfiguration() = default;

void CConfiguration::Load()
{
    // The write follows even after a failed read, so defaults and range-corrected values land in
    // the store.
    ReadRegistry();
    WriteRegistry();
}

void CConfiguration::ReadRegistry()
{
    // ReadPass assigns field by field, so an exception leaves the fields read before it with
    // stored values and the rest with what the object already held.
    try {
        CLocalRegistry registry;
        registry.SetCompanyAndApp(text(ids::CompanyName));
        ReadPass(registry);
    } catch (const std::exception &) {
        ReportFailure(ids::RegistryReadFailed, "CConfiguration::ReadRegistry", __LINE__);
    }
}

bool CConfiguration::WriteRegistry()
{
    bool written = false;
    try {
        CLocalRegistry registry;
        registry.SetCompanyAndApp(text(ids::CompanyName));
        // The pass reaches the file in one write, not one for each value.
        platform::SettingsStore *store = registry.OpenAppKey();
        if (store)
            store->beginBatch();
        written = WritePass(registry);
        if (store)
            written = store->commitBatch() && written;
    } catch (const std::exception &) {
        written = false;
    }
    if (!written)
        ReportFailure(ids::RegistryWriteFailed, "CConfiguration::WriteRegistry", __LINE__);
    return written;
}

QString CConfiguration::DamagedSettingsText() const
{
    if (m_damagedSettings.isEmpty())
        return {};
    const QString file = platform::SettingsStore::userFilePath(text(ids::CompanyName), text(ids::AppTitle));
    QString message = TranslateString(QStringLiteral("Settings that could not be read were reset: %1. The file as it was is kept in %2."))
                          .arg(m_damagedSettings.join(QStringLiteral(", ")), file + QStringLiteral(".bad"));
    // Each unreadable password adds one line that names its value in the store, not its content.
    for (const QString &password : m_unreadablePasswords)
        message += u'\n'
            + TranslateString(QStringLiteral("The login password %1 could not be read: it lets no one in until it is set again."))
                  .arg(password);
    return message;
}

void CConfiguration::ReportFailure(unsigned textId, const char *source, int line)
{
    CLog *log = AppLog();
    ILogHost *host = LogHost();
    // A log entry needs both log and host; with a host alone the user sees a message box, and
    // without a host the text goes to ShowPlainError, even when a log exists.
    if (log && host)
        log->WriteResEntry(true, 0, 1, QString::fromLatin1(source), line, static_cast<std::uint16_t>(textId), QString());
    else if (host)
        host->ShowMessageBox(TranslateText(textId), MB_ICONERROR);
    else
        ShowPlainError(TranslateText(textId));
}

void CConfiguration::SetLanguage(short index)
{
    m_nLanguage = index;
    // A failed write is reported inside WriteRegistry; the language stays set in the object either
    // way.
    WriteRegistry();
}

int CConfiguration::GetTrendColor(unsigned index) const
{
    return index < m_nTrendColor.size() ? m_nTrendColor[index] : -1;
}

int CConfiguration::GetTrendSymbol(unsigned index) const
{
    return index < m_nTrendSymbol.size() ? m_nTrendSymbol[index] : -1;
}

const CConfiguration::tFamily &CConfiguration::FamilyOfType(int type) const
{
    switch (type) {
    case TypeQen:
        return m_families[Qen12KL];
    case TypeQen78:
        return m_families[Qen7_8];
    case TypeQad:
        return m_families[Qen12KLQad];
    // Every code not listed above lands here and gets the Vut family.
    default:
        return m_families[Vut2X3X];
    }
}

QString CConfiguration::GetMinSWVersion() const
{
    return FamilyOfType(m_nDeviceType).minSWVersion;
}

QString CConfiguration::GetReportFile() const
{
    return FamilyOfType(m_nDeviceType).reportFile;
}

QString CConfiguration::GetStatusFile() const
{
    return FamilyOfType(m_nDeviceType).statusFile;
}

QString CConfiguration::GetParaInfoFile(short type) const
{
    // A forced type of 0 counts as unset; example: forced 0, type -1 and device type 99 give the
    // Qad family's workbook.
    const int chosen = m_nForcedType != 0 ? m_nForcedType : (type >= 0 ? type : m_nDeviceType);
    switch (chosen) {
    case TypeVut:
    case TypeQen78:
    case TypeQad:
        return FamilyOfType(chosen).paraInfo;
    default:
        // Unlike the other family getters, an unknown code means the Qen workbook.
        return m_families[Qen12KL].paraInfo;
    }
}

void CConfiguration::GetWindowRect(int &left, int &top, int &width, int &height)
{
    // The raised size stays in the fields, so the next WriteRegistry stores it; a stored 0 by 0
    // comes back as 890 by 690.
    if (m_nPosW < 890)
        m_nPosW = 890;
    if (m_nPosH < 690)
        m_nPosH = 690;
    left = m_nPosX;
    top = m_nPosY;
    width = m_nPosW;
    height = m_nPosH;
}

void CConfiguration::SetWindowRect(int left, int top, int width, int height)
{
    m_nPosX = left;
    m_nPosY = top;
    m_nPosW = width;
    m_nPosH = height;
}
