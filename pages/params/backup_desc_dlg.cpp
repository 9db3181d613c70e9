/*
 * Builds and runs the description dialog shown before a backup or, in report mode, before a
 * report. The constructor lays out the widgets, hides the file row and the three extra fields in
 * report mode, and then calls OnInitDialog. OnInitDialog proposes a file name, reads the device's
 * name and pushes the members into the widgets. UpdateData copies between members and widgets in
 * either direction, and Browse and accept both go through it. In report mode every edit of the
 * description is checked against ReportLines printed lines and undone when it goes over. A static
 * hook can stand in for the save-file dialog.
 */
#include "pages/params/backup_desc_dlg.h"

#include "device/automat.h"
#include "foundation/ansi_text.h"
#include "foundation/configuration.h"
#include "foundation/log.h"
#include "foundation/message_box_style.h"
#include "foundation/translation.h"
#include "pages/params/backup_files.h"
#include "ui/butt.h"
#include "ui/edi.h"
#include "ui/frame_objects.h"
#include "ui/stat.h"

#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QFileInfo>
#include <QPlainTextEdit>

#include <array>

namespace {

constexpr int kCharsPerLine = 60;

// The function-local static holds one hook shared by every dialog and is built on first use; it
// stays empty until SetSaveFileHook is called.
CBackupDescDlg::SaveFileHook &saveFileHook()
{
    static CBackupDescDlg::SaveFileHook hook;
    return hook;
}

} // namespace

CBackupDescDlg::CBackupDescDlg(QWidget *parent, bool reportMode)
    : CChildDialog(IDD, parent)
    , m_bReportMode(reportMode)
{
    setWindowTitle(reportMode ? QStringLiteral("Report description") : QStringLiteral("Backup description"));
    auto *grid = new QGridLayout(this);
    auto *fileLabel = new CStat(this, handle(), IDC_FILE_LABEL, QStringLiteral("File Name: "));
    m_pFileName = new CEdi(this, handle(), IDC_FILE_NAME);
    m_pBrowse = new CButt(this, handle(), IDC_BROWSE, QStringLiteral("..."));
    grid->addWidget(fileLabel, 0, 0);
    grid->addWidget(m_pFileName, 0, 1);
    grid->addWidget(m_pBrowse, 0, 2);
    grid->addWidget(new CStat(this, handle(), 4609, QStringLiteral("ASN:")), 1, 0);
    m_pAsn = new CEdi(this, handle(), IDC_ASN);
    m_pAsn->setReadOnly(true);
    grid->addWidget(m_pAsn, 1, 1, 1, 2);
    grid->addWidget(new CStat(this, handle(), 4610, QStringLiteral("Description: ")), 2, 0, Qt::AlignTop);
    m_pDescription = new QPlainTextEdit(this);
    m_pDescription->setObjectName(QString::number(IDC_DESCRIPTION));
    m_pDescription->setProperty("controlId", IDC_DESCRIPTION);
    m_pDescription->setTabChangesFocus(true);
    grid->addWidget(m_pDescription, 2, 1, 1, 2);
    // The extra fields fill grid rows 3 to 5, and their labels are numbered from 2 ("Field2:" to
    // "Field4:"); report mode hides each label and box.
    const std::array<std::pair<int, int>, 3> fields = {
        {{IDC_FIELD2_LABEL, IDC_FIELD2}, {IDC_FIELD3_LABEL, IDC_FIELD3}, {IDC_FIELD4_LABEL, IDC_FIELD4}}};
    std::array<CEdi *, 3> boxes{};
    for (std::size_t i = 0; i < fields.size(); ++i) {
        const int row = 3 + static_cast<int>(i);
        auto *label = new CStat(this, handle(), fields[i].first, QStringLiteral("Field%1:").arg(i + 2));
        boxes[i] = new CEdi(this, handle(), fields[i].second);
        grid->addWidget(label, row, 0);
        grid->addWidget(boxes[i], row, 1, 1, 2);
        label->setVisible(!reportMode);
        boxes[i]->setVisible(!reportMode);
    }
    m_pField2 = boxes[0];
    m_pField3 = boxes[1];
    m_pField4 = boxes[2];
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    auto *ok = new CButt(this, handle(), IDOK, QStringLiteral("&OK"));
    auto *cancel = new CButt(this, handle(), IDCANCEL, QStringLiteral("&Cancel"));
    ok->setDefault(true);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    // The OK and Cancel row sits below the last field row and spans all three columns.
    grid->addLayout(buttons, 6, 0, 1, 3);
    connect(ok, &QPushButton::clicked, this, &CBackupDescDlg::accept);
    connect(cancel, &QPushButton::clicked, this, &CBackupDescDlg::reject);
    connect(m_pBrowse, &QPushButton::clicked, this, &CBackupDescDlg::OnBnClickedBrowse);
    connect(m_pDescription, &QPlainTextEdit::textChanged, this, &CBackupDescDlg::OnEnChangeEditBackupDesc);
    fileLabel->setVisible(!reportMode);
    m_pFileName->setVisible(!reportMode);
    m_pBrowse->setVisible(!reportMode);
    // OnInitDialog runs last because it writes into the widgets built above.
    OnInitDialog();
}

CBackupDescDlg::~CBackupDescDlg() = default;

void CBackupDescDlg::SetSaveFileHook(SaveFileHook hook)
{
    saveFileHook() = std::move(hook);
}

int CBackupDescDlg::PrintedLines(const QString &text)
{
    int lines = 0;
    const QStringList pieces = text.split(u'\n');
    for (qsizetype i = 0; i < pieces.size(); ++i) {
        // A line that ends in a break held its CR in the stored text.
        const qsizetype length = pieces[i].size() + (i + 1 < pieces.size() ? 1 : 0);
        if (length > 0)
            lines += 1 + static_cast<int>(length / kCharsPerLine);
    }
    return lines;
}

void CBackupDescDlg::OnInitDialog()
{
    OnLanguage(0, 0);
    m_pDescription->setFocus();
    // The file name is proposed only when the frame has a configuration; otherwise it stays empty.
    if (const CConfiguration *configuration = FrameConfiguration())
        m_strFileName = backup_files::ProposedFile(configuration->GetBackupFileBase(),
                                                   configuration->GetBackupDefaultDir(), backup_files::Now());
    if (const auto automat = FrameAutomat()) {
        CStringB name;
        // The device name is taken only when GetAutomatName returns 0; on any other result the ASN
        // box stays empty.
        if (automat->GetAutomatName(&name) == 0)
            m_strAutomatName = ConvertToWide(name);
    }
    UpdateData(false);
}

void CBackupDescDlg::UpdateData(bool save)
{
    if (save) {
        m_strFileName = m_pFileName->text();
        m_strDescription = m_pDescription->toPlainText();
        m_strField2 = m_pField2->text();
        m_strField3 = m_pField3->text();
        m_strField4 = m_pField4->text();
        return;
    }
    m_pFileName->setText(m_strFileName);
    m_pAsn->setText(m_strAutomatName);
    // The description is rewritten only when it differs, since setPlainText raises textChanged and
    // resets the cursor.
    if (m_pDescription->toPlainText() != m_strDescription)
        m_pDescription->setPlainText(m_strDescription);
    m_pField2->setText(m_strField2);
    m_pField3->setText(m_strField3);
    m_pField4->setText(m_strField4);
}

void CBackupDescDlg::OnBnClickedBrowse()
{
    UpdateData(true);
    QString chosen;
    // A set hook replaces the dialog, and its answer is used as given, with no ".bkp" added.
    if (saveFileHook()) {
        chosen = saveFileHook()(m_strFileName);
    } else {
        // The dialog asks itself before an existing file is chosen.
        chosen = QFileDialog::getSaveFileName(this, QString(), m_strFileName,
                                              TranslateString(QStringLiteral("Torva Backup Files (*.bkp)"))
                                                  + QStringLiteral(";;")
                                                  + TranslateString(QStringLiteral("All Files (*)")));
        // ".bkp" is appended only to a chosen name that has no suffix, so "data" becomes
        // "data.bkp" while "data.txt" is kept.
        if (!chosen.isEmpty() && QFileInfo(chosen).suffix().isEmpty())
            chosen += QLatin1String(".bkp");
    }
    // An empty answer counts as cancel, and the proposed name stays.
    if (chosen.isEmpty())
        return;
    m_strFileName = chosen;
    UpdateData(false);
}

void CBackupDescDlg::OnEnChangeEditBackupDesc()
{
    // This skips the textChanged raised by the restore's own setPlainText below.
    if (m_bRestoring)
        return;
    m_strDescription = m_pDescription->toPlainText();
    // Only in report mode does text over ReportLines fall back to the last accepted text, with the
    // cursor placed at its end.
    if (m_bReportMode && PrintedLines(m_strDescription) > ReportLines) {
        m_strDescription = m_strPrevDescription;
        m_bRestoring = true;
        m_pDescription->setPlainText(m_strDescription);
        m_pDescription->moveCursor(QTextCursor::End);
        m_bRestoring = false;
        if (CLog *log = AppLog())
            log->WriteEntry(true, 0, 1, QStringLiteral("CBackupDescDlg::OnEnChangeEditBackupDesc"), __LINE__,
                            TranslateString(QStringLiteral("You can print only 5 lines")));
    }
    // Whichever branch ran, the current text becomes the baseline for the next edit's check.
    m_strPrevDescription = m_strDescription;
}

void CBackupDescDlg::accept()
{
    // The fields are taken before the folder is stored. The dialog closes with IDOK even when
    // there is no configuration.
    UpdateData(true);
    if (CConfiguration *configuration = FrameConfiguration()) {
        configuration->SetBackupDefaultDir(backup_files::FolderOf(m_strFileName));
        configuration->WriteRegistry();
    }
    done(IDOK);
}

void CBackupDescDlg::reject()
{
    done(IDCANCEL);
}

// The dialog runs modal in report mode with no parent. The description is written only on IDOK and
// is left untouched otherwise.
int RunReportDescription(QString &description)
{
    CBackupDescDlg dialog(nullptr, true);
    const int answer = dialog.DoModal();
    if (answer == IDOK)
        description = dialog.m_strDescription;
    return answer;
}
