/*
 * Builds the "Allowed keys" keypad from a fixed table of key ids, captions and positions in dialog
 * units, and serves two uses. AllowedCharacters makes an instance that is never shown and reads
 * each key's caption back by id, in id order, then adds backspace and delete. Run with a target
 * edit, the dialog moves itself to the edit's right on its first show. Each pressed key then posts
 * its Latin-1 character to the edit as WM_PRESSCHAR, carried in a payload the message owns.
 */
#include "app/pwd_keys_dlg.h"

#include "foundation/message_box_style.h"
#include "foundation/window_messages.h"
#include "ui/control_text.h"
#include "ui/dialog_units.h"
#include "ui/edi.h"

#include <QPushButton>
#include <QScreen>
#include <QStyle>

#include <array>
#include <memory>

namespace {

// One key: its control id, which also becomes its object name so Key can find it, its caption, and
// its top-left corner in dialog units.
struct tKey {
    int id;
    char caption;
    int x;
    int y;
};

// Upper and lower case are distinct keys: the display shows some letters only one way.
constexpr std::array<tKey, 29> kKeys = {{
    {1219, '1', 7, 7},    {1220, '2', 25, 7},   {1221, '3', 43, 7},   {1222, '4', 7, 21},
    {1223, '5', 25, 21},  {1224, '6', 43, 21},  {1225, '7', 7, 35},   {1226, '8', 25, 35},
    {1227, '9', 43, 35},  {1228, '0', 7, 49},   {1229, 'A', 75, 7},   {1230, 'C', 111, 7},
    {1231, 'E', 147, 7},  {1232, 'F', 75, 21},  {1233, 'G', 93, 21},  {1234, 'H', 111, 21},
    {1235, 'I', 129, 21}, {1236, 'J', 147, 21}, {1237, 'L', 75, 35},  {1238, 'P', 129, 35},
    {1239, 'S', 75, 49},  {1240, 'Y', 129, 49}, {1241, 'b', 93, 7},   {1242, 'd', 129, 7},
    {1243, 'n', 93, 35},  {1244, 'o', 111, 35}, {1245, 'r', 147, 35}, {1246, 't', 93, 49},
    {1247, 'u', 111, 49},
}};

// Both sizes are in dialog units and are converted to pixels for this dialog when used.
constexpr QSize kKeySize(17, 14);
constexpr QSize kDialogSize(235, 71);

} // namespace

CPwdKeysDlg::CPwdKeysDlg(CEdi *target, QWidget *parent)
    : CChildDialog(IDD, parent)
    , m_pTarget(target)
{
    setWindowTitle(QStringLiteral("Allowed keys"));
    setFixedSize(DialogUnitsToPixels(*this, kDialogSize));
    for (const tKey &key : kKeys) {
        auto *button = new QPushButton(QString(QLatin1Char(key.caption)), this);
        // CollectKeys walks ids 1219..1247 through this name, so the table's order has no effect
        // on AllowedCharacters.
        button->setObjectName(QString::number(key.id));
        button->setGeometry(DialogUnitsToPixels(*this, QRect(QPoint(key.x, key.y), kKeySize)));
        // Without auto-default, Enter presses OK, the default button, rather than a focused key.
        button->setAutoDefault(false);
        // A key tells what a password holds: it never reaches the click log.
        MarkTextSecret(button);
        connect(button, &QPushButton::clicked, this, [this, id = key.id] { OnKey(id); });
    }
    auto *ok = new QPushButton(QStringLiteral("&OK"), this);
    ok->setObjectName(QString::number(IDOK));
    ok->setGeometry(DialogUnitsToPixels(*this, QRect(178, 7, 50, 14)));
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, [this] { done(IDOK); });
}

CPwdKeysDlg::~CPwdKeysDlg() = default;

QString CPwdKeysDlg::AllowedCharacters()
{
    // Construction alone creates every key; with no target nothing is placed and no key sends
    // anything.
    CPwdKeysDlg keys;
    keys.CollectKeys();
    return keys.m_sKeys;
}

QPushButton *CPwdKeysDlg::Key(int id) const
{
    return findChild<QPushButton *>(QString::number(id), Qt::FindDirectChildrenOnly);
}

void CPwdKeysDlg::showEvent(QShowEvent *event)
{
    CChildDialog::showEvent(event);
    // OnInitDialog runs on the first show only; later shows keep the dialog where it is.
    if (!m_bInitialised) {
        m_bInitialised = true;
        OnInitDialog();
    }
}

void CPwdKeysDlg::OnInitDialog()
{
    if (m_pTarget)
        PlaceBesideTarget();
    OnLanguage(0, 0);
}

void CPwdKeysDlg::CollectKeys()
{
    m_sKeys.clear();
    for (int id = IDC_FIRST_KEY; id <= IDC_LAST_KEY; ++id) {
        if (const QPushButton *key = Key(id))
            m_sKeys += key->text();
    }
    // Backspace (8) and delete (127) end the string, so a field limited to these characters can
    // still be edited.
    m_sKeys += QChar(8);
    m_sKeys += QChar(127);
}

void CPwdKeysDlg::OnKey(int id)
{
    const QPushButton *key = Key(id);
    if (!m_pTarget || !key)
        return;
    // The caption is a single character; its byte count goes as lParam and the bytes themselves
    // travel in the payload.
    const QByteArray character = key->text().toLatin1();
    platform::postMessage(m_pTarget->handle(), WM_PRESSCHAR, 0, character.size(),
                          platform::Payload::owned(std::make_unique<QByteArray>(character)));
}

void CPwdKeysDlg::PlaceBesideTarget()
{
    if (!m_pTarget->isVisible())
        return;
    const QRect rect(m_pTarget->mapToGlobal(QPoint(0, 0)), m_pTarget->size());
    const QScreen *screen = m_pTarget->screen();
    if (!screen)
        return;
    // A target near the right or bottom edge leaves the keypad where the system put it.
    const int icon = style()->pixelMetric(QStyle::PM_LargeIconSize);
    const QRect area = screen->geometry();
    // With 32-pixel large icons on a 1920x1080 screen at the origin, an edit whose left is beyond
    // x 1887 or whose top is beyond y 1047 leaves the keypad unmoved.
    if (rect.left() > area.right() - icon || rect.top() > area.bottom() - icon)
        return;
    // Placed just right of the edit, with top edges aligned.
    move(rect.right() + 1, rect.top());
}
