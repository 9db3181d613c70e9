// The triggering page's profiles: "&Save" and "&Load", the chooser's preview text and the
// trigger description in the head of a record.
#include "pages/monitoring/triggering_dlg.h"

#include "device/param_data.h"
#include "device/param_info.h"
#include "foundation/log.h"
#include "foundation/message_box_style.h"
#include "foundation/translation.h"
#include "pages/common/page_frame.h"
#include "pages/monitoring/load_file_dlg.h"
#include "ui/edi.h"
#include "ui/list_ctrl_cb.h"
#include "ui/tree_ctrl_in.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPlainTextEdit>

#include <cmath>
#include <limits>
#include <optional>

namespace {

// Keys of the translated message texts this file shows; each one is passed only to TranslateText.
constexpr std::uint16_t kValueRequired = 65152;
constexpr std::uint16_t kWritingSuccessful = 65191;
constexpr std::uint16_t kNoPermittedParameters = 65311;
constexpr std::uint16_t kIncorrectFileType = 139;
constexpr std::uint16_t kCannotOpenFile = 140;
constexpr std::uint16_t kOverwrite = 246;
constexpr std::uint16_t kFileLabel = 433;

// Shows and logs a message under "CTriggeringDlg::" plus the method name, with style 0 (no
// question asked); without an application log the message is dropped silently.
void logShown(int level, const char *method, int line, const QString &text)
{
    if (CLog *log = AppLog())
        log->WriteEntry(true, 0, level, QStringLiteral("CTriggeringDlg::") + QLatin1String(method), line, text);
}

// Builds "<translated text>: <path>", used for every open, create and write failure below.
QString cannotOpen(const QString &path)
{
    return QStringLiteral("%1: %2").arg(TranslateText(kCannotOpenFile), path);
}

// The leading decimal integer of a text, 0 when it has none; none when it does not fit.
std::optional<qlonglong> leadingNumber(const QString &text)
{
    // Sign then digits, e.g. "+12abc": end passes '+', then "12", and "+12" gives 12. "abc", "-"
    // and "" give 0 because no digit follows the sign. Twenty nines give none, since toLongLong
    // fails on overflow.
    qsizetype end = 0;
    if (end < text.size() && (text[end] == QLatin1Char('-') || text[end] == QLatin1Char('+')))
        ++end;
    const qsizetype digits = end;
    while (end < text.size() && text[end].isDigit())
        ++end;
    if (end == digits)
        return 0;
    bool ok = false;
    const qlonglong value = text.left(end).toLongLong(&ok);
    return ok ? std::optional<qlonglong>(value) : std::nullopt;
}

// The compare value of a value cell: its number (unit dropped) in resolution steps; none when
// the text is no number; 0 for an empty text.
struct tCompareValue {
    // number: the first word parsed as a double; fits: the step count lies within int. The
    // defaults, returned for empty or non-numeric text, leave fits true.
    bool number = false;
    bool fits = true;
    int value = 0;
};

// Only the text before the first space counts, so a unit is dropped. The step is what
// FormatDecimal makes of 1 at this resolution, read back; if the step is 0.1, "1.5 V" gives 15. A
// step of zero or less divides by 1 instead.
tCompareValue compareValue(const QString &cell, int resolution)
{
    const QString text = cell.section(QLatin1Char(' '), 0, 0);
    bool ok = false;
    const double number = text.toDouble(&ok);
    if (text.isEmpty() || !ok)
        return {};
    const double step = QString::fromLatin1(CPropPage::FormatDecimal(1, resolution)).toDouble();
    const double steps = std::round(number / (step > 0 ? step : 1.0));
    // Infinite or beyond int: parsed but not fitting, which is what makes LoadProfile refuse the
    // profile.
    if (!std::isfinite(steps) || steps < std::numeric_limits<int>::min() || steps > std::numeric_limits<int>::max())
        return {true, false, 0};
    return {true, true, static_cast<int>(steps)};
}

// The compare value a profile's cell gives the row's parameter, shown as its descriptor gives:
// the value the text was made from, else its number; none when the text is neither.
std::optional<int> profileCompareValue(const QString &cell, const tTreeItemData &record, const CParamInfo &info)
{
    // The copy takes type, resolution, unit and limits from the parameter's current descriptor, so
    // the cell is read as the row would show it now rather than with the tree record's stored
    // values.
    tTreeItemData shown = record;
    shown.nType = info.cType;
    shown.nResolution = info.cResolution;
    shown.nUnit = info.cUnit;
    shown.nMin = info.GetMin();
    shown.nMax = info.GetMax();
    if (const std::optional<int> value = CPropPage::ReadCellValue(cell, shown))
        return value;
    // Fallback: a bare number in steps; a parsed number that does not fit, or a text that is not a
    // number, gives none.
    const tCompareValue number = compareValue(cell, info.cResolution);
    return number.number && number.fits ? std::optional<int>(number.value) : std::nullopt;
}

} // namespace

// Takes each edit's raw text rather than the parsed members, and every cell of every list row; an
// empty list gives a profile with no rows.
CTriggerProfile CTriggeringDlg::Profile() const
{
    CTriggerProfile profile;
    profile.sDescription = m_pDescription->toPlainText();
    profile.sRecordFile = m_pRecordName->text();
    profile.sRecordCount = m_pRecordCountEdit->text();
    profile.sBefore = m_pBeforeEdit->text();
    profile.sAfter = m_pAfterEdit->text();
    profile.sActivateAfter = m_pActivateAfterEdit->text();
    profile.bRecordCount = m_pRecordCountCheck->isChecked();
    profile.bMail = m_pMailCheck->isChecked();
    for (int row = 0; row < m_pList->rowCount(); ++row) {
        tTriggerRowCells cells;
        for (int column = 0; column < kTriggerColumns; ++column)
            cells[static_cast<std::size_t>(column)] = m_pList->GetItemText(row, column);
        profile.rows.push_back(cells);
    }
    return profile;
}

void CTriggeringDlg::WriteTriggerDesc(QString &text)
{
    // The recipients come from the edit as it stands, whether or not mailing is checked.
    text += trigger_profile::DescriptionBlock(Profile(), m_pRecipients->text());
}

QString CTriggeringDlg::ReadInfoText(const QString &path, bool headerOnly)
{
    // Only the full preview is built; a header-only request or an unreadable file gives empty
    // text.
    if (headerOnly)
        return {};
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return trigger_profile::PreviewText(file.readAll());
}

void CTriggeringDlg::OnBnClickedProfileSave()
{
    const char *method = "OnBnClickedProfileSave";
    // The page may be hidden when this runs, so it is shown with the focus on the missing name.
    if (m_pProfileName->text().isEmpty()) {
        logShown(1, method, __LINE__, TranslateText(kValueRequired));
        m_pProfileName->setFocus();
        show();
        return;
    }
    // Mode 0 gives the profile's path; the mail test uses mode 1 for the record's path.
    const QString path = GetRecordFilePath(0, PageTriggering);
    const QString folder = QFileInfo(path).path();
    // A folder that cannot be made is reported as a file that cannot be opened.
    if (!QDir().mkpath(folder)) {
        logShown(1, method, __LINE__, cannotOpen(path));
        return;
    }
    if (QFileInfo::exists(path)) {
        CLog *log = AppLog();
        const QString question
            = QStringLiteral("%1 %2 %3").arg(TranslateText(kFileLabel), path, TranslateText(kOverwrite));
        // The question defaults to No; without an application log nothing is asked and nothing is
        // saved.
        if (!log
            || log->WriteEntry(true, MB_YESNO | MB_DEFBUTTON2 | MB_ICONQUESTION, 1,
                               QStringLiteral("CTriggeringDlg::OnBnClickedProfileSave"), __LINE__, question)
                   != IDYES)
            return;
    }
    if (!trigger_profile::WriteFile(path, Profile())) {
        QApplication::beep();
        logShown(1, method, __LINE__, cannotOpen(path));
        return;
    }
    logShown(1, method, __LINE__, TranslateText(kWritingSuccessful));
}

void CTriggeringDlg::OnBnClickedProfileLoad()
{
    CLoadFileDlg chooser(this);
    chooser.m_pOwner = this;
    chooser.m_nMode = CLoadFileDlg::ProfileMode;
    // The chooser starts at the profile path and returns the chosen file in the same field on OK.
    chooser.m_strPath = GetRecordFilePath(0, PageTriggering);
    if (chooser.DoModal() == IDOK)
        LoadProfile(chooser.m_strPath);
}

bool CTriggeringDlg::IsCorrectProfile(const CTriggerProfile &profile) const
{
    // Each row's parameter is looked up by its shown text in the tree; a profile with no rows
    // passes.
    for (const tTriggerRowCells &cells : profile.rows) {
        if (!m_pTree->FindItemByText(cells[ColumnParameter]))
            return false;
    }
    return true;
}

void CTriggeringDlg::LoadProfile(const QString &path)
{
    const trigger_profile::ReadResult read = trigger_profile::ReadFile(path);
    switch (read.status) {
    case trigger_profile::ReadStatus::Ok:
        break;
    case trigger_profile::ReadStatus::WrongType:
        QApplication::beep();
        logShown(1, "Serialize", __LINE__, TranslateText(kIncorrectFileType));
        return;
    case trigger_profile::ReadStatus::Damaged:
    case trigger_profile::ReadStatus::CannotOpen:
        QApplication::beep();
        logShown(1, "OnBnClickedProfileLoad", __LINE__, cannotOpen(path));
        return;
    }
    // Everything up to ApplyProfile only reads, so a refused file leaves the page as it was.
    const CTriggerProfile &profile = read.profile;
    if (!IsCorrectProfile(profile)) {
        logShown(1, "IsCorrectProfile", __LINE__, TranslateText(kNoPermittedParameters));
        return;
    }
    // Numbers that no edit would take, or compare values beyond a value's range, refuse the
    // profile before anything changes.
    bool inRange = true;
    // Once a check fails inRange stays false, and the remaining checks still run. A record count
    // of "0" or "" fails because its minimum is 1, while "" passes the other three as 0.
    const auto check = [&inRange](const QString &text, int minimum, int maximum) {
        const std::optional<qlonglong> value = leadingNumber(text);
        inRange = inRange && value && *value >= minimum && *value <= maximum;
    };
    check(profile.sRecordCount, 1, MaxCount);
    check(profile.sBefore, 0, MaxSeconds);
    check(profile.sAfter, 0, MaxSeconds);
    check(profile.sActivateAfter, 0, MaxCount);
    for (const tTriggerRowCells &cells : profile.rows) {
        // IsCorrectProfile has found each parameter already, but its item may carry no data, which
        // makes the row undescribed.
        const tTreeItemData *record = CTreeCtrlIn::GetItemData(m_pTree->FindItemByText(cells[ColumnParameter]));
        CParamInfo info;
        const bool described = record && Frame()->GetParamInfo(record->nParNr, &info, record->nParIdx);
        const QString &value = cells[ColumnValue];
        // A text the row would show without comparing with it ("0x0012" taken for the unit's
        // current value) is no value either.
        inRange = inRange
            && (described && !value.isEmpty() ? profileCompareValue(value, *record, info).has_value()
                                              : compareValue(value, described ? info.cResolution : 0).fits);
    }
    if (!inRange) {
        QApplication::beep();
        logShown(1, "Serialize", __LINE__, TranslateText(kIncorrectFileType));
        return;
    }
    ApplyProfile(profile);
    // Only the last extension is cut, so "alarm.v1.trg" gives the name "alarm.v1".
    QString name = QFileInfo(path).fileName();
    if (const qsizetype dot = name.lastIndexOf(QLatin1Char('.')); dot >= 0)
        name.truncate(dot);
    m_pProfileName->setText(name);
    EnableControls(true);
}

void CTriggeringDlg::ApplyProfile(const CTriggerProfile &profile)
{
    m_pDescription->setPlainText(profile.sDescription);
    // A record name already typed is kept; the profile's name fills only an empty edit.
    if (m_pRecordName->text().isEmpty())
        m_pRecordName->setText(profile.sRecordFile);
    const struct {
        CEdi *edit;
        int *member;
        const QString *text;
    } numbers[] = {
        {m_pRecordCountEdit, &m_nRecordCount, &profile.sRecordCount},
        {m_pBeforeEdit, &m_nBefore, &profile.sBefore},
        {m_pAfterEdit, &m_nAfter, &profile.sAfter},
        {m_pActivateAfterEdit, &m_nActivateAfter, &profile.sActivateAfter},
    };
    // The edit shows the profile's text unchanged while the member takes its leading number; "30s"
    // shows as "30s" and counts as 30.
    for (const auto &number : numbers) {
        number.edit->setText(*number.text);
        *number.member = static_cast<int>(leadingNumber(*number.text).value_or(0));
    }
    m_pRecordCountCheck->setChecked(profile.bRecordCount);
    m_pMailCheck->setChecked(profile.bMail);

    // The rows are cleared before the profile's rows go in, so loading never appends to old rows.
    OnBnClickedRemAll();
    for (const tTriggerRowCells &cells : profile.rows) {
        const int row = m_pList->rowCount();
        m_pList->insertRow(row);
        QTreeWidgetItem *item = m_pTree->FindItemByText(cells[ColumnParameter]);
        // The row is already inserted, so a missing parameter clears every row, tree check and
        // selection; the fields set above keep the profile's values.
        if (!item) {
            m_pTree->SetCheckRecursive(nullptr, false);
            m_pTree->ClearSelection();
            DeleteAllRows();
            logShown(1, "Serialize", __LINE__, TranslateText(kNoPermittedParameters));
            return;
        }
        for (int column = 0; column < kTriggerColumns; ++column)
            m_pList->SetItemText(row, column, cells[static_cast<std::size_t>(column)]);
        tTreeItemData *record = CTreeCtrlIn::GetItemData(item);
        CParamInfo info;
        if (record && !cells[ColumnValue].isEmpty() && Frame()->GetParamInfo(record->nParNr, &info, record->nParIdx)) {
            // The tree takes what it knows of the value, with the parameter's type and limits.
            CParamData data;
            data.nParNr = record->nParNr;
            data.nParIdx = record->nParIdx;
            data.sValue = record->sRawValue;
            m_pTree->GetParamValue(&record, &info, &data, true);
            // The compare value is stored per row, since rows of one parameter share its tree
            // record; an unreadable text leaves the row with its text only.
            if (const std::optional<int> compare = profileCompareValue(cells[ColumnValue], *record, info))
                SetCompareValue(row, *compare);
        }
        // The row holds its tree item's pointer as an integer; the other page hooks use it to
        // reach the row's parameter.
        m_pList->SetItemData(row, reinterpret_cast<quintptr>(item));
    }
}
