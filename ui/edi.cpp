#include "ui/edi.h"

#include "foundation/ansi_text.h"
#include "foundation/log.h"
#include "foundation/window_messages.h"

#include <QApplication>
#include <QKeyEvent>

#include <algorithm>

namespace {

constexpr unsigned kCharacterNotAllowed = 65111;

} // namespace

CEdi::CEdi(QWidget *parent, platform::WindowHandle parentWindow, int controlId)
    : QLineEdit(parent)
    , platform::MessageWindow(parentWindow, controlId)
{
    setObjectName(QString::number(controlId));
}

CEdi::~CEdi() = default;

void CEdi::SetFilter(const QString &allowed, int maxLength)
{
    m_sAllowed = allowed;
    m_nMaxLength = maxLength;
}

void CEdi::keyPressEvent(QKeyEvent *event)
{
    const QString typed = event->text();
    // Keys that type nothing (moves, Delete) and control characters other than Backspace are
    // no characters for the filter.
    const bool character = !typed.isEmpty() && typed.at(0).isPrint();
    if (character) {
        for (const QChar c : typed) {
            if (!m_sAllowed.isEmpty() && !m_sAllowed.contains(c)) {
                Refuse("CEdi::OnChar", __LINE__);
                return;
            }
        }
        if (m_nMaxLength > 0 && text().size() >= m_nMaxLength) {
            Refuse("CEdi::OnChar", __LINE__);
            return;
        }
    }
    QLineEdit::keyPressEvent(event);
}

platform::LResult CEdi::OnPressChar(const QByteArray &characters, platform::LParam count)
{
    const QString typed = ConvertToWide(characters.left(static_cast<qsizetype>(std::max<platform::LParam>(count, 0))));
    if (m_nMaxLength <= 0 || text().size() < m_nMaxLength)
        setText(text() + typed);
    else
        Refuse("CEdi::OnPressChar", __LINE__);
    return 0;
}

platform::LResult CEdi::windowProc(platform::Message &message)
{
    if (message.id == WM_PRESSCHAR) {
        const QByteArray *characters = message.payload.get<const QByteArray>();
        return OnPressChar(characters ? *characters : QByteArray(), message.lParam);
    }
    return platform::MessageWindow::windowProc(message);
}

void CEdi::Refuse(const char *source, int line)
{
    if (CLog *log = AppLog())
        log->WriteResEntry(false, 0, 2, QLatin1String(source), line, kCharacterNotAllowed, QString());
    Beep();
}

void CEdi::Beep()
{
    QApplication::beep();
}
