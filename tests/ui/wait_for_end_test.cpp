/*
 * Tests the busy-indicator dialog CWaitForEnd through a fixture that gives the app log a fixed
 * clock and a file in a temporary directory, then reads that file back to check what was logged.
 * The cases cover loading the splash logo, showing and hiding with ShowWait and its immediate
 * repaint, the skipping of a repeated text, how WM_LANGUAGE reaches child windows, and how a log
 * entry shown to the user hides the dialog through CFrameLogHost. Message boxes are answered by a
 * test hook instead of a user.
 */
#include "ui/wait_for_end.h"

#include "foundation/log.h"
#include "foundation/message_box_style.h"
#include "foundation/translation.h"
#include "foundation/window_messages.h"
#include "tests/common/qt_printers.h"
#include "ui/delay_message_box.h"
#include "ui/frame_log_host.h"
#include "ui/stat.h"

#include <QEvent>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace {

// Counts the paint events a widget receives.
class PaintCounter : public QObject {
public:
    // Tests reset this to zero just before the step whose painting they measure.
    int paints = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        // Returning false lets the event reach the widget, so counting never stops the painting
        // being counted.
        return false;
    }
};

class WaitForEndTest : public ::testing::Test {
protected:
    // The fixed clock makes every log timestamp predictable, which the prefix check on the first
    // log line relies on.
    WaitForEndTest()
        : m_log([] { return QDateTime(QDate(2024, 3, 5), QTime(7, 8, 9)); })
    {
        EXPECT_EQ(m_log.Init(m_dir.path() + QStringLiteral("/Log.txt"), 4, 0), 0);
        // Code under test writes through the app log, so it is pointed at this fixture's log here
        // and cleared again in the destructor before the log is destroyed.
        SetAppLog(&m_log);
    }
    ~WaitForEndTest() override { SetAppLog(nullptr); }

    // Controls carry their id as object name; a missing control gives a readable marker text, so a
    // failed lookup shows up in the assertion message instead of dereferencing null.
    static QString textOf(const CWaitForEnd &wait, int id)
    {
        const auto *label = wait.findChild<QLabel *>(QString::number(id));
        return label ? label->text() : QStringLiteral("<no control %1>").arg(id);
    }

    QByteArray logged() const
    {
        QFile file(m_log.GetFilePath());
        // An unopenable file reads as empty, so checks on the content fail instead of crashing.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // Members are destroyed in reverse order, so the log goes before the directory holding its
    // file is removed.
    QTemporaryDir m_dir;
    CLog m_log;
};

} // namespace

// A missing logo leaves the picture label empty and writes exactly one log line naming the path;
// later ShowWait calls do not try again.
TEST_F(WaitForEndTest, AMissingSplashLogoLeavesThePictureEmptyAndIsLoggedOnce)
{
    const QString missing = m_dir.path() + QStringLiteral("/none.bmp");
    CWaitForEnd wait(nullptr, missing);
    EXPECT_TRUE(wait.findChild<QLabel *>(QStringLiteral("1356"))->pixmap().isNull());
    // The first line; the labels' language lines follow it.
    const QByteArray line = logged().split('\n').value(0);
    // The line starts with the fixed clock's time and the method name and ends with the quoted
    // path and the message.
    EXPECT_TRUE(line.startsWith("20240305 07:08:09 I  CWaitForEnd::OnInitDialog(")) << line.constData();
    EXPECT_TRUE(line.endsWith("):'" + missing.toUtf8() + "' Splash logo bitmap not found.")) << line.constData();
    wait.ShowWait(QStringLiteral("x"), true);
    wait.ShowWait(QString(), false);
    EXPECT_EQ(logged().count("Splash logo"), 1);
}

TEST_F(WaitForEndTest, TheSplashLogoIsDrawnWithItsCornerColourTransparent)
{
    // The 8x4 image is red with one blue pixel at (3, 2); the corner pixel (0, 0) is red, so every
    // red pixel turns transparent while the blue one keeps its colour and full alpha.
    QImage image(8, 4, QImage::Format_RGB32);
    image.fill(Qt::red);
    image.setPixel(3, 2, qRgb(0, 0, 255));
    const QString path = m_dir.path() + QStringLiteral("/Splash.bmp");
    ASSERT_TRUE(image.save(path));

    CWaitForEnd wait(nullptr, path);
    const QImage shown = wait.findChild<QLabel *>(QStringLiteral("1356"))->pixmap().toImage();
    ASSERT_EQ(shown.size(), QSize(8, 4));
    EXPECT_EQ(qAlpha(shown.pixel(0, 0)), 0);
    EXPECT_EQ(shown.pixel(3, 2), qRgb(0, 0, 255));
    EXPECT_FALSE(logged().contains("Splash logo"));
}

TEST_F(WaitForEndTest, ShowWaitShowsTheTextAndPaintsAtOnce)
{
    CWaitForEnd wait(nullptr, QString());
    // A new dialog stays hidden and keeps its label's template text until the first ShowWait.
    EXPECT_FALSE(wait.isVisible());
    EXPECT_EQ(textOf(wait, CWaitForEnd::IDC_WAIT_TEXT), QStringLiteral("Sample"));
    PaintCounter counter;
    wait.installEventFilter(&counter);

    wait.ShowWait(QStringLiteral("Reading Page 1-11"), true);
    EXPECT_TRUE(wait.isVisible());
    EXPECT_EQ(textOf(wait, CWaitForEnd::IDC_WAIT_TEXT), QStringLiteral("Reading Page 1-11"));
    // Paints only arrive once the window is on screen, so the immediate-paint check below needs
    // the window exposed first.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&wait));

    // Once on screen a new text is painted before ShowWait returns.
    counter.paints = 0;
    wait.ShowWait(QStringLiteral("Reading block 3"), true);
    // No event loop runs between the call and this check, so the paint happened inside ShowWait.
    EXPECT_GT(counter.paints, 0);
    EXPECT_EQ(textOf(wait, CWaitForEnd::IDC_WAIT_CAPTION), TranslateString(QStringLiteral("ST_WAIT")));
    EXPECT_EQ(wait.windowTitle(), QStringLiteral("Torva"));

    // Hiding with an empty text also clears the label.
    wait.ShowWait(QString(), false);
    EXPECT_FALSE(wait.isVisible());
    EXPECT_EQ(textOf(wait, CWaitForEnd::IDC_WAIT_TEXT), QString());
}

// The label is overwritten behind the dialog's back: because "marker" survives, ShowWait must
// leave the label alone when the text equals the one passed before, even after hiding, while still
// showing and repainting.
TEST_F(WaitForEndTest, TheSameTextIsNotSetAgainButTheWindowIsShownAndPainted)
{
    CWaitForEnd wait(nullptr, QString());
    wait.ShowWait(QStringLiteral("Reading"), true);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&wait));
    wait.findChild<QLabel *>(QString::number(CWaitForEnd::IDC_WAIT_TEXT))->setText(QStringLiteral("marker"));
    PaintCounter counter;
    wait.installEventFilter(&counter);

    wait.ShowWait(QStringLiteral("Reading"), true);
    EXPECT_GT(counter.paints, 0);
    EXPECT_EQ(textOf(wait, CWaitForEnd::IDC_WAIT_TEXT), QStringLiteral("marker"));

    wait.ShowWait(QStringLiteral("Reading"), false);
    EXPECT_FALSE(wait.isVisible());
    wait.ShowWait(QStringLiteral("Reading"), true);
    EXPECT_TRUE(wait.isVisible());
    EXPECT_EQ(textOf(wait, CWaitForEnd::IDC_WAIT_TEXT), QStringLiteral("marker"));
}

TEST_F(WaitForEndTest, LanguageChangeGoesToTheDirectChildWindowsAndLeavesTheCaption)
{
    // Records the parameters of every WM_LANGUAGE it receives and forwards nothing, so a
    // grandchild only sees the message if the dialog itself sends it there.
    struct Recorder : platform::MessageWindow {
        using MessageWindow::MessageWindow;
        std::vector<std::pair<platform::WParam, platform::LParam>> languages;
        platform::LResult windowProc(platform::Message &m) override
        {
            if (m.id == WM_LANGUAGE)
                languages.emplace_back(m.wParam, m.lParam);
            return 0;
        }
    };
    CWaitForEnd wait(nullptr, QString());
    const auto controls = wait.findChildren<CStat *>();
    // The dialog holds exactly two CStat controls, each a direct child window whose id matches its
    // object name.
    ASSERT_EQ(controls.size(), 2);
    for (const CStat *control : controls) {
        EXPECT_EQ(platform::parentOf(control->handle()), wait.handle());
        EXPECT_EQ(control->ControlId(), control->objectName().toInt());
    }
    Recorder child(wait.handle());
    Recorder grandchild(child.handle());

    platform::sendMessage(wait.handle(), WM_LANGUAGE, 5, 1);
    using Seen = std::vector<std::pair<platform::WParam, platform::LParam>>;
    // Sent as (5, 1), the child receives (0, 1): wParam is replaced by 0 and the mode passes
    // through unchanged.
    EXPECT_EQ(child.languages, (Seen{{0, 1}})) << "wParam 0, the mode passed on";
    EXPECT_TRUE(grandchild.languages.empty()) << "the children pass it on themselves";
    EXPECT_EQ(wait.windowTitle(), QStringLiteral("Torva"));
}

TEST_F(WaitForEndTest, AShownLogEntryHidesTheBusyIndicatorAndAsksTheUser)
{
    CWaitForEnd wait(nullptr, QString());
    CFrameLogHost host;
    // The host knows the wait dialog, and SetLogHost routes log entries through it; the hook
    // records the box's text and icon and answers IDYES.
    host.SetWaitDialog(&wait);
    SetLogHost(&host);
    QString shownText;
    unsigned shownIcon = 0;
    CDelayMessageBox::SetTestHook([&](QMessageBox &box) {
        shownText = box.text();
        shownIcon = box.icon();
        return IDYES;
    });

    wait.ShowWait(QStringLiteral("Writing parameters"), true);
    const int answer = m_log.WriteEntry(true, MB_YESNO, 1, QStringLiteral("C::M"), 1, QStringLiteral("Continue?"));
    EXPECT_EQ(answer, IDYES);
    // Asking the user hid the busy indicator, and the hook's answer came back as WriteEntry's
    // result.
    EXPECT_FALSE(wait.isVisible());
    EXPECT_EQ(shownText, QStringLiteral("Continue?"));
    EXPECT_EQ(shownIcon, unsigned(QMessageBox::Warning));

    // While the disk is nearly full nothing reaches the file.
    host.SetDiskSpace(false);
    EXPECT_TRUE(host.IsDiskNearlyFull());
    const QByteArray before = logged();
    // An entry that is not shown goes nowhere while the host reports the disk nearly full.
    m_log.WriteEntry(false, 0, 0, QStringLiteral("C::M"), 2, QStringLiteral("dropped"));
    EXPECT_EQ(logged(), before);

    // Both the hook and the host are process-wide, so they are cleared for the tests that follow.
    CDelayMessageBox::SetTestHook({});
    SetLogHost(nullptr);
}
