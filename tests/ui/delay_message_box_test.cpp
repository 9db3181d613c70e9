/*
 * Tests CDelayMessageBox through a test hook that stands in for showing the box. The fixture's
 * constructor registers a lambda that copies what the configured QMessageBox offers into `offered`
 * and returns `answer` as the pressed button's id. Its destructor clears the hook again, so any
 * test outside the fixture gets a real box. Each TEST_F calls Show with a style and checks the
 * recorded captions, default and escape buttons, icon, title, text and stay-on-top flag. The one
 * plain TEST answers a real modal box with a timer-driven click, and a second timer rejects the
 * box if that click misses. The last test makes a settings load fail while no log host exists, so
 * the failure has to arrive through the hook.
 */
#include "ui/delay_message_box.h"

#include "foundation/configuration.h"
#include "foundation/log_host.h"
#include "foundation/message_box_style.h"
#include "foundation/translation.h"
#include "tests/common/qt_printers.h"
#include "tests/common/temporary_settings.h"
#include "ui/frame_log_host.h"

#include <QApplication>
#include <QDir>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// What the box offered when it was about to be shown.
struct Offered {
    // Kept sorted by the hook, so comparisons do not depend on the order in which the box lays out
    // its buttons.
    QStringList captions;
    QString defaultCaption;
    QString escapeCaption;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QString title;
    QString text;
    bool onTop = false;
};

class DelayMessageBoxTest : public ::testing::Test {
protected:
    DelayMessageBoxTest()
    {
        // The hook receives the box fully set up and runs instead of showing it; its return value
        // becomes Show's result, as the IDNO test below relies on.
        CDelayMessageBox::SetTestHook([this](QMessageBox &box) {
            // Reset on every Show, so a field from an earlier box in the same test cannot survive,
            // such as a default caption when the next box has no default button.
            offered = {};
            for (const QAbstractButton *b : box.buttons())
                offered.captions.append(b->text());
            // buttons() order follows the platform's button layout, so the expected lists are
            // sorted with sorted() before comparing.
            offered.captions.sort();
            // A box without a default or escape button records an empty string, not a stale
            // caption.
            offered.defaultCaption = box.defaultButton() ? box.defaultButton()->text() : QString();
            offered.escapeCaption = box.escapeButton() ? box.escapeButton()->text() : QString();
            offered.icon = box.icon();
            offered.title = box.windowTitle();
            offered.text = box.text();
            offered.onTop = box.windowFlags().testFlag(Qt::WindowStaysOnTopHint);
            return answer;
        });
    }
    // An empty hook restores the real box, which the plain TEST below needs because it does not
    // use this fixture.
    ~DelayMessageBoxTest() override { CDelayMessageBox::SetTestHook({}); }

    Offered offered;
    // IDOK by default, so every Show in the caption test returns IDOK whatever buttons the style
    // asks for.
    int answer = IDOK;
};

// Takes the list by value, so the expected lists in the case table are not reordered.
QStringList sorted(QStringList list)
{
    list.sort();
    return list;
}

} // namespace

TEST_F(DelayMessageBoxTest, ButtonsCarryTranslatedCaptionsOfTheStyle)
{
    const QString ok = TranslateText(65049);
    const QString cancel = TranslateText(65202);
    const QString yes = TranslateText(65201);
    const QString no = TranslateText(65200);
    struct Case {
        unsigned style;
        QStringList captions;
        QString defaultCaption;
        QString escapeCaption;
    };
    // Each row gives a style, its buttons, and the expected default and escape captions. MB_OK has
    // a single button, which serves as both. MB_DEFBUTTON2 on yes/no makes the second button, no,
    // the default. MB_DEFBUTTON3 on yes/no/cancel makes cancel the default.
    const Case cases[] = {
        {MB_OK, {ok}, ok, ok},
        {MB_OKCANCEL, {ok, cancel}, ok, cancel},
        {MB_YESNO, {yes, no}, yes, no},
        {MB_YESNO | MB_DEFBUTTON2, {yes, no}, no, no},
        {MB_YESNOCANCEL, {yes, no, cancel}, yes, cancel},
        {MB_YESNOCANCEL | MB_DEFBUTTON3, {yes, no, cancel}, cancel, cancel},
    };
    for (const Case &c : cases) {
        CDelayMessageBox box;
        // Every case adds MB_ICONWARNING and MB_SYSTEMMODAL; the system-modal flag is what the
        // stay-on-top check at the end looks for.
        EXPECT_EQ(box.Show(QStringLiteral("question"), c.style | MB_ICONWARNING | MB_SYSTEMMODAL), IDOK);
        EXPECT_EQ(offered.captions, sorted(c.captions)) << c.style;
        EXPECT_EQ(offered.defaultCaption, c.defaultCaption) << c.style;
        EXPECT_EQ(offered.escapeCaption, c.escapeCaption) << c.style;
    }
    // The captions above were compared with these translated strings, so this pins the
    // untranslated OK text to the literal the plain error box test expects.
    EXPECT_EQ(ok, QStringLiteral("OK"));
    // `offered` still holds the last case of the loop; the title is the same for every style.
    EXPECT_EQ(offered.title, QStringLiteral("Torva"));
    EXPECT_EQ(offered.text, QStringLiteral("question"));
    EXPECT_TRUE(offered.onTop);
}

TEST_F(DelayMessageBoxTest, TheLevelsIconIsShown)
{
    // A style without an icon flag, 0, gives no icon at all.
    const std::pair<unsigned, QMessageBox::Icon> cases[] = {
        {MB_ICONERROR, QMessageBox::Critical},
        {MB_ICONWARNING, QMessageBox::Warning},
        {MB_ICONINFORMATION, QMessageBox::Information},
        {MB_ICONQUESTION, QMessageBox::Question},
        {0, QMessageBox::NoIcon},
    };
    for (const auto &[style, icon] : cases) {
        CDelayMessageBox box;
        box.Show(QStringLiteral("x"), style);
        EXPECT_EQ(offered.icon, icon) << style;
    }
}

TEST_F(DelayMessageBoxTest, TheHooksAnswerIsTheButtonPressed)
{
    // Set before Show because the hook reads `answer` when the box would appear; no button is
    // actually pressed.
    answer = IDNO;
    CDelayMessageBox box;
    EXPECT_EQ(box.Show(QStringLiteral("Continue?"), MB_YESNO), IDNO);
}

// No fixture here, so the real box runs its own modal loop, and the zero-delay timer fires inside
// that loop.
TEST(DelayMessageBoxShownTest, ThePressedButtonsIdComesBack)
{
    // The real box, answered by a click as a user would.
    QTimer::singleShot(0, [] {
        // The box Show opened is the active modal widget. ASSERT inside the lambda only leaves the
        // lambda, so a missing box shows up as a failed expectation below.
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        for (QAbstractButton *b : box->buttons()) {
            // Clicks the button whose caption is the same translated text the caption test calls
            // `no`, so Show must return IDNO.
            if (b->text() == TranslateText(65200))
                b->click();
        }
    });
    // Should the click miss, the box is closed rather than left waiting.
    QTimer guard;
    guard.setSingleShot(true);
    // Rejecting the box ends the modal loop, so a missed click fails the expectation instead of
    // hanging the test run.
    QObject::connect(&guard, &QTimer::timeout, [] {
        if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget()))
            box->reject();
    });
    guard.start(10000);
    // `guard` is a local, so it is stopped and destroyed when the test returns, before it can fire
    // on later tests.
    CDelayMessageBox box;
    EXPECT_EQ(box.Show(QStringLiteral("Continue?"), MB_YESNOCANCEL), IDNO);
}

// At the first start the settings may fail before the main window (and with it the log host)
// exists: the user still sees it, in a plain box with the error icon.
TEST_F(DelayMessageBoxTest, ASettingsFailureBeforeTheMainWindowIsShownInAPlainErrorBox)
{
    // Scoped settings for this test; the path from programFile() is used below to make writing
    // fail.
    const testing_support::TemporarySettings settings;
    // Precondition: with no log host, the failure cannot be written to a log window.
    ASSERT_EQ(LogHost(), nullptr);
    // The plain error box is installed only for this load; SetPlainErrorBox({}) afterwards removes
    // it so it does not outlive the test.
    InstallPlainErrorBox();
    // A folder where the settings file should be: nothing can be written.
    ASSERT_TRUE(QDir().mkpath(settings.programFile()));
    CConfiguration configuration;
    // Load is expected to try a write, fail, and report the failure through the hooked box, which
    // fills `offered`.
    configuration.Load();
    SetPlainErrorBox({});
    EXPECT_EQ(offered.text, QStringLiteral("Error2133: Failed to write the registry!"));
    EXPECT_EQ(offered.icon, QMessageBox::Critical);
    // The error box offers a single OK button.
    EXPECT_EQ(offered.captions, QStringList{QStringLiteral("OK")});
}
