/*
 * Builds the Caution notice: a warning icon at double size, three wrapping lines holding language
 * keys, and an OK button. On every show it calls the hideBusy callback, if one was given.
 */
#include "app/dlg_caution.h"

#include "app/dialog_buttons.h"

#include "foundation/message_box_style.h"
#include "ui/stat.h"

#include <QGridLayout>
#include <QLabel>
#include <QStyle>

CDlgCaution::CDlgCaution(std::function<void()> hideBusy, QWidget *parent)
    : CChildDialog(IDD, parent)
    , m_hideBusy(std::move(hideBusy))
{
    setWindowTitle(QStringLiteral("Caution"));
    auto *grid = new QGridLayout(this);
    auto *picture = new QLabel(this);
    picture->setObjectName(QStringLiteral("1272"));
    // Twice the style's message-box icon size.
    const int side = style()->pixelMetric(QStyle::PM_MessageBoxIconSize) * 2;
    picture->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(side, side));
    grid->addWidget(picture, 0, 0, 3, 1, Qt::AlignTop);
    int row = 0;
    for (const auto &[id, key] : {std::pair{1269, "SH_1"}, std::pair{1270, "SH_2"}, std::pair{1271, "SH_3"}}) {
        auto *line = new CStat(this, handle(), id, QString::fromLatin1(key));
        line->setWordWrap(true);
        grid->addWidget(line, row++, 1);
    }
    AddEndButton(*this, *grid, 3, 2, IDOK, QStringLiteral("&OK"));
    // A minimum width on the text column gives the wrapping lines room, so they are not broken
    // into a narrow strip.
    grid->setColumnMinimumWidth(1, 360);
    OnLanguage(0, 0);
}

CDlgCaution::~CDlgCaution() = default;

void CDlgCaution::showEvent(QShowEvent *event)
{
    CChildDialog::showEvent(event);
    // Called after the base show, on every show; an empty function is skipped.
    if (m_hideBusy)
        m_hideBusy();
}
