#include "pages/params/edit_choice_dlg.h"

#include "foundation/message_box_style.h"
#include "ui/butt.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QShowEvent>
#include <QVBoxLayout>

namespace {

// The entry that a typed text names: the one with that text, else the first one it begins;
// -1 for none and for an empty text.
int findEntry(const QComboBox &combo, const QString &text)
{
    if (text.isEmpty())
        return -1;
    const int exact = combo.findText(text, Qt::MatchFixedString);
    return exact >= 0 ? exact : combo.findText(text, Qt::MatchStartsWith);
}

} // namespace

CEditChoiceDlg::CEditChoiceDlg(int templateId, const QString &caption, QWidget *parent)
    : CChildDialog(templateId, parent)
    , m_pCombo(new QComboBox(this))
{
    setWindowTitle(caption);
    m_pCombo->setObjectName(QString::number(IDC_CHOICE));
    m_pCombo->setEditable(true);
    m_pCombo->setInsertPolicy(QComboBox::NoInsert);
    m_pCombo->setMinimumWidth(160);
    auto *ok = new CButt(this, handle(), IDOK, QStringLiteral("&OK"));
    auto *cancel = new CButt(this, handle(), IDCANCEL, QStringLiteral("&Cancel"));
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, [this] { OnOK(); });
    connect(cancel, &QPushButton::clicked, this, [this] { done(IDCANCEL); });

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_pCombo);
    layout->addLayout(buttons);
}

CEditChoiceDlg::~CEditChoiceDlg() = default;

void CEditChoiceDlg::showEvent(QShowEvent *event)
{
    CChildDialog::showEvent(event);
    if (m_bInitialised)
        return;
    m_bInitialised = true;
    OnLanguage(0, 0);
    FillChoices();
    m_pCombo->setFocus();
}

void CEditChoiceDlg::OnOK()
{
    // The value is the one of the entry the text names, never that of a selection the typed
    // text has left behind.
    const int entry = findEntry(*m_pCombo, m_pCombo->currentText());
    if (entry < 0)
        return;
    m_sText = m_pCombo->itemText(entry);
    m_nValue = m_pCombo->itemData(entry).toInt();
    done(IDOK);
}
