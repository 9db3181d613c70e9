#include "ui/edi.h"

#include "foundation/ansi_text.h"
#include "foundation/log.h"
#include "foundation/window_messages.h"

#include <QApplication>
#include <QScopedValueRollback>
#include <QValidator>

#include <algorithm>

namespace {

constexpr unsigned kCharacterNotAllowed = 65111;

} // namespace

// Every change of the text passes here: typing, a paste, a drop and the program's setText.
class CEdi::CFilter : public QValidator {
public:
    explicit CFilter(CEdi &edit)
        : m_edit(edit)
    {
    }

    State validate(QString &input, int &pos) const override
    {
        m_edit.Filter(input, pos);
        return Acceptable;
    }

private:
    CEdi &m_edit;
};

CEdi::CEdi(QWidget *parent, platform::WindowHandle parentWindow, int controlId)
    : QLineEdit(parent)
    , platform::MessageWindow(parentWindow, controlId)
    , m_pFilter(std::make_unique<CFilter>(*this))
{
    setObjectName(QString::number(controlId));
    setValidator(m_pFilter.get());
    connect(this, &QLineEdit::textChanged, this, [this](const QString &text) { m_sTaken = text; });
}

CEdi::~CEdi() = default;

void CEdi::SetFilter(const QString &allowed, int maxLength)
{
    m_sAllowed = allowed;
    m_nMaxLength = maxLength;
}

platform::LResult CEdi::OnPressChar(const QByteArray &characters, platform::LParam count)
{
    const QString typed = ConvertToWide(characters.left(static_cast<qsizetype>(std::max<platform::LParam>(count, 0))));
    // The keypad's characters are the unit's own: they pass without the allowed set.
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

bool CEdi::event(QEvent *event)
{
    const QScopedValueRollback<bool> entering(m_bUserInput, true);
    return QLineEdit::event(event);
}

void CEdi::Filter(QString &input, int &pos)
{
    // The program's own setText shows a value as it is, such as the text the unit holds.
    if (!m_bUserInput)
        return;
    // What differs from the text the field held came in now; the rest was taken before.
    const qsizetype common = std::min(input.size(), m_sTaken.size());
    qsizetype head = 0;
    while (head < common && input.at(head) == m_sTaken.at(head))
        ++head;
    qsizetype tail = 0;
    while (tail < common - head && input.at(input.size() - 1 - tail) == m_sTaken.at(m_sTaken.size() - 1 - tail))
        ++tail;
    // Each new character as if it had been typed: one outside the set, or beyond the length, goes.
    const qsizetype room = m_nMaxLength > 0 ? m_nMaxLength - head - tail : input.size();
    QString taken;
    bool refused = false;
    for (qsizetype i = head; i < input.size() - tail; ++i) {
        const QChar c = input.at(i);
        if ((!m_sAllowed.isEmpty() && !m_sAllowed.contains(c)) || taken.size() >= room) {
            refused = true;
            continue;
        }
        taken += c;
    }
    if (!refused)
        return;
    input = input.left(head) + taken + input.right(tail);
    pos = static_cast<int>(head + taken.size());
    Refuse("CEdi::OnChar", __LINE__);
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
