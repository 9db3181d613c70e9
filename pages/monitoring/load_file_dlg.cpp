/*
 * Lists the files that match the folder and extension of m_strPath, newest first, and lets the
 * user load one or delete some. DoModal fills the list before showing it: first the language, then
 * the columns, then the files. In record mode a file is listed only when it has a record mark in
 * its first bytes and a matching .unl file whose backup header names the automat and user; that
 * header fills the further columns. Choosing a row stores its paths in m_strPath and
 * m_strUnloadPath. Load or a double click closes with IDOK, and Delete removes the selected files
 * together with their rows.
 */
#include "pages/monitoring/load_file_dlg.h"

#include "device/tag_file.h"
#include "foundation/log.h"
#include "foundation/message_box_style.h"
#include "foundation/text_helpers.h"
#include "foundation/translation.h"
#include "foundation/window_messages.h"
#include "platform/folder_listing.h"
#include "ui/butt.h"
#include "ui/prop_page.h"
#include "ui/stat.h"

#include <QDirIterator>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPlainTextEdit>
#include <QStyle>
#include <QTableWidget>

#include <algorithm>
#include <cerrno>
#include <vector>

namespace {

// Shares of the list's width: date 9, load file 13, unload file 13 (record mode only).
constexpr int kDateShare = 9;
constexpr int kFileShare = 13;

// These are text ids for the delete failure and the listing error, looked up with TranslateText.
constexpr unsigned kUnableDelete = 4614;
constexpr unsigned kLoadingError = 65313;

const QString kAutomatLabel = QStringLiteral("Automat");
const QString kBurnerIdLabel = QStringLiteral("Burner ID");
const QString kDescriptionLabel = QStringLiteral("Description");

// Writes through the application log and hands its result back through answer when one is given;
// without a log nothing is written.
void logEntry(bool show, int level, const char *source, int line, const QString &text, unsigned style = 0,
              int *answer = nullptr)
{
    CLog *log = AppLog();
    const int result = log ? log->WriteEntry(show, style, level, QString::fromLatin1(source), line, text)
                           // Without a log no one can answer a question: it counts as No.
                           : ((style & MB_TYPEMASK) == MB_YESNO ? IDNO : IDOK);
    if (answer)
        *answer = result;
}

} // namespace

CLoadFileDlg::CLoadFileDlg(QWidget *parent)
    : CChildDialog(IDD, parent)
    , m_pList(new QTableWidget(this))
    , m_pInformation(new QPlainTextEdit(this))
    , m_pLoad(new CButt(this, handle(), IDOK, QStringLiteral("&Load")))
    , m_pDelete(new CButt(this, handle(), IDC_DELETE, QStringLiteral("&Delete")))
    , m_pCancel(new CButt(this, handle(), IDCANCEL, QStringLiteral("&Cancel")))
{
    setWindowTitle(QStringLiteral("Files to load "));
    setWindowIcon(style()->standardIcon(QStyle::SP_DirOpenIcon));
    m_pList->setObjectName(QString::number(IDC_FILE_LIST));
    m_pList->setProperty("controlId", IDC_FILE_LIST);
    m_pInformation->setObjectName(QString::number(IDC_INFORMATION));
    m_pInformation->setProperty("controlId", IDC_INFORMATION);
    m_pInformation->setReadOnly(true);

    auto *grid = new QGridLayout(this);
    grid->addWidget(new CStat(this, handle(), IDC_FILES_LABEL, QStringLiteral("Files:")), 0, 0);
    grid->addWidget(m_pList, 1, 0);
    grid->addWidget(new CStat(this, handle(), IDC_INFORMATION_LABEL, QStringLiteral("Information:")), 2, 0);
    grid->addWidget(m_pInformation, 3, 0);
    grid->setRowStretch(1, 3);
    grid->setRowStretch(3, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(m_pLoad);
    buttons->addWidget(m_pDelete);
    buttons->addStretch();
    buttons->addWidget(m_pCancel);
    grid->addLayout(buttons, 4, 0);
    m_pLoad->setDefault(true);
    resize(720, 460);

    m_pList->setShowGrid(true);
    m_pList->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_pList->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_pList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_pList->verticalHeader()->hide();
    m_pList->horizontalHeader()->setStretchLastSection(false);

    connect(m_pLoad, &QPushButton::clicked, this, [this] { OnBnClickedOk(); });
    connect(m_pDelete, &QPushButton::clicked, this, [this] { OnBnClickedButtonDelete(); });
    connect(m_pCancel, &QPushButton::clicked, this, [this] { done(IDCANCEL); });
    connect(m_pList, &QTableWidget::currentCellChanged, this, [this] { OnSelectionChanged(); });
    // A double click anywhere in the list, also below its rows, loads at once.
    m_pList->viewport()->installEventFilter(this);
}

CLoadFileDlg::~CLoadFileDlg() = default;

// The list is filled before the base class shows the dialog.
int CLoadFileDlg::DoModal()
{
    OnInitDialog();
    return CChildDialog::DoModal();
}

void CLoadFileDlg::OnInitDialog()
{
    OnLanguage(0, 0);
    SetupColumns();
    InsertItemsToList();
}

platform::LResult CLoadFileDlg::windowProc(platform::Message &message)
{
    if (message.id == WM_LANGUAGE) {
        OnLanguage(message.wParam, message.lParam);
        // The titles change with the columns; the list is filled again so that it is not left
        // empty by the change.
        SetupColumns();
        InsertItemsToList();
        return 0;
    }
    return CChildDialog::windowProc(message);
}

// Rebuilds the header and empties the list. The columns are Date and Load file, then Unload file
// in record mode, then Automat, Burner ID and Description: five or six columns. Signals are
// blocked so that the emptying does not run OnSelectionChanged, and the caller fills the rows
// again.
void CLoadFileDlg::SetupColumns()
{
    const QSignalBlocker block(m_pList);
    m_pList->setUpdatesEnabled(false);
    m_pList->setRowCount(0);
    m_pList->setColumnCount(0);
    QStringList titles = {TranslateString(QStringLiteral("Date")), TranslateString(QStringLiteral("Load file"))};
    if (IsRecordMode())
        titles << TranslateString(QStringLiteral("Unload file"));
    titles << TranslateString(kAutomatLabel) << TranslateString(kBurnerIdLabel) << TranslateString(kDescriptionLabel);
    m_pList->setColumnCount(static_cast<int>(titles.size()));
    m_pList->setHorizontalHeaderLabels(titles);
    AdjustColumnWidths();
    m_pList->setUpdatesEnabled(true);
}

// Splits the viewport width among the date and file columns by their shares, gives the rest to the
// last column, then hides columns too narrow for their titles. For example, outside record mode
// with a width of 700 and 22 shares, Date gets 9*700/22 = 286 and Load file 413. Automat and
// Burner ID get 0, and Description gets 700 - 699 = 1.
void CLoadFileDlg::AdjustColumnWidths()
{
    const int width = m_pList->viewport()->width();
    const int shares = IsRecordMode() ? kDateShare + 2 * kFileShare : kDateShare + kFileShare;
    std::vector<int> widths(static_cast<std::size_t>(m_pList->columnCount()), 0);
    // Before the columns are set up there is nothing to size.
    if (widths.size() < 3)
        return;
    widths[ColDate] = kDateShare * width / shares;
    widths[ColLoadFile] = kFileShare * width / shares;
    if (IsRecordMode())
        widths[ColUnloadFile] = kFileShare * width / shares;
    int used = 0;
    for (std::size_t c = 0; c + 1 < widths.size(); ++c)
        used += widths[c];
    widths.back() = std::max(0, width - used);
    // A column too narrow for its title is left out: its sliver goes to the column before it.
    // A hidden column has no size hint: every column is measured shown.
    for (int c = 0; c < m_pList->columnCount(); ++c)
        m_pList->setColumnHidden(c, false);
    const QHeaderView *header = m_pList->horizontalHeader();
    // Working from the right, a column narrower than its title hands its width on. In the example,
    // Description's 1 pixel passes through Burner ID and Automat to Load file, which becomes 414,
    // and those three columns are hidden. The loop stops at column 1, so Date is never folded
    // away.
    for (std::size_t c = widths.size() - 1; c > 0; --c) {
        if (widths[c] > 0 && widths[c] < header->sectionSizeHint(static_cast<int>(c))) {
            widths[c - 1] += widths[c];
            widths[c] = 0;
        }
    }
    for (int c = 0; c < m_pList->columnCount(); ++c) {
        const int w = widths[static_cast<std::size_t>(c)];
        m_pList->setColumnHidden(c, w == 0);
        if (w > 0)
            m_pList->setColumnWidth(c, w);
    }
}

// Splits the path at its last slash into a folder and a pattern. No name gives an empty pattern,
// which lists nothing, and no dot gives "*". Otherwise the pattern is "*." plus the extension,
// with dtd in any case cut to its first two letters plus "*". So "logs/run.DTD" gives folder
// "logs" and pattern "*.DT*".
CLoadFileDlg::tSearch CLoadFileDlg::SearchOf(const QString &path)
{
    tSearch search;
    QString name;
    SplitAtLast(path, u'/', search.folder, name);
    if (name.isEmpty())
        return search;
    const qsizetype dot = name.lastIndexOf(u'.');
    if (dot < 0) {
        search.pattern = QStringLiteral("*");
        return search;
    }
    QString extension = name.mid(dot + 1);
    // Trend (.dtd) and trigger (.dtg) records are listed together.
    if (extension.compare(QLatin1String("dtd"), Qt::CaseInsensitive) == 0)
        extension.chop(1), extension += u'*';
    search.pattern = QStringLiteral("*.") + extension;
    return search;
}

// Gives the local time as year-month-day hour:minute with two-digit fields, so texts with
// four-digit years sort by time as plain strings, which AddFile relies on.
QString CLoadFileDlg::DateText(const QDateTime &time)
{
    const QDateTime local = time.toLocalTime();
    return QString::asprintf("%u-%02u-%02u %02u:%02u", static_cast<unsigned>(local.date().year()),
                             static_cast<unsigned>(local.date().month()), static_cast<unsigned>(local.date().day()),
                             static_cast<unsigned>(local.time().hour()), static_cast<unsigned>(local.time().minute()));
}

// Returns true when a vertical-tab byte occurs in the first RecordMarkSearchBytes bytes; a file
// that cannot be opened does not count as a record.
bool CLoadFileDlg::HasRecordMark(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    return file.read(RecordMarkSearchBytes).contains('\v');
}

// Lists the folder again with the pattern from m_strPath. A listing error other than a missing
// folder is reported to the user. A folder with no match only logs and returns. Otherwise the rows
// are rebuilt through AddFile.
void CLoadFileDlg::InsertItemsToList()
{
    static const char source[] = "CLoadFileDlg::InsertItemsToList";
    const tSearch search = SearchOf(m_strPath);
    if (search.pattern.isEmpty())
        return;
    const QString folder = search.folder.isEmpty() ? QStringLiteral(".") : search.folder;
    const QString shownPattern = search.folder + u'/' + search.pattern;
    if (const int error = platform::folderListingError(folder); error != 0 && error != ENOENT) {
        logEntry(true, 1, source, __LINE__,
                 QString::asprintf(TranslateText(kLoadingError).toLocal8Bit().constData(), unsigned(error)));
        return;
    }
    // Unsorted: the folder's own order, which decides between files of the same minute.
    QDirIterator it(folder, {search.pattern}, QDir::Files | QDir::Hidden | QDir::System);
    if (!it.hasNext()) {
        logEntry(false, 0, source, __LINE__,
                 QStringLiteral("None file for '%1' or invalid file handle.\n").arg(shownPattern));
        return;
    }
    const QSignalBlocker block(m_pList);
    m_pList->setRowCount(0);
    while (it.hasNext()) {
        const QFileInfo info = it.nextFileInfo();
        // Each name keeps the folder as m_strPath wrote it; without a folder the bare name is
        // used.
        const QString path = search.folder.isEmpty() ? info.fileName() : search.folder + u'/' + info.fileName();
        logEntry(false, 3, source, __LINE__, QStringLiteral("Found load file: %1\n").arg(path));
        AddFile(path, CreationTime(info));
    }
    // Signals are still blocked here, so the row is selected silently and OnSelectionChanged is
    // called directly.
    if (m_pList->rowCount() > 0) {
        SelectRow(0);
        m_pList->setFocus();
    }
    OnSelectionChanged();
}

// Uses the birth time where the file system gives one, otherwise the last change.
QDateTime CLoadFileDlg::CreationTime(const QFileInfo &info) const
{
    return info.birthTime().isValid() ? info.birthTime() : info.lastModified();
}

// Adds one file at its place by date. In record mode the unload path is the file path up to its
// last dot plus "unl", so "a/run.dtd" becomes "a/run.unl". The file is skipped when that unload
// file is missing, when its header has an empty automat name or user id, or when the file has no
// record mark.
void CLoadFileDlg::AddFile(const QString &path, const QDateTime &created)
{
    const QString date = DateText(created);
    QString unloadPath;
    tUnloadHeader header;
    if (IsRecordMode()) {
        const qsizetype dot = path.lastIndexOf(u'.');
        unloadPath = path.left(dot + 1) + QStringLiteral("unl");
        if (!QFileInfo::exists(unloadPath))
            return;
        CTagFile::ReadBackupHeader(unloadPath, &header);
        if (header.AutomatName.isEmpty() || header.UserID.isEmpty())
            return;
        if (!HasRecordMark(path)) {
            logEntry(false, 3, "CLoadFileDlg::AddFile", __LINE__,
                     QStringLiteral("Not a readable record file: %1").arg(path));
            return;
        }
    }
    int row = 0;
    // The row goes below every row with an equal or later date, so the list runs newest first and
    // files of the same minute keep the folder's order.
    while (row < m_pList->rowCount() && Cell(row, ColDate) >= date)
        ++row;
    m_pList->insertRow(row);
    const auto set = [this, row](int column, const QString &text) {
        m_pList->setItem(row, column, new QTableWidgetItem(text));
    };
    set(ColDate, date);
    set(ColLoadFile, path);
    // Outside record mode only the date and the load file are filled; the other columns stay
    // empty.
    if (IsRecordMode()) {
        set(ColUnloadFile, unloadPath);
        set(AutomatColumn(), QString::fromLocal8Bit(header.AutomatName));
        set(AutomatColumn() + 1, QString::fromLocal8Bit(header.BurnerID));
        set(AutomatColumn() + 2, QString::fromLocal8Bit(header.BackupDescription));
    }
}

QString CLoadFileDlg::Cell(int row, int column) const
{
    const QTableWidgetItem *item = m_pList->item(row, column);
    return item ? item->text() : QString();
}

void CLoadFileDlg::SelectRow(int row)
{
    m_pList->clearSelection();
    m_pList->setCurrentCell(row, 0, QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

// Takes the current row's paths and builds the information text from the automat, the burner id,
// the owner's text for the file when an owner is set, and the description, each followed by two
// spaces, with a blank line after when anything was found. Because m_strPath changes here, a later
// language change lists by the selected file's folder and extension.
void CLoadFileDlg::OnSelectionChanged()
{
    const int row = m_pList->currentRow();
    if (row < 0)
        return;
    m_strPath = Cell(row, ColLoadFile);
    m_strUnloadPath = IsRecordMode() ? Cell(row, ColUnloadFile) : QString();
    QString text;
    const int automat = AutomatColumn();
    if (const QString name = Cell(row, automat); !name.isEmpty())
        text += kAutomatLabel + QStringLiteral(": ") + name + QStringLiteral("  ");
    if (const QString id = Cell(row, automat + 1); !id.isEmpty())
        text += kBurnerIdLabel + QStringLiteral(": ") + id + QStringLiteral("  ");
    if (m_pOwner)
        text += m_pOwner->ReadInfoText(m_strPath, m_nMode != 0);
    if (const QString description = Cell(row, automat + 2); !description.isEmpty())
        text += kDescriptionLabel + QStringLiteral(": ") + description + QStringLiteral("  ");
    if (!text.isEmpty())
        text += QStringLiteral("\r\n\r\n");
    // Line breaks, including the added CRLF pair, are reduced to LF for the plain-text view.
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    m_pInformation->setPlainText(text);
}

// After a Yes, deletes the load file of every selected row, and in record mode its unload file
// too.
void CLoadFileDlg::OnBnClickedButtonDelete()
{
    static const char source[] = "CLoadFileDlg::OnBnClickedButtonDelete";
    std::vector<int> selected;
    for (const QModelIndex &index : m_pList->selectionModel()->selectedRows())
        selected.push_back(index.row());
    if (selected.empty()) {
        logEntry(true, 0, source, __LINE__, TranslateString(QStringLiteral("File not selected.")));
        return;
    }
    int answer = IDNO;
    logEntry(true, 0, source, __LINE__, TranslateString(QStringLiteral("All selected files will be deleted. Continue?")),
             MB_YESNO | MB_ICONQUESTION, &answer);
    if (answer != IDYES)
        return;
    // Rows are handled in ascending order, and each removal shifts the later rows up by one;
    // removed corrects for that. For example, selected rows 2 and 5 are removed as row 2 and then
    // row 4.
    std::sort(selected.begin(), selected.end());
    const int first = selected.front();
    int removed = 0;
    for (const int listed : selected) {
        const int row = listed - removed;
        std::vector<int> columns = {ColLoadFile};
        if (IsRecordMode())
            columns.push_back(ColUnloadFile);
        for (const int column : columns) {
            const QString file = Cell(row, column);
            // A file gone meanwhile counts as deleted: that is what was asked for.
            if (QFileInfo::exists(file) && !QFile::remove(file)) {
                logEntry(true, 0, source, __LINE__, TranslateText(kUnableDelete) + file);
                // A failed removal stops the loop: rows handled before it stay removed, while this
                // row and later ones stay listed.
                return;
            }
            logEntry(false, 3, source, __LINE__, QStringLiteral("Deleted file: ") + file);
        }
        const QSignalBlocker block(m_pList);
        m_pList->removeRow(row);
        ++removed;
    }
    if (m_pList->rowCount() == 0) {
        m_pList->setFocus();
        return;
    }
    // The row that now sits at the first deleted index is selected, or row 0 when the deletions
    // reached the end of the list.
    SelectRow(first < m_pList->rowCount() ? first : 0);
    m_pList->setFocus();
    OnSelectionChanged();
}

// Load needs at least one selected row, then closes with IDOK, leaving m_strPath as the current
// row's path.
void CLoadFileDlg::OnBnClickedOk()
{
    if (m_pList->selectionModel()->selectedRows().isEmpty()) {
        logEntry(true, 0, "CLoadFileDlg::OnBnClickedOk", __LINE__, TranslateString(QStringLiteral("File not selected.")));
        return;
    }
    done(IDOK);
}

void CLoadFileDlg::OnDoubleClick()
{
    done(IDOK);
}

bool CLoadFileDlg::eventFilter(QObject *watched, QEvent *event)
{
    // The columns share the list's own width, which is known only once the list has its size.
    if (watched == m_pList->viewport() && event->type() == QEvent::Resize)
        AdjustColumnWidths();
    // A double click is consumed here and closes at once, without the selection check that Load
    // makes.
    if (watched == m_pList->viewport() && event->type() == QEvent::MouseButtonDblClick) {
        OnDoubleClick();
        return true;
    }
    return CChildDialog::eventFilter(watched, event);
}
