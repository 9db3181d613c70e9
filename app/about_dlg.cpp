/*
 * Builds the About dialog: the application icon, a translatable caption with the program's version
 * beside it, a translatable description line and an OK button that ends the dialog.
 */
#include "app/about_dlg.h"

#include "app/dialog_buttons.h"

#include "foundation/ansi_text.h"
#include "foundation/message_box_style.h"
#include "ui/stat.h"

#include <QApplication>
#include <QGridLayout>
#include <QLabel>
#include <QStyle>

CAboutDlg::CAboutDlg(const QByteArray &version, QWidget *parent)
    : CChildDialog(IDD, parent)
{
    setWindowTitle(QStringLiteral("About Torva"));
    auto *grid = new QGridLayout(this);
    auto *icon = new QLabel(this);
    icon->setObjectName(QStringLiteral("128"));
    const int side = style()->pixelMetric(QStyle::PM_LargeIconSize);
    const QIcon appIcon = QApplication::windowIcon();
    // When the application has no window icon, the style's computer icon is used instead, so the
    // label always gets a pixmap.
    icon->setPixmap((appIcon.isNull() ? style()->standardIcon(QStyle::SP_ComputerIcon) : appIcon).pixmap(side, side));
    grid->addWidget(icon, 0, 0, 2, 1, Qt::AlignTop);
    grid->addWidget(new CStat(this, handle(), 5465, QStringLiteral("Torva Version: ")), 0, 1);
    // A plain label: a language change must not put a text of the table over the version.
    auto *versionText = new QLabel(ConvertToWide(version), this);
    versionText->setObjectName(QString::number(IDC_VERSION));
    grid->addWidget(versionText, 0, 2);
    grid->addWidget(new CStat(this, handle(), 5466, QStringLiteral("Service tool for burner-control units")), 1, 1, 1, 2);
    AddEndButton(*this, *grid, 2, 3, IDOK, QStringLiteral("&OK"));
    // Runs after every label exists, so all of them are put into the current language before the
    // dialog is first shown.
    OnLanguage(0, 0);
}

CAboutDlg::~CAboutDlg() = default;
