/*
 * A dialog that lists parameter changes, each with its name, value now and new value, and writes
 * them to the application log. On its first show, OnInitDialog translates the texts and rebuilds
 * the columns, then fills and logs the rows, then fixes the table height. A later WM_LANGUAGE
 * message rebuilds the columns, which clears the table, so the rows are filled again once the
 * dialog has been initialised. OK and Cancel end the dialog with IDOK and IDCANCEL.
 */
#include "pages/params/change_par_info_dlg.h"

#include "foundation/log.h"
#include "foundation/message_box_style.h"
#include "foundation/translation.h"
#include "foundation/window_messages.h"
#include "ui/butt.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QShowEvent>
#include <QStyle>
#include <QTableWidget>
#include <QVBoxLayout>

#include <exception>

namespace {

// The log line's columns: the name part is padded to 22 characters, and the line is padded to 37
// before the new value.
constexpr int kNameWidth = 22;
constexpr int kActualEnd = 37;

void log(int level, const char *method, int line, const QString &text)
{
    // When no application log exists, nothing is written.
    if (CLog *log = AppLog())
        log->WriteEntry(false, 0, level, QStringLiteral("CChangeParInfoDlg::") + QLatin1String(method), line, text);
}

// The number and index part of a parameter text ("112:[3]" of "112:[3] Burner ID").
QString namePrefix(const QString &name)
{
    const qsizetype colon = name.indexOf(u':');
    // A name without ':' gives an empty prefix, so the log's name column is blank.
    if (colon < 0)
        return {};
    const qsizetype open = name.indexOf(u'[');
    // Without '[', the prefix runs through the colon: "112: Burner" gives "112:".
    if (open < 0)
        return name.left(colon + 1);
    const qsizetype close = name.indexOf(u']');
    // A '[' without a ']' cuts the prefix just before the '['.
    return close >= 0 ? name.left(close + 1) : name.left(open);
}

} // namespace

CChangeParInfoDlg::CChangeParInfoDlg(QWidget *parent)
    : CChildDialog(IDD, parent)
    , m_pList(new QTableWidget(this))
    , m_pOk(new CButt(this, handle(), IDOK, QStringLiteral("&OK")))
    , m_pCancel(new CButt(this, handle(), IDCANCEL, QStringLiteral("&Cancel")))
{
    setWindowTitle(QStringLiteral("Parameters to change "));
    setWindowIcon(style()->standardIcon(QStyle::SP_FileDialogDetailedView));
    m_pList->setObjectName(QString::number(IDC_LIST));
    m_pList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_pList->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_pList->verticalHeader()->hide();
    m_pList->horizontalHeader()->setStretchLastSection(true);
    m_pList->setMinimumWidth(480);
    m_pOk->setDefault(true);
    connect(m_pOk, &QPushButton::clicked, this, [this] { done(IDOK); });
    connect(m_pCancel, &QPushButton::clicked, this, [this] { done(IDCANCEL); });

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_pOk);
    buttons->addWidget(m_pCancel);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 10, 10, 10);
    layout->addWidget(m_pList);
    layout->addLayout(buttons);
}

CChangeParInfoDlg::~CChangeParInfoDlg() = default;

int CChangeParInfoDlg::SetVisibleRows(int n)
{
    // The stored row count is clamped to 2..10, but the returned value is clamped only below: n =
    // 15 stores 10 and returns 15, while n = 0 stores 2 and returns 2.
    m_nVisibleRows = n < 2 ? 2 : n > 10 ? 10 : n;
    return n < 2 ? 2 : n;
}

void CChangeParInfoDlg::showEvent(QShowEvent *event)
{
    CChildDialog::showEvent(event);
    // Runs only on the first show, so a later show neither refills the rows nor logs them again.
    if (!m_bInitialised) {
        OnInitDialog();
        m_bInitialised = true;
    }
}

void CChangeParInfoDlg::OnInitDialog()
{
    // The columns come first because CreateColumns clears the table; rows filled before it would
    // be lost.
    OnLanguageChange(0, 0);
    InsertItemToList();
    FitToRows();
}

void CChangeParInfoDlg::CreateColumns()
{
    m_pList->setUpdatesEnabled(false);
    m_pList->clear();
    m_pList->setRowCount(0);
    m_pList->setColumnCount(3);
    m_pList->setHorizontalHeaderLabels({TranslateString(QStringLiteral("Parameter")),
                                        TranslateString(QStringLiteral("Act. value")),
                                        TranslateString(QStringLiteral("Req. value"))});
    // The widths are taken from the viewport as it is at this moment: half for the name and a
    // quarter for the value now. The stretched last column takes the rest.
    const int width = m_pList->viewport()->width();
    m_pList->setColumnWidth(0, width / 2);
    m_pList->setColumnWidth(1, width / 4);
    m_pList->setUpdatesEnabled(true);
}

void CChangeParInfoDlg::ShowRows()
{
    m_pList->setRowCount(static_cast<int>(m_aRows.size()));
    for (int row = 0; row < static_cast<int>(m_aRows.size()); ++row) {
        const tChangedParam &p = m_aRows[static_cast<std::size_t>(row)];
        m_pList->setItem(row, 0, new QTableWidgetItem(p.name));
        m_pList->setItem(row, 1, new QTableWidgetItem(p.actual));
        m_pList->setItem(row, 2, new QTableWidgetItem(p.changed));
    }
}

void CChangeParInfoDlg::InsertItemToList()
{
    // Without rows, nothing is shown or logged, not even the heading.
    if (m_aRows.empty())
        return;
    const char *method = "InsertItemToList";
    log(3, method, __LINE__, QStringLiteral("Parameters to change"));
    log(3, method, __LINE__, QStringLiteral("Parameter         Actual         Changed"));
    log(3, method, __LINE__, QStringLiteral("---------------------------------------------"));
    ShowRows();
    for (const tChangedParam &p : m_aRows)
        WriteToLog(p.name, p.actual, p.changed);
}

QString CChangeParInfoDlg::LogLine(const QString &name, const QString &actual, const QString &changed)
{
    QString line = namePrefix(name);
    // Padding only adds blanks and never cuts. For example "112:[3]" (7 characters) gets 15
    // blanks, so the value now starts at column 22. A prefix longer than 22 characters shifts the
    // later columns.
    if (line.size() < kNameWidth)
        line = line.leftJustified(kNameWidth);
    line += actual;
    if (line.size() < kActualEnd)
        line = line.leftJustified(kActualEnd);
    return line + changed;
}

void CChangeParInfoDlg::WriteToLog(const QString &name, const QString &actual, const QString &changed)
{
    log(3, "WriteToLog", __LINE__, LogLine(name, actual, changed));
}

void CChangeParInfoDlg::FitToRows()
{
    // Uses the first row's height, or the header's default section size while the table is empty.
    const int rowHeight = m_pList->rowCount() > 0 ? m_pList->rowHeight(0) : m_pList->verticalHeader()->defaultSectionSize();
    // For example, a header of 20, rows of 24 and 4 visible rows give 20 + 25*4 + 3 = 123 pixels.
    const int height = m_pList->horizontalHeader()->height() + (rowHeight + 1) * m_nVisibleRows + 3;
    m_pList->setFixedHeight(height);
    adjustSize();
}

platform::LResult CChangeParInfoDlg::OnLanguageChange(platform::WParam wParam, platform::LParam mode)
{
    try {
        CChildDialog::OnLanguage(wParam, mode);
        TranslateWindowText();
        CreateColumns();
        // The rows the user is asked to confirm stay in view.
        if (m_bInitialised)
            ShowRows();
    } catch (const std::exception &) {
        // Any std::exception from translating or rebuilding is logged with text 65010 and goes no
        // further; the message still answers 0.
        if (CLog *log = AppLog())
            log->WriteEntry(false, 0, 1, QStringLiteral("CChangeParInfoDlg::OnLanguage"), __LINE__,
                            TranslateText(65010));
    }
    return 0;
}

platform::LResult CChangeParInfoDlg::windowProc(platform::Message &message)
{
    // Language changes are handled here; every other message goes to the base dialog.
    if (message.id == WM_LANGUAGE)
        return OnLanguageChange(message.wParam, message.lParam);
    return CChildDialog::windowProc(message);
}
