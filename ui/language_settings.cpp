/*
 * Builds the language page from the language workbook and stores the chosen language.
 * InsertItemsToCombo reads the two rows after the configured header row: names and icon paths,
 * both starting at column 2. It sorts the names for display and fills m_mapPositions, which maps
 * each combo position back to its language number, the column less 2. Apply maps the current
 * position back through that map, writes the configuration and sends WM_LANGUAGE to the main
 * window.
 */
#include "ui/language_settings.h"

#include "foundation/configuration.h"
#include "foundation/excel_spreadsheet.h"
#include "foundation/local_path.h"
#include "foundation/log.h"
#include "foundation/window_messages.h"
#include "ui/combo_box_icon.h"
#include "ui/main_window.h"
#include "ui/stat.h"

#include <QGridLayout>
#include <QLineEdit>

#include <exception>

namespace {

constexpr std::uint16_t kSendToDescendantsFailed = 65010;
// The language stored when the combo box offers none.
constexpr int kFallbackLanguage = 2;
const QString kInsertSource = QStringLiteral("CLanguage::InsertItemsToCombo");

// Failures of the workbook go only to the log; the page shows no message of its own.
void showError(const QString &text, int line)
{
    if (CLog *log = AppLog())
        log->WriteEntry(true, 0, 1, kInsertSource, line, text);
}

} // namespace

CLanguage::CLanguage(CConfiguration &configuration, QWidget *parent, platform::WindowHandle parentWindow)
    : CSettingsPage(IDD, "CLanguage", configuration, parent, parentWindow)
    , m_pCombo(new CComboBoxIcon(this, IDC_LANGUAGE))
    , m_pFile(new QLineEdit(configuration.GetLanguageFile(), this))
{
    setWindowTitle(QStringLiteral("Languages"));
    m_pFile->setObjectName(QString::number(IDC_FILE));
    m_pFile->setReadOnly(true);
    AddRow(new CStat(this, handle(), 1114, QStringLiteral("Choose the language:")), m_pCombo);
    AddRow(new CStat(this, handle(), 1125, QStringLiteral("Language file:")), m_pFile);
    Grid()->setRowStretch(2, 1);
    InsertItemsToCombo();
    connect(m_pCombo, &QComboBox::activated, this, [this] { SetChanged(); });
    OnLanguage(0, 0);
}

CLanguage::~CLanguage() = default;

void CLanguage::InsertItemsToCombo()
{
    m_mapPositions.clear();
    // The language settings as stored now, read into a copy: the frame's configuration keeps
    // what it holds only in memory (the logged-in user's level among others).
    CConfiguration stored;
    stored.ReadRegistry();
    const int column = stored.GetLanguageColumn();
    const int headerRow = stored.GetLanguageLastHeaderRow();
    CExcelSpreadsheet reader(ToLocalPath(stored.GetLanguageFile()), stored.GetLanguageSheet());
    // The two rows after the header row are read; GetRow then addresses them as 0 (the names) and
    // 1 (the icons).
    if (!reader.ReadRows(headerRow + 1, headerRow + 2)) {
        showError(reader.GetLastError(), __LINE__);
        return;
    }
    QStringList names;
    QStringList icons;
    // A failed name row is logged, but the page goes on with whatever names holds, possibly
    // nothing, which leaves the combo box empty.
    if (!reader.GetRow(names, 0))
        showError(reader.GetLastError(), __LINE__);
    reader.GetRow(icons, 1);
    const int columns = reader.GetColumnCount();
    if (columns < column) {
        // The configured language has no column (any more).
        m_Configuration.SetLanguage(0);
    }

    m_pCombo->setUpdatesEnabled(false);
    m_pCombo->clear();
    // The value -10 stays when no name sits in the configured column; the check below then picks
    // position 0.
    int select = -10;
    QStringList offered;
    for (qsizetype i = 2; i < names.size(); ++i) {
        if (!names[i].isEmpty())
            offered.append(names[i]);
    }
    // Sorting makes the combo positions differ from the column order, which is why each name is
    // looked up again below.
    offered.sort(Qt::CaseInsensitive);
    m_pCombo->addItems(offered);
    for (qsizetype i = 2; i < names.size(); ++i) {
        if (names[i].isEmpty())
            continue;
        // MatchFixedString compares without case. Two columns with the same name find the same
        // position, and the later column's number is the one kept in the map.
        const int position = m_pCombo->findText(names[i], Qt::MatchFixedString);
        // Example: "German", "English" and "French" in columns 2, 3 and 4 show as English, French,
        // German, so position 0 maps to 1, position 1 to 2 and position 2 to 0.
        m_mapPositions[position] = static_cast<int>(i) - 2;
        if (i == column)
            select = position;
        if (i < icons.size() && !icons[i].isEmpty())
            m_pCombo->SetItemIcon(position, ToLocalPath(icons[i]));
    }
    if (select < 0 || select > columns - 2)
        select = 0;
    // An empty combo box gets index -1, so m_nSelected is -1 and LanguageAt returns -1.
    m_pCombo->setCurrentIndex(m_pCombo->count() > 0 ? select : -1);
    m_pCombo->setUpdatesEnabled(true);
    m_nSelected = m_pCombo->currentIndex();
}

int CLanguage::LanguageAt(int position) const
{
    const auto it = m_mapPositions.find(position);
    return it == m_mapPositions.end() ? -1 : it->second;
}

void CLanguage::Apply()
{
    m_nSelected = m_pCombo->currentIndex();
    const int language = LanguageAt(m_nSelected);
    // Without a mapped position, as with an empty combo box, kFallbackLanguage is stored.
    m_Configuration.SetLanguage(static_cast<short>(language < 0 ? kFallbackLanguage : language));
    m_Configuration.WriteRegistry();
    // The configuration is already written at this point, so a failed message only adds a log
    // entry and the new language stays stored.
    try {
        platform::sendMessage(MainWindowHandle(), WM_LANGUAGE, 0, 0);
    } catch (const std::exception &) {
        if (CLog *log = AppLog())
            log->WriteResEntry(false, 0, 1, QStringLiteral("CLanguage::Apply"), __LINE__, kSendToDescendantsFailed,
                               QString());
    }
}
