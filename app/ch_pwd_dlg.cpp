/*
 * Builds and runs the Change password dialog. It has three masked fields limited to the keypad's
 * allowed characters, each with a button that opens the keypad on it, and a list of access levels.
 * The levels are filled only on the first show, so a show after a refused entry keeps the level
 * chosen; every show reapplies the language and focuses the current password. OK copies the three
 * texts into members before the dialog ends, and the caller reads them and the level through the
 * interface getters.
 */
#include "app/ch_pwd_dlg.h"

#include "app/pwd_keys_dlg.h"

#include "foundation/message_box_style.h"
#include "foundation/translation.h"
#include "ui/butt.h"
#include "ui/edi.h"
#include "ui/stat.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>

namespace {

constexpr unsigned kTextSO = 131;
constexpr unsigned kTextOEM = 132;

// Creates a masked CEdi that accepts only the given characters.
CEdi *passwordEdit(QWidget *dialog, platform::WindowHandle window, int id, const QString &allowed)
{
    auto *edit = new CEdi(dialog, window, id);
    edit->setEchoMode(QLineEdit::Password);
    edit->SetFilter(allowed, 0);
    return edit;
}

} // namespace

CChPwdDlg::CChPwdDlg(int lastUserLevel, QWidget *parent)
    : CChildDialog(IDD, parent)
    , m_nLastUserLevel(lastUserLevel)
    , m_nLevel(static_cast<std::uint16_t>(lastUserLevel))
    , m_pUser(new QComboBox(this))
{
    setWindowTitle(QStringLiteral("Change password"));
    const QString allowed = CPwdKeysDlg::AllowedCharacters();
    m_pCurrent = passwordEdit(this, handle(), IDC_CURRENT, allowed);
    m_pNew = passwordEdit(this, handle(), IDC_NEW, allowed);
    m_pConfirm = passwordEdit(this, handle(), IDC_CONFIRM, allowed);
    m_pUser->setObjectName(QString::number(IDC_USER));

    auto *grid = new QGridLayout(this);
    // Lays out one row: the label, the field and, when keysId is nonzero, a narrow "#" button
    // wired to the given keypad handler. The button is not auto-default, so Enter stays with OK.
    const auto row = [&](int r, int labelId, const QString &label, QWidget *field, int keysId, void (CChPwdDlg::*keys)()) {
        grid->addWidget(new CStat(this, handle(), labelId, label), r, 0);
        grid->addWidget(field, r, 1);
        if (keysId) {
            auto *button = new CButt(this, handle(), keysId, QStringLiteral("#"));
            button->setAutoDefault(false);
            // The width is one and a half times the button's height: a 24-pixel-high hint gives 36
            // pixels.
            button->setFixedWidth(button->sizeHint().height() * 3 / 2);
            connect(button, &QPushButton::clicked, this, keys);
            grid->addWidget(button, r, 2);
        }
    };
    row(0, 1178, QStringLiteral("Current Password:"), m_pCurrent, IDC_KEYS_CURRENT, &CChPwdDlg::OnBnClickedKeysCurrent);
    // The level list has no keypad button, so keysId is 0 and the handler is null.
    row(1, 1218, QStringLiteral("Change for User:"), m_pUser, 0, nullptr);
    row(2, 1179, QStringLiteral("New Password:"), m_pNew, IDC_KEYS_NEW, &CChPwdDlg::OnBnClickedKeysNew);
    row(3, 1180, QStringLiteral("Confirm Password:"), m_pConfirm, IDC_KEYS_CONFIRM, &CChPwdDlg::OnBnClickedKeysConfirm);

    auto *ok = new CButt(this, handle(), IDOK, QStringLiteral("&OK"));
    auto *cancel = new CButt(this, handle(), IDCANCEL, QStringLiteral("&Cancel"));
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &CChPwdDlg::OnOk);
    connect(cancel, &QPushButton::clicked, this, [this] { done(IDCANCEL); });
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    grid->addLayout(buttons, 4, 0, 1, 3);

    connect(m_pUser, &QComboBox::activated, this, &CChPwdDlg::OnCbnSelchangeUser);
}

CChPwdDlg::~CChPwdDlg() = default;

void CChPwdDlg::showEvent(QShowEvent *event)
{
    CChildDialog::showEvent(event);
    // The command shows the dialog again after a refused entry: the level picked then stays.
    if (!m_bInitialised) {
        m_bInitialised = true;
        OnInitDialog();
    }
    OnLanguage(0, 0);
    m_pCurrent->setFocus();
}

void CChPwdDlg::OnInitDialog()
{
    // Only the levels that have a password, up to the user's own; the level is the user's own
    // until an entry is picked.
    m_nLevel = static_cast<std::uint16_t>(m_nLastUserLevel);
    m_pUser->clear();
    // Levels 1 and below add no entries. A last level of 3 offers 2 and 3; a last level of 1
    // leaves the list empty, and the level stays 1.
    if (m_nLastUserLevel >= 2)
        m_pUser->addItem(TranslateText(kTextSO), 2);
    if (m_nLastUserLevel >= 3)
        m_pUser->addItem(TranslateText(kTextOEM), 3);
    // Selects the last entry, the highest level offered; with an empty list the index becomes -1
    // and no entry is selected.
    m_pUser->setCurrentIndex(m_pUser->count() - 1);
}

void CChPwdDlg::OnCbnSelchangeUser()
{
    // Guards against an empty list, where currentData would be invalid and toInt would give 0.
    if (m_pUser->currentIndex() >= 0)
        m_nLevel = static_cast<std::uint16_t>(m_pUser->currentData().toInt());
}

void CChPwdDlg::OnOk()
{
    m_strCurrent = m_pCurrent->text();
    m_strNew = m_pNew->text();
    m_strConfirm = m_pConfirm->text();
    // The dialog ends only after the texts are copied, because the getters read the members, not
    // the edits.
    done(IDOK);
}

void CChPwdDlg::ClearNewPassword()
{
    // Both the stored copies and the visible edits are emptied, so the next show starts with blank
    // new-password fields.
    m_strNew.clear();
    m_strConfirm.clear();
    m_pNew->clear();
    m_pConfirm->clear();
}

void CChPwdDlg::RunKeypad(CEdi *target)
{
    // Runs the keypad modally; it is given the edit it fills.
    CPwdKeysDlg keypad(target, this);
    keypad.DoModal();
}

void CChPwdDlg::OnBnClickedKeysCurrent()
{
    RunKeypad(m_pCurrent);
}

void CChPwdDlg::OnBnClickedKeysNew()
{
    RunKeypad(m_pNew);
}

void CChPwdDlg::OnBnClickedKeysConfirm()
{
    RunKeypad(m_pConfirm);
}
