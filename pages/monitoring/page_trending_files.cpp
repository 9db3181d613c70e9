// The trending page's files: profiles saved and loaded, and a record file loaded for display
// offline with the unload file beside it as the offline device.
#include "pages/monitoring/page_trending.h"

#include "device/automat.h"
#include "device/param_info.h"
#include "device/tag_file.h"
#include "foundation/log.h"
#include "foundation/message_box_style.h"
#include "foundation/translation.h"
#include "pages/monitoring/load_file_dlg.h"
#include "pages/monitoring/trend_profile.h"
#include "pages/monitoring/trend_record.h"
#include "ui/edi.h"
#include "ui/frame_objects.h"
#include "ui/list_ctrl_cb.h"
#include "ui/slider.h"
#include "ui/tree_ctrl_in.h"
#include "ui/trend.h"

#include <QCheckBox>
#include <QPushButton>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPlainTextEdit>

#include <cmath>
#include <exception>

namespace {

// Saves and loads trending profiles (list rows, description and record settings) and loads a
// record file for offline display; the k constants are text numbers passed to TranslateText. A
// record load first reads the unload file as the offline device through BackupRestoreLoad.
// TrendRecordfileLoad then stores the record's head in m_nameTexts, m_ratioColorTexts and
// m_recordPath. RebuildTree and LoadRecordBody use that state; LoadRecordBody waits for exactly
// one list row per name and clears the state when it runs. Files are picked through a replaceable
// chooser, with the load dialog as the default.
constexpr unsigned kIncorrectType = 139;
constexpr unsigned kCanNotOpen = 140;
constexpr unsigned kDescription = 239;
constexpr unsigned kReadingFile = 412;
constexpr unsigned kOpeningFile = 415;
constexpr unsigned kUnloadMissing = 420;
constexpr unsigned kFile = 433;
constexpr unsigned kOverwrite = 246;
constexpr unsigned kValueRequired = 65152;
constexpr unsigned kFormatError = 65186;
constexpr unsigned kProfileWritten = 65191;
constexpr unsigned kNoPermittedParameters = 65311;

// One chooser for the whole program, created on first use; a default-constructed one counts as
// unset, and chooseFile then shows the dialog.
CPageTrending::FileChooser &fileChooser()
{
    static CPageTrending::FileChooser chooser;
    return chooser;
}

// The file's name without folder and extension.
QString bareName(QString name)
{
    // Either separator counts, and with none lastIndexOf gives -1 so the whole name stays.
    // "C:\rec/a.b.txt" becomes "a.b.txt" and then "a.b".
    name = name.mid(std::max(name.lastIndexOf(u'\\'), name.lastIndexOf(u'/')) + 1);
    const qsizetype dot = name.lastIndexOf(u'.');
    return dot < 0 ? name : name.left(dot);
}

QString canNotOpen(const QString &path)
{
    return TranslateText(kCanNotOpen) + QStringLiteral(": ") + path;
}

} // namespace

void CPageTrending::SetFileChooser(FileChooser chooser)
{
    fileChooser() = std::move(chooser);
}

static CPageTrending::tFileChoice chooseFile(CPageTrending &page, int mode, const QString &path)
{
    // A chooser set through SetFileChooser replaces the dialog entirely.
    if (fileChooser())
        return fileChooser()(page, mode, path);
    CLoadFileDlg dialog(&page);
    dialog.m_pOwner = &page;
    dialog.m_nMode = mode;
    dialog.m_strPath = path;
    // Cancelling gives an empty choice, which callers treat as nothing chosen.
    if (dialog.DoModal() != IDOK)
        return {};
    return {dialog.m_strPath, dialog.m_strUnloadPath};
}

// Profiles.

void CPageTrending::OnBnClickedButtonProfileSave()
{
    // The controls are updated whatever the save returns.
    SaveProfile();
    UpdateControls();
}

// Writes the list rows, description and record settings to this page's profile path, asking before
// overwriting. Returns false for an empty name, a folder that cannot be created, a declined
// overwrite or a failed write.
bool CPageTrending::SaveProfile()
{
    if (m_pProfileName->text().isEmpty()) {
        Log(true, 0, 1, "OnBnClickedButtonProfileSave", __LINE__, TranslateText(kValueRequired));
        m_pProfileName->setFocus();
        return false;
    }
    // Only the bare name is kept in the field: "dir/p1.txt" becomes "p1".
    m_pProfileName->setText(bareName(m_pProfileName->text()));
    const QString path = GetRecordFilePath(0, PageTrending);
    const QString folder = QFileInfo(path).path();
    // A missing folder is created; failing to create it is reported as the file not opening.
    if (!QFileInfo(folder).isDir() && !QDir().mkpath(folder)) {
        Log(true, 0, 1, "OnBnClickedButtonProfileSave", __LINE__, canNotOpen(path));
        return false;
    }
    // Here Log returns the answer, and anything but Yes cancels, including the default No button.
    if (QFileInfo::exists(path)
        && Log(true, MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2, 1, "OnBnClickedButtonProfileSave", __LINE__,
               TranslateText(kFile) + u' ' + path + u' ' + TranslateText(kOverwrite))
               != IDYES)
        return false;

    CTrendProfile profile;
    profile.sDescription = m_pDescription->toPlainText();
    profile.bRecord = m_pRecordToFile->isChecked();
    // The record name is saved only when recording is checked.
    profile.sRecordName = profile.bRecord ? m_pRecordName->text() : QString();
    for (int row = 0; row < m_pList->rowCount(); ++row) {
        tTrendRowCells cells;
        for (int c = 0; c < kTrendColumns; ++c)
            cells[static_cast<std::size_t>(c)] = m_pList->GetItemText(row, c);
        // The first character of the symbol cell carries the row's check, "1" for checked and "0"
        // for unchecked; an empty cell stores no check.
        if (!cells[ColSymbol].isEmpty())
            cells[ColSymbol][0] = m_pList->GetCheck(row) ? u'1' : u'0';
        profile.rows.push_back(cells);
    }
    if (!trend_profile::WriteFile(path, profile)) {
        Beep();
        Log(true, 0, 1, "OnBnClickedButtonProfileSave", __LINE__, canNotOpen(path));
        return false;
    }
    Log(true, 0, 2, "OnBnClickedButtonProfileSave", __LINE__, TranslateText(kProfileWritten));
    return true;
}

void CPageTrending::OnBnClickedButtonProfileLoad()
{
    // The dialog starts at the profile path; an empty choice loads nothing.
    const tFileChoice choice = chooseFile(*this, CLoadFileDlg::ProfileMode, GetRecordFilePath(0, PageTrending));
    if (!choice.path.isEmpty())
        LoadProfile(choice.path);
    UpdateControls();
}

// Reports open, type and format failures with a beep and changes nothing. Otherwise it refuses the
// whole profile if any name is missing from the tree, then replaces the description and the list
// rows and checks each parameter in the tree.
void CPageTrending::LoadProfile(const QString &path)
{
    static const char method[] = "OnBnClickedButtonProfileLoad";
    const trend_profile::ReadResult read = trend_profile::ReadFile(path);
    switch (read.status) {
    case trend_profile::ReadStatus::CannotOpen:
        Beep();
        Log(true, 0, 1, method, __LINE__, canNotOpen(path));
        return;
    case trend_profile::ReadStatus::WrongType:
        Beep();
        Log(true, 0, 1, method, __LINE__, TranslateText(kIncorrectType));
        return;
    case trend_profile::ReadStatus::Damaged:
        Beep();
        Log(true, 0, 1, method, __LINE__, TranslateText(kFormatError) + QStringLiteral(" ") + path);
        return;
    case trend_profile::ReadStatus::Ok:
        break;
    }
    const CTrendProfile &profile = read.profile;
    // Every parameter must be one of the unit's before anything changes.
    for (const tTrendRowCells &row : profile.rows) {
        if (!m_pTree->FindItemByText(row[ColName])) {
            Log(true, 0, 1, method, __LINE__, TranslateText(kNoPermittedParameters));
            return;
        }
    }
    m_pDescription->setPlainText(profile.sDescription);
    // A record name already entered is kept.
    if (m_pRecordName->text().isEmpty())
        m_pRecordName->setText(profile.sRecordName);
    m_pRecordToFile->setChecked(profile.bRecord);
    RemoveAllRows();
    m_pTree->ClearSelection();
    const std::shared_ptr<CAutomat> automat = FrameAutomat();
    for (const tTrendRowCells &cells : profile.rows) {
        const int row = m_pList->rowCount();
        m_pList->insertRow(row);
        // The symbol cell, with its check flag, goes through SetColorCell; the columns from
        // ColName on are copied as text.
        m_pList->SetColorCell(cells[ColSymbol], row);
        for (int c = ColName; c < kTrendColumns; ++c)
            m_pList->SetItemText(row, c, cells[static_cast<std::size_t>(c)]);
        QTreeWidgetItem *item = m_pTree->FindItemByText(cells[ColName]);
        // The row stores its tree item's pointer as item data.
        m_pList->SetItemData(row, reinterpret_cast<quintptr>(item));
        tTreeItemData *record = CTreeCtrlIn::GetItemData(item);
        if (!record)
            continue;
        CParamInfo info;
        // When the device knows the parameter, its type, resolution and unit are refreshed;
        // otherwise the tree's values stay.
        if (automat && automat->GetParamInfo(record->nParNr, &info, record->nParIdx)) {
            record->nType = info.cType;
            record->nResolution = info.cResolution;
            record->nUnit = info.cUnit;
        }
        m_pTree->SetItemCheck(item, 1);
        m_pTree->Collect(record->nParNr, record->nParIdx);
    }
    m_pTree->FlushSelection(this);
    m_pProfileName->setText(bareName(path));
    ApplyListToChart();
}

QString CPageTrending::ReadInfoText(const QString &path, bool headerOnly)
{
    // Header-only requests and unreadable files give an empty text; only a wrong file type is
    // logged.
    if (headerOnly)
        return {};
    const trend_profile::ReadResult read = trend_profile::ReadFile(path);
    if (read.status == trend_profile::ReadStatus::WrongType)
        Log(true, 0, 1, "SerializeInfoText", __LINE__, TranslateText(kIncorrectType));
    if (read.status != trend_profile::ReadStatus::Ok)
        return {};
    return trend_profile::InfoText(read.profile, TranslateText(kDescription));
}

// Records.

void CPageTrending::OnBnClickedButtonRecordfileLoad()
{
    const tFileChoice choice = chooseFile(*this, CLoadFileDlg::RecordMode, GetRecordFilePath(1, PageTrending));
    // Cancelling with an empty list resets the chart to its initial state; with rows present
    // nothing changes.
    if (choice.path.isEmpty()) {
        if (m_pList->rowCount() == 0) {
            InitChart();
            ApplyListToChart();
            UpdateControls();
        }
        return;
    }
    LoadRecord(choice.path, choice.unloadPath);
}

// Needs the unload file, which is loaded first as the offline device using the automat id from its
// header. If the record head fails, the wait box closes and the shared record state is cleared. On
// success the curves are cleared, the time range is taken from the record, follow is unchecked,
// the sliders are reset and the from/to fields are filled.
void CPageTrending::LoadRecord(const QString &recordPath, const QString &unloadPath)
{
    static const char method[] = "OnBnClickedButtonRecordfileLoad";
    if (!QFileInfo::exists(unloadPath)) {
        Log(true, 0, 1, method, __LINE__, TranslateText(kUnloadMissing));
        return;
    }
    m_pRecordName->setText(bareName(recordPath));
    tUnloadHeader header;
    CTagFile::ReadBackupHeader(unloadPath, &header);
    BackupRestoreLoad(header.AutomatID.toInt(), unloadPath);
    m_nameTexts.clear();
    if (!TrendRecordfileLoad(recordPath)) {
        m_frame.ShowWait(QString(), false);
        m_nameTexts.clear();
        m_ratioColorTexts.clear();
        m_recordPath.clear();
        Log(true, 0, 1, method, __LINE__, TranslateText(kFormatError));
        return;
    }
    ClearCurves();
    double start = 0;
    double end = 0;
    trend_record::ParseTime(m_recordStart.toLatin1(), &start);
    trend_record::ParseTime(m_recordEnd.toLatin1(), &end);
    m_xStart = start;
    // An end that fails to parse (left at 0) or lies before the start gives m_xEnd equal to the
    // start.
    m_xEnd = std::max(start, end);
    m_pFollow->setChecked(false);
    SetXSliderRange();
    ResetYSlider();
    m_pFrom->setText(m_recordStart);
    m_pTo->setText(m_recordEnd);
    // The rows come again with the offline device's values.
    RemoveAllRows();
    m_frame.ShowWait(QString(), false);
}

// Reads the record's head and stores start, end, names and ratio/colour texts for LoadRecordBody;
// returns true only when at least one name was read. The wait box is left open, and LoadRecord
// closes it.
bool CPageTrending::TrendRecordfileLoad(const QString &path)
{
    m_frame.ShowWait(TranslateText(kOpeningFile), true);
    // The path is stored even when loading fails; LoadRecord clears it then.
    m_recordPath = path;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        Beep();
        Log(true, 0, 1, "TrendRecordfileLoad", __LINE__, canNotOpen(path));
        return false;
    }
    const QByteArray data = file.readAll();
    CTrendRecord record;
    if (!trend_record::ReadHead(data, record))
        return false;
    if (!record.hasEnd) {
        // A record cut short ends with its last whole line.
        trend_record::ReadBody(data, record);
        if (!record.lines.empty())
            record.sEnd = FormatTimestamp(record.lines.back().time);
    }
    m_recordStart = record.sStart;
    // A record still without an end time, such as one with no whole line, uses its start as the
    // end.
    m_recordEnd = record.sEnd.isEmpty() ? record.sStart : record.sEnd;
    m_nameTexts = record.names;
    m_ratioColorTexts = record.ratioColors;
    return !m_nameTexts.isEmpty();
}

// Refills the tree and checks the item of each recorded name, skipping names the tree lacks, then
// sets up the list columns.
void CPageTrending::RebuildTree()
{
    m_pTree->Fill(false);
    for (const QString &name : m_nameTexts) {
        if (QTreeWidgetItem *item = m_pTree->FindItemByText(name))
            m_pTree->AddCheckedItems(this, item, true, true);
    }
    m_pTree->FlushSelection(this);
    SetupListColumns();
}

// Returns unless a record head is loaded and the list has exactly one row per recorded name. It
// writes the ratio and colour texts into the rows, then replays each line: trigger marker, chart
// setup on the first line, and one point per parameter. Any std::exception ends the replay, and
// the record state is cleared and the wait box closed afterwards.
void CPageTrending::LoadRecordBody()
{
    static const char method[] = "LoadRecordBody";
    const qsizetype names = m_nameTexts.size();
    if (names == 0 || m_recordPath.isEmpty() || m_pList->rowCount() != names)
        return;
    const QString path = m_recordPath;
    try {
        for (qsizetype q = 0; q < m_ratioColorTexts.size(); ++q) {
            // The texts hold all ratios and then all colours: with 3 names, entries 0-2 go to
            // ColRatio of rows 0-2 and entries 3-5 to ColColor of rows 0-2.
            const auto row = static_cast<int>(q < names ? q : q - names);
            if (row < m_pList->rowCount())
                m_pList->SetItemText(row, q < names ? ColRatio : ColColor, m_ratioColorTexts[q]);
        }
        m_triggerPoints.clear();
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            Beep();
            Log(true, 0, 1, method, __LINE__, canNotOpen(path));
            // Thrown only to reach the shared cleanup after the catch.
            throw std::exception();
        }
        const QByteArray data = file.readAll();
        file.close();
        CTrendRecord record;
        record.names = m_nameTexts;
        trend_record::ReadBody(data, record);

        // The row of each recorded parameter, by its text.
        std::vector<int> rows;
        // keys keeps each name's number and index for SetCurveNewValForPar; a name without a tree
        // item gets -1 and row -1 and is skipped.
        std::vector<std::pair<int, int>> keys;
        for (const QString &name : m_nameTexts) {
            const tTreeItemData *r = CTreeCtrlIn::GetItemData(m_pTree->FindItemByText(name));
            keys.emplace_back(r ? r->nParNr : -1, r ? r->nParIdx : -1);
            rows.push_back(r ? FindListRow(r->nParNr, r->nParIdx, m_pList) : -1);
        }
        const std::size_t total = record.lines.size();
        int shownPercent = -1;
        for (std::size_t i = 0; i < total; ++i) {
            const CTrendRecord::tLine &line = record.lines[i];
            // i*100/total stays between 0 and 99, and max with 1 guards an empty record, so the
            // wait text is rebuilt at most 100 times.
            const int percent = static_cast<int>(i * 100 / std::max<std::size_t>(total, 1));
            if (percent != shownPercent) {
                shownPercent = percent;
                m_frame.ShowWait(QString::asprintf(TranslateText(kReadingFile).toLocal8Bit().constData(),
                                                   static_cast<int>(i), percent),
                                 true);
            }
            // Trigger texts containing ':' get no marker.
            if (!line.trigger.isEmpty() && !line.trigger.contains(u':'))
                AddTriggerPoint(line.trigger, line.time);
            // The first line sets the chart's start, the slider range and the Y slider, and
            // enables the controls before any point is added.
            if (i == 0) {
                SetupChartForData(line.time);
                SetXSliderRange();
                m_pYSlider->SetValueFromMin(-m_yMin);
                EnableChartControls();
            }
            for (qsizetype k = 0; k < names; ++k) {
                const int row = rows[static_cast<std::size_t>(k)];
                if (row < 0)
                    continue;
                const double value = line.values[static_cast<std::size_t>(k)];
                if (tTreeItemData *r = GetParamInfo(row, m_pList))
                    r->nValue = trend_record::Word(value).value_or(NoValue);
                // raw is true, so the value is drawn as recorded without formatting.
                SetCurveNewValForPar(keys[static_cast<std::size_t>(k)].first, keys[static_cast<std::size_t>(k)].second,
                                     line.time, value, value, line.gap, true);
            }
        }
        m_frame.ShowWait(QString(), false);
        // The view ends at m_xEnd, which the points have pushed to 30 past the latest line
        // whenever that line lay beyond it.
        ScrollX(m_xEnd);
        // Damaged lines or a missing end still leave the readable part on the chart before the
        // report.
        if (record.unreadableLines > 0 || !record.hasEnd)
            Log(true, 0, 1, method, __LINE__,
                TranslateString(QStringLiteral("The record file is damaged or incomplete; the readable part is shown, "
                                               "the rest could not be read: "))
                    + path);
    } catch (const std::exception &) {
    }
    // Once cleared, further calls return at the top until another record head is read.
    m_nameTexts.clear();
    m_ratioColorTexts.clear();
    m_recordPath.clear();
    m_frame.ShowWait(QString(), false);
}
