/*
 * A dialog that edits a parameter value as text. On its first show it applies the caller's allowed
 * characters and maximum length, shows the value, and sets up the "#" keypad button. OK stores the
 * typed text in m_sValue and closes with IDOK, but only when the text is not empty.
 */
#include "pages/params/edit_param.h"

#include "app/pwd_keys_dlg.h"
#include "foundation/log.h"
#include "foundation/message_box_style.h"
#include "ui/butt.h"
#include "ui/edi.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QShowEvent>

CEditParam::CEditParam(QWidget *parent)
    : CChildDialog(IDD, parent)
    , m_pEdit(new CEdi(this, handle(), IDC_VALUE))
    , m_pKeypad(new CButt(this, handle(), IDC_KEYPAD, QStringLiteral("#")))
{
    setWindowTitle(QStringLiteral("Change parameter value"));
    auto *ok = new CButt(this, handle(), IDOK, QStringLiteral("&OK"));
    auto *cancel = new CButt(this, handle(), IDCANCEL, QStringLiteral("&Cancel"));
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, [this] { OnOK(); });
    connect(cancel, &QPushButton::clicked, this, [this] { done(IDCANCEL); });
    connect(m_pKeypad, &QPushButton::clicked, this, [this] { OnKeypad(); });

    auto *value = new QHBoxLayout;
    value->addWidget(m_pEdit, 1);
    value->addWidget(m_pKeypad);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    auto *layout = new QGridLayout(this);
    layout->addLayout(value, 0, 0);
    layout->addLayout(buttons, 1, 0);
}

CEditParam::~CEditParam() = default;

void CEditParam::showEvent(QShowEvent *event)
{
    CChildDialog::showEvent(event);
    // Runs on the first show only, so the caller must set the public fields before the dialog is
    // shown.
    if (!m_bInitialised) {
        OnInitDialog();
        m_bInitialised = true;
    }
}

void CEditParam::OnInitDialog()
{
    m_pEdit->SetFilter(m_sAllowed, m_nMaxLength);
    m_pEdit->setText(m_sValue);
    // Only the value 1 shows and enables the keypad button; any other value hides it.
    m_pKeypad->setEnabled(m_bKeypad == 1);
    m_pKeypad->setVisible(m_bKeypad == 1);
    OnLanguage(0, 0);
    m_pEdit->setFocus();
}

void CEditParam::OnKeypad()
{
    // The keypad gets the edit field and runs modally, so its input goes straight into the field.
    CPwdKeysDlg keypad(m_pEdit, this);
    keypad.DoModal();
}

void CEditParam::OnOK()
{
    m_sValue = m_pEdit->text();
    // An empty value is logged, and the dialog stays open.
    if (m_sValue.isEmpty()) {
        if (CLog *log = AppLog())
            log->WriteEntry(true, 0, 1, QStringLiteral("CEditParam::OnOK"), __LINE__,
                            QStringLiteral("The character is not allowed."));
        return;
    }
    done(IDOK);
}
