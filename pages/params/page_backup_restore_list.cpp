// The backup list of the backup and restore page: its columns, rows and row details, and the
// commands on listed backups (delete, load offline) with the removal of old backups.
#include "pages/params/page_backup_restore.h"

#include "device/automat.h"
#include "device/device_state.h"
#include "foundation/configuration.h"
#include "foundation/local_path.h"
#include "foundation/log.h"
#include "foundation/message_box_style.h"
#include "foundation/translation.h"
#include "ui/butt.h"
#include "ui/edi.h"
#include "ui/frame_objects.h"
#include "ui/list_ctrl_cb.h"

#include <QFile>
#include <QHeaderView>
#include <QPlainTextEdit>

#include <algorithm>
#include <cerrno>
#include <array>

namespace {

// Titles in column order. TranslateColumnTitles translates only the entries before ColFamily, so
// the trailing empty entries are never looked up and those columns get a blank header.
const std::array<QString, CPageBackupRestore::ColumnCount> kColumnTitles = {
    QStringLiteral("Date"),        QStringLiteral("Automat"),     QStringLiteral("Burner ID"),
    QStringLiteral("User level"),  QStringLiteral("Description"), QStringLiteral("Unload file"),
    QStringLiteral("Backup file"), QString(),                     QString(),
    QString(),                     QString()};

// Cell cuts every cell text to this many characters before it reaches the detail controls.
constexpr int kMaxDetailLength = 1023;
// Text id whose translation is used as a printf format, with the error number from ReadRows as its
// one unsigned argument.
constexpr unsigned kLoadingError = 65313;

} // namespace

void CPageBackupRestore::SetupListColumns()
{
    // Dropping to zero columns before setting ColumnCount discards any earlier header items and
    // cells. Updates stay off so the empty in-between state is never painted.
    m_pList->setUpdatesEnabled(false);
    m_pList->setRowCount(0);
    m_pList->setColumnCount(0);
    m_pList->setColumnCount(ColumnCount);
    // Without stretch, the widths set by AdjustColumnWidths hold exactly and the last visible
    // column is not widened to fill the view.
    m_pList->horizontalHeader()->setStretchLastSection(false);
    // Titles go in before the widths because AdjustColumnWidths sizes each column to at least its
    // title's sectionSizeHint.
    TranslateColumnTitles();
    AdjustColumnWidths();
    m_pList->setUpdatesEnabled(true);
}

void CPageBackupRestore::TranslateColumnTitles()
{
    QStringList titles;
    for (int c = 0; c < m_pList->columnCount(); ++c)
        titles << (c < ColFamily ? TranslateString(kColumnTitles[static_cast<std::size_t>(c)]) : QString());
    m_pList->setHorizontalHeaderLabels(titles);
}

// Widths are shares of the viewport width. For a width of 1000: date and automat get 200 each,
// burner id and user level 140 each, description 1000 - 680 = 320, the two file columns 250 each
// and the family column 20. Any other column gets 0 and is hidden.
void CPageBackupRestore::AdjustColumnWidths()
{
    const int width = m_pList->viewport()->width();
    const double d = width;
    for (int c = 0; c < m_pList->columnCount(); ++c) {
        int w = 0;
        switch (c) {
        case ColDate:
        case ColAutomat:
            w = static_cast<int>(0.20 * d);
            break;
        case ColBurnerId:
        case ColUserLevel:
            w = static_cast<int>(0.14 * d);
            break;
        case ColDescription:
            // The description takes what the four 20% and 14% columns leave: 1 - 0.68 = 0.32 of
            // the width.
            w = static_cast<int>(d - 0.68 * d);
            break;
        case ColUnloadFile:
        case ColBackupFile:
            w = width / 4;
            break;
        case ColFamily:
            w = 20;
            break;
        default:
            break;
        }
        // A shown column never narrower than its title, which would cut the title off.
        m_pList->setColumnWidth(c, w > 0 ? std::max(w, m_pList->horizontalHeader()->sectionSizeHint(c)) : 0);
        // Columns left at width 0 stay in the model, so their cells can still be read by Cell for
        // the detail fields, but they are never shown.
        m_pList->setColumnHidden(c, w == 0);
    }
}

// Widths are proportional to the viewport, so they are worked out again on every resize.
void CPageBackupRestore::resizeEvent(QResizeEvent *event)
{
    CPropPage::resizeEvent(event);
    AdjustColumnWidths();
}

// Reads every backup row from the default folder and rebuilds the list from them. A missing folder
// (ENOENT) is only logged. Any other read error is shown to the user and leaves the list as it
// was. After a successful read, the first row is selected and its details are shown.
void CPageBackupRestore::InsertItemsToList()
{
    static const char source[] = "CPageBackupRestore::InsertItemsToList";
    const CConfiguration *configuration = FrameConfiguration();
    Log(3, source, __LINE__,
        QStringLiteral("Start ") + (configuration ? configuration->GetBackupFileBase() : QString()));
    // ReadRows fills this with the files it could not turn into rows; they are only logged.
    QStringList skipped;
    std::vector<backup_files::tBackupRow> rows;
    if (const int error = backup_files::ReadRows(ToLocalPath(m_strDefaultDir), rows, &skipped)) {
        if (error == ENOENT)
            Log(1, source, __LINE__, QStringLiteral("Cannot read the folder ") + m_strDefaultDir);
        else
            Show(1, source, __LINE__,
                 QString::asprintf(TranslateText(kLoadingError).toLocal8Bit().constData(), unsigned(error)));
        return;
    }
    for (const QString &file : skipped)
        Log(3, source, __LINE__, QStringLiteral("Wrong file: ") + file);
    // Signals stay blocked until the end of the method, so filling rows and selecting row 0 do not
    // fire the list's selection handlers row by row.
    const QSignalBlocker block(m_pList);
    m_pList->setRowCount(0);
    for (const backup_files::tBackupRow &r : rows) {
        const int row = m_pList->rowCount();
        m_pList->insertRow(row);
        // Each pointer's position must match the column enum order, because column c is filled
        // from cells[c].
        const std::array<const QString *, ColumnCount> cells = {
            &r.date,       &r.automatName, &r.burnerId, &r.userLevel, &r.description, &r.unloadFile,
            &r.backupFile, &r.family,      &r.field2,   &r.field3,    &r.field4};
        for (int c = 0; c < ColumnCount; ++c)
            m_pList->SetItemText(row, c, *cells[static_cast<std::size_t>(c)]);
        Log(3, source, __LINE__, QStringLiteral("File: ") + r.unloadFile + QStringLiteral("\t") + r.date
                                     + QStringLiteral("\t") + r.automatName + QStringLiteral("\t") + r.burnerId);
    }
    if (m_pList->rowCount() > 0) {
        SelectRow(0);
        ShowRowDetails(0);
        UpdateButtons();
    } else {
        ClearRowDetails();
    }
    // Covers the empty list, which the branch above does not update buttons for.
    DisableRowButtonsWhenEmpty();
}

// Returns an empty string for a row outside the list, so callers can pass -1 or a stale row
// without a check.
QString CPageBackupRestore::Cell(int row, int column) const
{
    if (row < 0 || row >= m_pList->rowCount())
        return {};
    return m_pList->GetItemText(row, column).left(kMaxDetailLength);
}

// selectedRows gives rows in selection order, so they are sorted ascending. Callers then take
// front() as the topmost row, and the delete handler reverses the list to work bottom up.
std::vector<int> CPageBackupRestore::SelectedRows() const
{
    std::vector<int> rows;
    for (const QModelIndex &index : m_pList->selectionModel()->selectedRows())
        rows.push_back(index.row());
    std::sort(rows.begin(), rows.end());
    return rows;
}

void CPageBackupRestore::SelectRow(int row)
{
    // Blocking signals keeps this programmatic selection from re-entering the page's selection
    // handling. Select together with Rows marks the whole row, not one cell.
    const QSignalBlocker block(m_pList);
    m_pList->clearSelection();
    m_pList->setCurrentCell(row, 0, QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

void CPageBackupRestore::ShowRowDetails(int row)
{
    QString description = Cell(row, ColDescription);
    // The stored description uses '|' as its line separator, so "a|b" shows on two lines. CRLF
    // pairs are also folded to single line feeds.
    description.replace(u'|', u'\n');
    description.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    m_pDescription->setPlainText(description);
    m_pField2->setText(Cell(row, ColField2));
    m_pField3->setText(Cell(row, ColField3));
    m_pField4->setText(Cell(row, ColField4));
    UpdateRowButtons();
}

// Returns the selected row only when all of these hold: exactly one row is selected, there is a
// login dialog, the page is online, and there is an automat. The row also needs a backup file and
// a family equal to the connected family's decimal text (a cell "3" matches Family() 3), and the
// connected family must not be FamilyQad. In every other case it returns -1.
int CPageBackupRestore::RestorableRow() const
{
    const std::vector<int> selected = SelectedRows();
    if (selected.size() != 1 || !HasLoginDialog() || !IsOnline() || !FrameAutomat())
        return -1;
    const int row = selected.front();
    const QString family = Cell(row, ColFamily);
    const std::uint8_t connected = Family();
    if (Cell(row, ColBackupFile).isEmpty() || family.isEmpty() || family != QString::number(connected)
        || connected == device_state::FamilyQad)
        return -1;
    return row;
}

void CPageBackupRestore::UpdateRowButtons()
{
    // Restore is switched off first and only turned back on by the online branch. Offline, the
    // Load button follows the selection instead, and online Load is left as it was.
    m_pRestore->setEnabled(false);
    if (!HasLoginDialog())
        return;
    if (IsOnline())
        m_pRestore->setEnabled(RestorableRow() >= 0 && !m_frame.IsLinkActivity());
    else
        m_pLoad->setEnabled(SelectedRows().size() == 1);
}

void CPageBackupRestore::ClearRowDetails()
{
    m_pDescription->clear();
    m_pField2->clear();
    m_pField3->clear();
    m_pField4->clear();
}

void CPageBackupRestore::DisableRowButtonsWhenEmpty()
{
    if (m_pList->rowCount() > 0)
        return;
    m_pLoad->setEnabled(false);
    m_pDelete->setEnabled(false);
    m_pRestore->setEnabled(false);
}

// Asks once, then deletes the backup and unload files of each selected row and removes the row.
// The first file that cannot be removed stops the whole loop: rows handled before it stay removed,
// and that row and all later ones stay listed.
void CPageBackupRestore::OnBnClickedButtonDelete()
{
    static const char source[] = "CPageBackupRestore::OnBnClickedButtonDelete";
    std::vector<int> selected = SelectedRows();
    if (selected.empty()) {
        Show(1, source, __LINE__, TranslateString(QStringLiteral("File is not selected.")));
        return;
    }
    if (Show(1, source, __LINE__, TranslateString(QStringLiteral("All selected files will be deleted. Continue?")),
             MB_YESNO | MB_ICONQUESTION)
        != IDYES)
        return;
    const int first = selected.front();
    // Bottom up, so that the rows still to go keep their numbers.
    std::reverse(selected.begin(), selected.end());
    for (const int row : selected) {
        for (const int column : {static_cast<int>(ColBackupFile), static_cast<int>(ColUnloadFile)}) {
            const QString file = m_pList->GetItemText(row, column);
            // An empty or already missing file is skipped, so a row whose files are gone is still
            // removed from the list.
            if (file.isEmpty() || !QFile::exists(file))
                continue;
            if (!QFile::remove(file)) {
                Show(1, source, __LINE__,
                     TranslateString(QStringLiteral("Unable to delete the read-only unload file: ")) + file);
                m_pList->setFocus();
                return;
            }
            Log(3, source, __LINE__,
                (column == ColBackupFile ? QStringLiteral("Deleted backup file: ")
                                         : QStringLiteral("Deleted unload file: "))
                    + file);
        }
        m_pList->removeRow(row);
    }
    // The selection lands where the topmost deleted row was. Example: rows 0 to 4 with rows 1 and
    // 3 deleted leaves three rows, and row 1 (formerly row 2) is selected. If rows 3 and 4 are
    // deleted instead, first is 3, which is past the end, so the last row (2) is selected.
    if (first < m_pList->rowCount()) {
        SelectRow(first);
        ShowRowDetails(first);
    } else if (m_pList->rowCount() > 0) {
        SelectRow(m_pList->rowCount() - 1);
        ShowRowDetails(m_pList->rowCount() - 1);
    } else {
        ClearRowDetails();
        DisableRowButtonsWhenEmpty();
    }
    m_pList->setFocus();
}

// Only the topmost selected row is loaded. A family cell that is not a number yields 0 from toInt.
void CPageBackupRestore::OnBnClickedButtonLoad()
{
    const std::vector<int> selected = SelectedRows();
    if (selected.empty()) {
        Show(1, "CPageBackupRestore::OnBnClickedButtonLoad", __LINE__,
             TranslateString(QStringLiteral("File is not selected.")));
        return;
    }
    const int row = selected.front();
    BackupRestoreLoad(m_pList->GetItemText(row, ColFamily).toInt(), m_pList->GetItemText(row, ColUnloadFile));
    m_bLoaded = true;
}

void CPageBackupRestore::RemoveOldBackups()
{
    static const char source[] = "CPageBackupRestore::RemoveOldBackups";
    const CConfiguration *configuration = FrameConfiguration();
    if (!configuration)
        return;
    // The setting is read as a signed 16-bit value, so one with the top bit set becomes negative
    // and, like 0, turns the cleanup off.
    const int months = static_cast<std::int16_t>(configuration->GetBackupDeleteAfter());
    const QString fileBase = configuration->GetBackupFileBase();
    if (months <= 0 || fileBase.isEmpty())
        return;
    const QString cutoff = backup_files::RetentionCutoff(backup_files::Now(), months);
    // The files currently in use as backup and unload file are passed as exceptions, so they are
    // never offered for deletion. A failed removal is logged and the loop goes on.
    for (const QString &file : backup_files::OldBackupFiles(fileBase, cutoff, {m_strBackupFile, m_strUnloadFile})) {
        if (QFile::remove(file))
            Log(3, source, __LINE__, QStringLiteral("Deleted old backup file: ") + file);
        else
            Log(1, source, __LINE__, QStringLiteral("Cannot delete the old backup file: ") + file);
    }
}
