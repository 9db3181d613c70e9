/*
 * Show builds a QMessageBox from a style word: buttonsOf chooses the buttons by the type bits,
 * iconOf the icon, the default bits the default button, and MB_SYSTEMMODAL keeps the box on top.
 * Each button carries its id in a dynamic property, and that property is read back from the
 * clicked button after exec. A test hook shared by the whole process, when set, receives the
 * finished box in place of exec and chooses the answer.
 */
#include "ui/delay_message_box.h"

#include "foundation/message_box_style.h"
#include "foundation/string_ids.h"
#include "foundation/translation.h"
#include "res/string_table.h"

#include <QAbstractButton>
#include <QMessageBox>
#include <QPushButton>
#include <QVariant>

#include <vector>

namespace {

constexpr unsigned kCaptionOk = 65049;
constexpr unsigned kCaptionCancel = 65202;
constexpr unsigned kCaptionYes = 65201;
constexpr unsigned kCaptionNo = 65200;
constexpr char kButtonId[] = "buttonId";

CDelayMessageBox::TestHook &testHook()
{
    // A function-local static, so every box shares one hook and it exists from first use.
    static CDelayMessageBox::TestHook hook;
    return hook;
}

struct Button {
    int id;
    unsigned caption;
    QMessageBox::ButtonRole role;
};

// List order is display order. The last entry also serves as the escape button and as the answer
// when no button was clicked.
std::vector<Button> buttonsOf(unsigned style)
{
    switch (style & MB_TYPEMASK) {
    case MB_OKCANCEL:
        return {{IDOK, kCaptionOk, QMessageBox::AcceptRole}, {IDCANCEL, kCaptionCancel, QMessageBox::RejectRole}};
    case MB_YESNOCANCEL:
        return {{IDYES, kCaptionYes, QMessageBox::YesRole},
                {IDNO, kCaptionNo, QMessageBox::NoRole},
                {IDCANCEL, kCaptionCancel, QMessageBox::RejectRole}};
    case MB_YESNO:
        return {{IDYES, kCaptionYes, QMessageBox::YesRole}, {IDNO, kCaptionNo, QMessageBox::NoRole}};
    default:
        return {{IDOK, kCaptionOk, QMessageBox::AcceptRole}};
    }
}

QMessageBox::Icon iconOf(unsigned style)
{
    switch (style & MB_ICONMASK) {
    case MB_ICONERROR:
        return QMessageBox::Critical;
    case MB_ICONQUESTION:
        return QMessageBox::Question;
    case MB_ICONWARNING:
        return QMessageBox::Warning;
    case MB_ICONINFORMATION:
        return QMessageBox::Information;
    default:
        return QMessageBox::NoIcon;
    }
}

} // namespace

CDelayMessageBox::CDelayMessageBox(QWidget *parent)
    : m_pParent(parent)
{
}

void CDelayMessageBox::SetTestHook(TestHook hook)
{
    testHook() = std::move(hook);
}

int CDelayMessageBox::Show(const QString &text, unsigned style)
{
    QMessageBox box(m_pParent);
    box.setWindowTitle(res::stringText(ids::AppTitle));
    box.setText(text);
    box.setIcon(iconOf(style));
    box.setWindowModality(Qt::ApplicationModal);
    if (style & MB_SYSTEMMODAL)
        box.setWindowFlag(Qt::WindowStaysOnTopHint);

    const std::vector<Button> buttons = buttonsOf(style);
    std::vector<QPushButton *> added;
    for (const Button &b : buttons) {
        QPushButton *button = box.addButton(TranslateText(b.caption), b.role);
        button->setProperty(kButtonId, b.id);
        added.push_back(button);
    }
    std::size_t defaultIndex = 0;
    if ((style & MB_DEFMASK) == MB_DEFBUTTON2)
        defaultIndex = 1;
    else if ((style & MB_DEFMASK) == MB_DEFBUTTON3)
        defaultIndex = 2;
    // The index is clamped to the last button: DEFBUTTON3 on OK/Cancel picks Cancel, and on an
    // OK-only box picks OK.
    box.setDefaultButton(added[qMin(defaultIndex, added.size() - 1)]);
    // Closing the box answers Cancel where there is one, No on a question, else OK.
    box.setEscapeButton(added.back());

    // With a hook set, exec never runs and the hook's number is returned as is.
    if (const TestHook &hook = testHook())
        return hook(box);
    box.exec();
    const QAbstractButton *clicked = box.clickedButton();
    // Closing without a click answers the last button's id, the same as Escape.
    return clicked ? clicked->property(kButtonId).toInt() : buttons.back().id;
}
