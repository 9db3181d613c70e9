/*
 * A fixed-size connection-error notice: the font is set to 10 pt, then the size and positions are
 * worked out in dialog units from that font. It holds a read-only red field with white text and a
 * Close button that hides the dialog. OnLanguage sets all visible texts and forwards WM_LANGUAGE
 * to the children, and windowProc sends that message there. Any key also hides the dialog.
 */
#include "ui/dlg_conn_error.h"

#include "foundation/translation.h"
#include "foundation/window_messages.h"
#include "ui/dialog_units.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>

namespace {

const QColor noticeRed(255, 0, 0);

} // namespace

CDlgConnError::CDlgConnError(QWidget *parent)
    : CChildDialog(IDD, parent)
    , m_edit(new QLineEdit(this))
    , m_button(new QPushButton(this))
{
    setWindowTitle(QStringLiteral("Connection Error"));
    // The font must be set first, because the dialog-unit sizes below are taken from its metrics.
    QFont dialogFont = font();
    dialogFont.setPointSize(10);
    setFont(dialogFont);
    setFixedSize(DialogUnitsToPixels(*this, QSize(124, 45)));

    m_edit->setObjectName(QStringLiteral("IDC_EDIT"));
    m_edit->setReadOnly(true);
    m_edit->setAlignment(Qt::AlignCenter);
    m_edit->setFocusPolicy(Qt::NoFocus);
    m_edit->setGeometry(DialogUnitsToPixels(*this, QRect(7, 6, 110, 12)));
    QPalette colours = m_edit->palette();
    // All three colour groups are set so the field stays red when the window is inactive or
    // disabled.
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        colours.setColor(group, QPalette::Base, noticeRed);
        colours.setColor(group, QPalette::Text, Qt::white);
    }
    m_edit->setPalette(colours);

    m_button->setText(QStringLiteral("&Close"));
    m_button->setGeometry(DialogUnitsToPixels(*this, QRect(38, 24, 50, 14)));
    // Close only hides the dialog, so the same instance can be shown again.
    connect(m_button, &QPushButton::clicked, this, &QWidget::hide);

    m_button->setFocus();
    OnLanguage(0, 0);
}

CDlgConnError::~CDlgConnError() = default;

platform::LResult CDlgConnError::OnLanguage(platform::WParam, platform::LParam lParam)
{
    m_edit->setText(TranslateString(QStringLiteral("Connection Error")));
    // The title reads "reconnecting ..." while the field reads "Connection Error".
    setWindowTitle(TranslateString(QStringLiteral("reconnecting ...")));
    m_button->setText(TranslateString(QStringLiteral("&Close")));
    // Children receive wParam 0 and the same mode in lParam.
    platform::sendToChildren(handle(), WM_LANGUAGE, 0, lParam);
    return 0;
}

platform::LResult CDlgConnError::windowProc(platform::Message &message)
{
    if (message.id == WM_LANGUAGE)
        return OnLanguage(message.wParam, message.lParam);
    return CChildDialog::windowProc(message);
}

void CDlgConnError::showEvent(QShowEvent *event)
{
    CChildDialog::showEvent(event);
    // Focus returns to Close each time the dialog is shown.
    m_button->setFocus();
}

void CDlgConnError::keyPressEvent(QKeyEvent *event)
{
    // Whatever the key, the user has seen the notice.
    event->accept();
    hide();
}
