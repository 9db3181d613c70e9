#include "ui/wait_for_end.h"

#include "foundation/local_path.h"
#include "foundation/log.h"
#include "foundation/string_ids.h"
#include "foundation/translation.h"
#include "foundation/window_messages.h"
#include "res/string_table.h"
#include "ui/dialog_units.h"
#include "ui/stat.h"

#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QScreen>

#include <exception>

namespace {

constexpr unsigned kSendToDescendantsFailed = 65010;

} // namespace

CWaitForEnd::CWaitForEnd(QWidget *parent, const QString &splashLogoPath)
    : CChildDialog(IDD, parent)
    , m_pCaption(new CStat(this, handle(), IDC_WAIT_CAPTION))
    , m_pText(new CStat(this, handle(), IDC_WAIT_TEXT))
    , m_sText(QStringLiteral("Sample"))
    , m_pSplash(new QLabel(this))
{
    setWindowTitle(res::stringText(ids::AppTitle));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setFixedSize(DialogUnitsToPixels(*this, QSize(243, 65)));

    m_pCaption->setText(QStringLiteral("ST_WAIT"));
    m_pCaption->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_pCaption->setGeometry(DialogUnitsToPixels(*this, QRect(97, 20, 132, 8)));
    m_pSplash->setObjectName(QString::number(IDC_SPLASH));
    m_pSplash->setGeometry(DialogUnitsToPixels(*this, QRect(15, 15, 77, 12)));
    m_pText->setText(m_sText);
    m_pText->setAlignment(Qt::AlignCenter);
    m_pText->setWordWrap(true);
    m_pText->setGeometry(DialogUnitsToPixels(*this, QRect(7, 36, 229, 22)));

    OnInitDialog(splashLogoPath);
}

CWaitForEnd::~CWaitForEnd() = default;

void CWaitForEnd::OnInitDialog(const QString &splashLogoPath)
{
    const QString path = ToLocalPath(splashLogoPath);
    const QImage image(path);
    if (image.isNull()) {
        if (CLog *log = AppLog())
            log->WriteEntry(false, 0, 2, QStringLiteral("CWaitForEnd::OnInitDialog"), __LINE__,
                            QStringLiteral("'%1' Splash logo bitmap not found.").arg(path));
    } else {
        // Transparent as the logo has always been drawn: the colour of its first pixel is the
        // background.
        QImage transparent = image.convertToFormat(QImage::Format_ARGB32);
        const QRgb background = transparent.pixel(0, 0);
        for (int y = 0; y < transparent.height(); ++y) {
            auto *line = reinterpret_cast<QRgb *>(transparent.scanLine(y));
            for (int x = 0; x < transparent.width(); ++x) {
                if (line[x] == background)
                    line[x] = 0;
            }
        }
        m_pSplash->setPixmap(QPixmap::fromImage(transparent));
    }
    OnLanguage(0, 0);
    m_pCaption->setFocus();
}

platform::LResult CWaitForEnd::OnLanguage(platform::WParam, platform::LParam mode)
{
    // The caption stays the program's title: only the controls take part.
    try {
        platform::sendToChildren(handle(), WM_LANGUAGE, 0, mode);
    } catch (const std::exception &) {
        if (CLog *log = AppLog())
            log->WriteResEntry(false, 0, 1, QStringLiteral("CWaitForEnd::OnLanguage"), __LINE__,
                               kSendToDescendantsFailed, QString());
    }
    return 0;
}

platform::LResult CWaitForEnd::windowProc(platform::Message &message)
{
    if (message.id == WM_LANGUAGE)
        return OnLanguage(message.wParam, message.lParam);
    return CChildDialog::windowProc(message);
}

void CWaitForEnd::showEvent(QShowEvent *event)
{
    CChildDialog::showEvent(event);
    m_pCaption->setText(TranslateString(QStringLiteral("ST_WAIT")));
}

void CWaitForEnd::ShowWait(const QString &text, bool show)
{
    if (text != m_sText) {
        m_sText = text;
        m_pText->setText(m_sText);
    }
    if (!show) {
        hide();
        return;
    }
    const QWidget *owner = parentWidget();
    const QRect area = owner ? owner->frameGeometry()
                             : (screen() ? screen()->availableGeometry() : QRect(QPoint(0, 0), size()));
    move(area.center() - rect().center());
    QWidget::show();
    raise();
    // Paint now, not when the caller gives the event loop back. A window shown for the first
    // time is painted when the window system first exposes it: the event loop is not run from
    // here, so no other message is handled in the middle of the caller's work.
    repaint();
}
