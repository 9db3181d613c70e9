// The program-module page: the history of actions, its list and its file.
#include "pages/params/pm_dlg.h"

#include "device/automat.h"
#include "device/param_data.h"
#include "foundation/configuration.h"
#include "foundation/log.h"
#include "foundation/local_path.h"
#include "foundation/text_helpers.h"
#include "foundation/translation.h"
#include "foundation/window_messages.h"
#include "pages/params/pm_module.h"
#include "ui/frame_objects.h"
#include "ui/list_ctrl_cb.h"
#include "ui/oem_settings.h"

#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QFileDialog>
#include <QHeaderView>
#include <QLineEdit>
#include <QPlainTextEdit>

#include <algorithm>
#include <array>
#include <memory>

namespace {

// Row colours in 0x00BBGGRR order, kept as each row's item data; the other constants are ids
// handed to TranslateText.
constexpr int kWhite = 0xFFFFFF;
constexpr int kRed = 0x0000FF; // 0x00BBGGRR
constexpr unsigned kCannotOpen = 140;
constexpr unsigned kReadingFile = 65426;
constexpr unsigned kFileFilter = 65427;
constexpr unsigned kRefusedFile = 65436;
constexpr unsigned kGeneralError = 65419;

// Caption ids applied by index: ColumnTitles translates them in this order, and both the list and
// the file header give the nth text to column n.
constexpr std::array<unsigned, CPMDlg::ColumnCount> kColumnTitles = {65400, 65401, 65402, 65403, 65404,
                                                                      65405, 65406, 65407, 65408, 4600};
// Percent of the list's width; the description takes the rest.
constexpr std::array<int, CPMDlg::ColumnCount - 1> kColumnPercent = {5, 13, 13, 10, 10, 8, 10, 8, 4};

// One hook shared by every CPMDlg, created empty on first use; while it holds a callable,
// OnBrowseHistoryFile asks it for the file name instead of opening a file dialog.
CPMDlg::FileHook &fileHook()
{
    static CPMDlg::FileHook hook;
    return hook;
}

// Parameter 60's text of each result code the module has.
unsigned resultTextId(int code)
{
    switch (code) {
    case pm_module::RestoreDone:
        return 65413;
    case pm_module::RestoreFailed:
        return 65414;
    case pm_module::BackupDone:
        return 65415;
    case pm_module::BackupFailed:
        return 65416;
    case pm_module::OemBackupDone:
        return 65417;
    case pm_module::OemBackupFailed:
        return 65418;
    default:
        return 0;
    }
}

} // namespace

void CPMDlg::SetFileHook(FileHook hook)
{
    fileHook() = std::move(hook);
}

QString CPMDlg::GetActionText(int kind)
{
    switch (kind) {
    case pm_module::Restore:
        return TranslateText(65409);
    case pm_module::Backup:
        return TranslateText(65410);
    case pm_module::OemBackup:
        return TranslateText(65411) + QLatin1Char(' ');
    default:
        return {};
    }
}

QString CPMDlg::GetUserLevelText(int level)
{
    // Level 1, the -1 stored when there is no main frame, and any other level give an empty cell.
    switch (level) {
    case 0:
        return TranslateText(129);
    case 2:
        return TranslateText(131);
    case 3:
        return TranslateText(132);
    case 4:
        return TranslateText(133);
    case 5:
        return TranslateText(65412);
    default:
        return {};
    }
}

// The six known codes take their string-table text, with the ErrorNNNN head removed from failures;
// any other code is formatted as parameter 60 would show it, which needs a connected unit and that
// parameter's info, or the cell stays empty.
QString CPMDlg::GetResultText(int code) const
{
    if (const unsigned id = resultTextId(code)) {
        const QString text = TranslateText(id);
        return pm_module::IsSuccess(code) ? text : pm_module::WithoutErrorNumber(text);
    }
    const auto automat = FrameAutomat();
    CParamInfo info;
    if (!automat || !m_frame.GetParamInfo(60, &info, 0))
        return {};
    CParamData value;
    value.nParNr = 60;
    value.nParIdx = 0;
    value.sValue = CAutomat::EncodeValue(code, info.cType);
    QString text;
    FormatCheckedValue(code, &value, &info, &text, true);
    // When the formatted text is a float, the general error text is shown instead, with the code
    // put into it and its error-number head removed.
    if (IsFloatText(text))
        return pm_module::WithoutErrorNumber(QString::asprintf(TranslateText(kGeneralError).toLocal8Bit().constData(), code));
    return text;
}

void CPMDlg::AddHistoryEntry()
{
    // The entry records whatever m_nActionKind and m_nResultCode hold at this call, so it has to
    // come after the action's result is known.
    auto entry = std::make_unique<CPMActionItem>();
    entry->date = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    entry->ggAsnGg = m_strDeviceAsn;
    entry->ggIdentPm = m_strGgIdent;
    entry->ggAsnPm = m_strGgModuleAsn;
    // Only an OEM backup records what the module itself holds; for the other actions both
    // module-side cells read "---".
    if (m_nActionKind == pm_module::OemBackup) {
        entry->pmAsnGg = m_strPmDeviceAsn;
        entry->pmIdentPm = m_strPmIdent;
    } else {
        entry->pmAsnGg = QStringLiteral("---");
        entry->pmIdentPm = QStringLiteral("---");
    }
    entry->user = QString::number(UserLevel());
    entry->action = QString::number(m_nActionKind);
    m_strDescription = m_pDescription->toPlainText();
    entry->description = m_strDescription;
    entry->result = QString::number(m_nResultCode);
    // The entry is not added here: it is sent, owned by the payload, in a WM_LOCK message to this
    // page's own handle.
    platform::sendMessage(handle(), WM_LOCK, 0, 0, platform::Payload::owned(std::move(entry)));
}

platform::LResult CPMDlg::OnNewHistoryEntry(const CPMActionItem *entry)
{
    // Newest first, the order in which Body writes and Parse reads; without a unit or a payload
    // nothing is added, but the list is still refreshed.
    if (entry && FrameAutomat())
        m_aHistory.prepend(*entry);
    OnActionHistory(0);
    return 0;
}

platform::LResult CPMDlg::OnActionHistory(platform::WParam mode)
{
    LogEntry(4, "CPMDlg::OnActionHistory", __LINE__, QStringLiteral("Read action history"));
    // Mode 1 rebuilds the list from scratch, putting entry i in row i; any other mode only puts
    // the newest entry on top, so the list must already hold the older ones.
    if (mode == 1) {
        InitHistoryColumns();
        for (qsizetype i = 0; i < m_aHistory.size(); ++i)
            AddHistoryRow(m_aHistory[i], static_cast<int>(i));
    } else if (!m_aHistory.isEmpty()) {
        AddHistoryRow(m_aHistory.front(), 0);
    }
    RecolorRows();
    return 0;
}

void CPMDlg::AddHistoryRow(const CPMActionItem &entry, int row)
{
    m_pList->insertRow(row);
    m_pList->SetItemText(row, ColAction, GetActionText(entry.action.toInt()));
    m_pList->SetItemText(row, ColDate, entry.date);
    m_pList->SetItemText(row, ColGgAsnGg, entry.ggAsnGg);
    m_pList->SetItemText(row, ColGgAsnPm, entry.ggAsnPm);
    m_pList->SetItemText(row, ColGgIdentPm, entry.ggIdentPm);
    m_pList->SetItemText(row, ColPmAsnGg, entry.pmAsnGg);
    m_pList->SetItemText(row, ColPmIdentPm, entry.pmIdentPm);
    m_pList->SetItemText(row, ColUser, GetUserLevelText(entry.user.toInt()));
    m_pList->SetItemText(row, ColResult, GetResultText(entry.result.toInt()));
    m_pList->SetItemText(row, ColDescription, entry.description);
    // The item data keeps the colour key, so RecolorRows can repaint from it after rows move:
    // white for the three success codes and red for every other result.
    m_pList->SetItemData(row, pm_module::IsSuccess(entry.result.toInt()) ? kWhite : kRed);
}

void CPMDlg::RecolorRows()
{
    // A row put on top moves the others: colours follow their rows' data.
    m_pList->ResetRowColors();
    for (int row = 0; row < m_pList->rowCount(); ++row) {
        if (m_pList->GetItemData(row) == static_cast<quintptr>(kRed))
            m_pList->SetRowColor(row, kRed);
    }
}

QStringList CPMDlg::ColumnTitles() const
{
    // The same captions head the list and, in SaveHistory, the file, so the file is written in the
    // language that is current when it is saved.
    QStringList titles;
    for (const unsigned id : kColumnTitles)
        titles << TranslateText(id);
    return titles;
}

void CPMDlg::InitHistoryColumns()
{
    m_pList->setUpdatesEnabled(false);
    m_pList->setRowCount(0);
    m_pList->ResetRowColors();
    m_pList->setColumnCount(ColumnCount);
    m_pList->setHorizontalHeaderLabels(ColumnTitles());
    AdjustColumnWidths();
    m_pList->setUpdatesEnabled(true);
}

void CPMDlg::SetColumnTitles()
{
    m_pList->setUpdatesEnabled(false);
    const QStringList titles = ColumnTitles();
    for (int c = 0; c < m_pList->columnCount(); ++c) {
        QTableWidgetItem *header = m_pList->horizontalHeaderItem(c);
        if (!header) {
            header = new QTableWidgetItem;
            m_pList->setHorizontalHeaderItem(c, header);
        }
        header->setText(c < titles.size() ? titles[c] : QString());
    }
    m_pList->setUpdatesEnabled(true);
}

void CPMDlg::AdjustColumnWidths()
{
    const int width = m_pList->viewport()->width();
    // No column is narrower than its title, which would cut the title off; the description
    // takes the rest, and where even that is too narrow for its title the list scrolls.
    const QHeaderView &header = *m_pList->horizontalHeader();
    int widened = 0;
    // Each column before the description gets its percent of the viewport width, or its title's
    // size hint if that is wider; widened adds up what the hints put beyond the shares.
    for (int c = 0; c < ColDescription && c < m_pList->columnCount(); ++c) {
        const int share = kColumnPercent[static_cast<std::size_t>(c)] * width / 100;
        const int columnWidth = std::max(share, header.sectionSizeHint(c));
        m_pList->setColumnWidth(c, columnWidth);
        widened += columnWidth - share;
    }
    // 81 is the sum of kColumnPercent (5+13+13+10+10+8+10+8+4); at width 1000, with one column 20
    // pixels over its share, the description gets 1000 - 810 - 20 = 170, or its title's hint if
    // that is wider.
    if (m_pList->columnCount() > ColDescription)
        m_pList->setColumnWidth(ColDescription,
                                std::max(width - 81 * width / 100 - widened, header.sectionSizeHint(ColDescription)));
}

void CPMDlg::SaveHistory()
{
    static const char source[] = "CPMDlg::SaveHistory";
    // Without a file name nothing is written, only logged, and the configuration keeps its last
    // file.
    if (m_strHistoryFile.isEmpty()) {
        LogEntry(1, source, __LINE__, TranslateText(kCannotOpen));
        return;
    }
    if (m_bHistoryRefused) {
        // Overwriting would lose what the damaged or foreign file still holds.
        Show(1, source, __LINE__, TranslateText(kRefusedFile).arg(m_strHistoryFile));
    } else {
        QString error;
        if (!pm_history::Write(m_strHistoryFile, ColumnTitles(), m_aHistory, MaxEntries(), &error))
            Show(1, source, __LINE__, error);
    }
    // The file is recorded as the last one even when it was refused or could not be written.
    if (CConfiguration *configuration = FrameConfiguration()) {
        configuration->SetLastHistFile(m_strHistoryFile);
        configuration->WriteRegistry();
    }
}

void CPMDlg::ReadHistory()
{
    // Clearing first means a refused file leaves only the entries read before the damage, and a
    // missing file leaves an empty history that is not refused.
    m_aHistory.clear();
    m_bHistoryRefused = false;
    const pm_history::ReadResult read = pm_history::Read(m_strHistoryFile, MaxEntries(), [this](int row, int percent) {
        m_frame.ShowWait(QString::asprintf(TranslateText(kReadingFile).toLocal8Bit().constData(), row, percent), true);
    });
    m_frame.ShowWait(QString(), false);
    m_aHistory = read.entries;
    if (!read.ok()) {
        m_bHistoryRefused = true;
        Show(1, "CPMDlg::ReadHistory", __LINE__, read.error);
    }
}

void CPMDlg::UseHistoryFile(const QString &name)
{
    // The name has to be set before ReadHistory, which reads m_strHistoryFile, and the list is
    // rebuilt only after the new history is in place.
    m_strHistoryFile = name;
    ReadHistory();
    OnActionHistory(1);
}

void CPMDlg::OnBrowseHistoryFile()
{
    // The current directory is restored after the chooser, so a dialog or hook that changes it
    // leaves no trace.
    const QString savedDir = QDir::currentPath();
    QString name = m_pFile->currentText();
    if (name.isEmpty()) {
        const CConfiguration *configuration = FrameConfiguration();
        // An empty box proposes a new name beside the log files, with the hour counted on a
        // 12-hour clock.
        name = pm_history::DefaultName(configuration ? configuration->GetLogFileBase() : QString(),
                                       QDateTime::currentDateTime(), false);
    }
    QString chosen;
    if (fileHook()) {
        chosen = fileHook()(name);
    } else {
        QFileDialog dialog(this);
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        dialog.setFileMode(QFileDialog::AnyFile);
        dialog.setDefaultSuffix(QStringLiteral("pmh"));
        dialog.setNameFilters(COEMSettings::NameFilters(TranslateText(kFileFilter)));
        dialog.selectFile(name);
        if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
            chosen = dialog.selectedFiles().front();
    }
    QDir::setCurrent(savedDir);
    if (chosen.isEmpty())
        return;
    {
        // Blocking the box's signals stops adding and showing the name from firing its change
        // notifications; the file is then read once, by UseHistoryFile below.
        const QSignalBlocker blocker(m_pFile);
        AddHistoryFileName(chosen);
        m_pFile->setEditText(chosen);
    }
    if (CConfiguration *configuration = FrameConfiguration()) {
        configuration->SetLastHistFile(chosen);
        configuration->WriteRegistry();
    }
    UseHistoryFile(chosen);
}

void CPMDlg::AddHistoryFileName(const QString &name)
{
    if (m_pFile->findText(name) >= 0)
        return;
    // The list is kept sorted, so a file is found among many by its name.
    int at = 0;
    // A linear scan finds the first item not less than name, ignoring case: in [a.pmh, c.pmh] the
    // name B.pmh goes in at index 1.
    while (at < m_pFile->count() && QString::compare(m_pFile->itemText(at), name, Qt::CaseInsensitive) < 0)
        ++at;
    m_pFile->insertItem(at, name);
}

void CPMDlg::OnHistoryFileChanged(const QString &name)
{
    UseHistoryFile(name);
}
