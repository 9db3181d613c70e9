/*
 * Shows the OEM ASN dialog: a grid with the unit's ASN split into a read-only head, an editable
 * two-character number and a read-only tail, and the module's identity below them. The constructor
 * builds the boxes and then calls OnInitDialog, which fills the members from the input ASN and
 * copies them into the boxes through UpdateData. Copy runs OnOK, which reads the boxes back into
 * the members and accepts only a number that ParseOemNumber takes, storing it for Result; Cancel
 * rejects.
 */
#include "pages/params/pm_oem_dlg.h"

#include "foundation/log.h"
#include "foundation/message_box_style.h"
#include "foundation/translation.h"
#include "pages/params/pm_module.h"
#include "ui/butt.h"
#include "ui/edi.h"
#include "ui/stat.h"

#include <QGridLayout>
#include <QHBoxLayout>

namespace {

constexpr unsigned kEnterOemNumber = 65428;
constexpr int kHeadLength = 7;
constexpr int kTailLength = 4;

} // namespace

CPmOemDlg::CPmOemDlg(const QString &inputAsn, const QString &pmIdent, QWidget *parent)
    : CChildDialog(IDD, parent)
    , m_strInputAsn(inputAsn)
    , m_strPmIdent(pmIdent)
{
    setWindowTitle(QStringLiteral("Define OEM ASN"));
    auto *grid = new QGridLayout(this);
    grid->addWidget(new CStat(this, handle(), IDC_ASN_LABEL, QStringLiteral("OEM PM ASN:")), 0, 0);
    auto *asn = new QHBoxLayout;
    m_pAsnHead = new CEdi(this, handle(), IDC_ASN_HEAD);
    m_pOemNumber = new CEdi(this, handle(), IDC_OEM_NUMBER);
    m_pAsnTail = new CEdi(this, handle(), IDC_ASN_TAIL);
    m_pAsnHead->setReadOnly(true);
    m_pAsnTail->setReadOnly(true);
    // The stretch factors 7, 2 and 4 match the characters of the head, the number and the tail.
    asn->addWidget(m_pAsnHead, 7);
    asn->addWidget(m_pOemNumber, 2);
    asn->addWidget(m_pAsnTail, 4);
    grid->addLayout(asn, 0, 1);
    grid->addWidget(new CStat(this, handle(), IDC_IDENT_LABEL, QStringLiteral("PM: Iden-Nr. PM")), 1, 0);
    m_pIdent = new CEdi(this, handle(), IDC_IDENT);
    m_pIdent->setReadOnly(true);
    grid->addWidget(m_pIdent, 1, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    auto *copy = new CButt(this, handle(), IDOK, QStringLiteral("Copy"));
    auto *cancel = new CButt(this, handle(), IDCANCEL, QStringLiteral("Cancel"));
    copy->setDefault(true);
    buttons->addWidget(copy);
    buttons->addWidget(cancel);
    grid->addLayout(buttons, 2, 0, 1, 2);
    connect(copy, &QPushButton::clicked, this, &CPmOemDlg::OnOK);
    connect(cancel, &QPushButton::clicked, this, &CPmOemDlg::reject);
    OnInitDialog();
}

CPmOemDlg::~CPmOemDlg() = default;

CEdi *CPmOemDlg::Box(int id) const
{
    // Only the four edit boxes are searched; a label's or button's id gives nullptr.
    for (CEdi *box : {m_pAsnHead, m_pOemNumber, m_pAsnTail, m_pIdent}) {
        if (box->ControlId() == id)
            return box;
    }
    return nullptr;
}

bool CPmOemDlg::OnInitDialog()
{
    // With no input ASN the boxes show the members as they stand and the number box gets no digit
    // filter.
    if (m_strInputAsn.isEmpty()) {
        UpdateData(false);
        return false;
    }
    m_strAsnHead = m_strInputAsn.left(kHeadLength);
    // "XX" stands in the number box until the user types; left there, it fails ParseOemNumber and
    // the dialog stays open.
    m_strOemNumber = QStringLiteral("XX");
    m_strAsnTail = m_strInputAsn.right(kTailLength);
    m_pOemNumber->SetFilter(QStringLiteral("1234567890"), 2);
    UpdateData(false);
    OnLanguage(0, 0);
    UpdateData(true);
    return true;
}

void CPmOemDlg::UpdateData(bool save)
{
    if (save) {
        m_strAsnHead = m_pAsnHead->text();
        m_strOemNumber = m_pOemNumber->text();
        m_strAsnTail = m_pAsnTail->text();
        m_strPmIdent = m_pIdent->text();
        return;
    }
    m_pAsnHead->setText(m_strAsnHead);
    m_pOemNumber->setText(m_strOemNumber);
    m_pAsnTail->setText(m_strAsnTail);
    m_pIdent->setText(m_strPmIdent);
}

void CPmOemDlg::OnOK()
{
    UpdateData(true);
    // Two digits and nothing else: "7", "085" or "85x" never reach the module as 7 or 85.
    if (const auto number = pm_module::ParseOemNumber(m_strOemNumber)) {
        m_strResult = QString::number(*number);
        accept();
        return;
    }
    // On a rejected number the dialog stays open; the hint reaches the user only through the
    // application log, so without one nothing is shown.
    if (CLog *log = AppLog())
        log->WriteEntry(true, MB_OK, 1, QStringLiteral("CPmOemDlg::OnOK"), __LINE__, TranslateText(kEnterOemNumber));
}
