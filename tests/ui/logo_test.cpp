/*
 * Tests the logo widget in three ways: which link texts OpenLogoUrl passes to the desktop, which
 * messages the logo sends to the main window as the mouse moves over it, leaves it and clicks it,
 * and where RecalcPosition places it beside the top tool bars. UrlCatcher registers itself for the
 * link schemes, so each open request lands in its list and no browser starts. MainWindowRecorder
 * registers its widget and message handle as the main window for its own lifetime, and its seen
 * list records what reaches that handle. Both objects must be built before the code under test
 * runs and destroyed after it.
 */
#include "ui/logo.h"

#include "foundation/window_messages.h"
#include "tests/common/qt_printers.h"
#include "tests/ui/ui_fixture.h"
#include "ui/main_window.h"

#include <QDesktopServices>
#include <QMainWindow>
#include <QPixmap>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>
#include <QUrl>

#include <gtest/gtest.h>

#include <vector>

namespace {

using ui_testing::FrameDouble;
using ui_testing::TestLog;

// Takes every address the desktop is asked to open, so that no test starts a browser.
class UrlCatcher : public QObject {
    Q_OBJECT

public:
    // Refused schemes are registered as well, so a refused address that did reach the desktop
    // would still show up in opened.
    static constexpr const char *kSchemes[] = {"http", "https", "file", "ftp", "mailto", "javascript"};

    UrlCatcher()
    {
        // setUrlHandler calls the slot by its name "open", so that member must stay a slot taking
        // a const QUrl reference.
        for (const char *scheme : kSchemes)
            QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), this, "open");
    }
    ~UrlCatcher() override
    {
        // Unregistering here stops later tests from calling into a destroyed catcher.
        for (const char *scheme : kSchemes)
            QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
    }

    std::vector<QUrl> opened;

public slots:
    void open(const QUrl &url) { opened.push_back(url); }
};

// The main window's message side.
class MainWindowRecorder : public ui_testing::MessageRecorder {
public:
    // The destructor clears the registration again, so no later test sends to a widget that no
    // longer exists.
    MainWindowRecorder() { SetMainWindow(&widget, handle()); }
    ~MainWindowRecorder() override { SetMainWindow(nullptr, platform::WindowHandle::None); }

    QWidget widget;
};

// A filled pixmap gives the logo a known size, and LoadBitmap gets a file it can decode; no check
// reads the colour.
QPixmap picture(int width, int height)
{
    QPixmap pixmap(width, height);
    pixmap.fill(Qt::blue);
    return pixmap;
}

} // namespace

TEST(LogoUrlTest, OnlyAWebAddressWithAHostIsHandedToTheDesktop)
{
    TestLog log;
    UrlCatcher desktop;
    struct Case {
        const char *url;
        bool opened;
    };
    // Only http or https with a non-empty host is accepted; the scheme's case and surrounding
    // blanks do not matter, as the padded upper-case case shows.
    const Case cases[] = {
        {"https://www.veltron.example/torva", true},
        {"http://service.example:8080/a?b=1", true},
        {"  HTTPS://www.veltron.example/  ", true},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"mailto:service@veltron.example", false},
        {"ftp://veltron.example/torva", false},
        {"www.veltron.example", false},
        {"/usr/bin/xterm", false},
        {"https://", false},
        {"https:///no-host", false},
        {"", false},
    };
    for (const Case &c : cases) {
        desktop.opened.clear();
        const QString url = QString::fromLatin1(c.url);
        EXPECT_EQ(OpenLogoUrl(url), c.opened) << c.url;
        if (c.opened) {
            ASSERT_EQ(desktop.opened.size(), 1u) << c.url;
            // The desktop receives the trimmed text, so the padded case arrives without its
            // blanks.
            EXPECT_EQ(desktop.opened[0], QUrl(url.trimmed())) << c.url;
        } else {
            EXPECT_TRUE(desktop.opened.empty()) << c.url;
            // Each refusal is logged with the untrimmed text in quotes, the empty one included.
            EXPECT_TRUE(log.contains("Logo link is no web address, not opened: '" + QByteArray(c.url) + "'"))
                << c.url;
        }
    }
}

TEST(LogoTest, ItTellsTheMainWindowOfAClickAndShowsTheAddressWhileTheMouseIsOverIt)
{
    FrameDouble frame;
    frame.configuration.SetUrl(QStringLiteral("https://www.veltron.example/torva"));
    MainWindowRecorder mainWindow;
    QMainWindow window;
    // The logo gets the recorder's handle, and its status and click messages go there; the
    // QMainWindow owns and deletes it.
    auto *logo = new CLogo(&window, mainWindow.handle());
    logo->setPixmap(picture(40, 20));
    logo->resize(40, 20);
    logo->show();

    // Sends the move straight to the logo at (5,5) with the given buttons held, without moving the
    // real cursor.
    const auto move = [&](Qt::MouseButtons held) {
        QMouseEvent event(QEvent::MouseMove, QPointF(5, 5), logo->mapToGlobal(QPointF(5, 5)), Qt::NoButton, held,
                          Qt::NoModifier);
        QApplication::sendEvent(logo, &event);
    };
    // A plain hover puts the configured address into the status bar as WM_SETMESSAGESTRING.
    move(Qt::NoButton);
    ASSERT_FALSE(mainWindow.seen.empty());
    EXPECT_EQ(mainWindow.seen.back().id, WM_SETMESSAGESTRING);
    EXPECT_EQ(mainWindow.seen.back().text, QStringLiteral("https://www.veltron.example/torva"));

    mainWindow.seen.clear();
    move(Qt::LeftButton);
    move(Qt::RightButton);
    EXPECT_TRUE(mainWindow.seen.empty()) << "a held button leaves the status bar alone";

    // Leaving pops the status text back to "Ready", and this is the only message sent.
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(logo, &leave);
    ASSERT_EQ(mainWindow.seen.size(), 1u);
    EXPECT_EQ(mainWindow.seen[0].id, WM_POPMESSAGESTRING);
    EXPECT_EQ(mainWindow.seen[0].text, QStringLiteral("Ready"));

    mainWindow.seen.clear();
    QTest::mouseClick(logo, Qt::RightButton);
    EXPECT_TRUE(mainWindow.seen.empty());
    // Only a left click reaches the main window, as the registered message that registering
    // "OnLogoClick" again also returns.
    QTest::mouseClick(logo, Qt::LeftButton);
    ASSERT_EQ(mainWindow.seen.size(), 1u);
    EXPECT_EQ(mainWindow.seen[0].id, logoClickMessage());
    EXPECT_EQ(logoClickMessage(), platform::registerMessage("OnLogoClick"));
}

TEST(LogoTest, ItSitsAtTheRightEndOfTheTopToolBarsAndHidesWhileOneCoversItsPlace)
{
    QTemporaryDir dir;
    const QString file = dir.path() + QStringLiteral("/Splash.png");
    ASSERT_TRUE(picture(40, 20).save(file));

    QMainWindow window;
    auto *bar = new QToolBar(&window);
    window.addToolBar(Qt::TopToolBarArea, bar);
    bar->addAction(QStringLiteral("Print"));
    window.setCentralWidget(new QWidget);
    window.resize(600, 400);
    auto *logo = new CLogo(&window, platform::WindowHandle::None);
    // A missing file returns false; the real file then sets the logo's size to the picture's 40 by
    // 20.
    EXPECT_FALSE(logo->LoadBitmap(dir.path() + QStringLiteral("/missing.png")));
    ASSERT_TRUE(logo->LoadBitmap(file));
    EXPECT_EQ(logo->size(), QSize(40, 20));
    // GetDockBar finds the QMainWindow parent; with a plain QWidget parent it returns nullptr and
    // the logo stays hidden.
    EXPECT_EQ(logo->GetDockBar(), &window);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    EXPECT_TRUE(logo->isHidden()) << "hidden until it has placed itself";
    logo->RecalcPosition();
    // 600 wide minus the logo's 40 minus a 2-pixel margin gives x = 558; y lines up with the tool
    // bar's top.
    EXPECT_EQ(logo->pos(), QPoint(600 - 40 - 2, bar->y()));
    EXPECT_TRUE(logo->isVisible());

    // Enough buttons to reach the right end.
    for (int i = 0; i < 60; ++i)
        bar->addAction(QStringLiteral("Button %1").arg(i));
    // Lets the tool bar take on its new geometry before the logo measures it.
    QCoreApplication::processEvents();
    logo->RecalcPosition();
    // Sixty buttons make the bar reach the logo's place, so the logo hides rather than overlap it.
    EXPECT_TRUE(logo->isHidden());

    // With the bar gone, nothing covers the place and the logo shows again.
    window.removeToolBar(bar);
    logo->RecalcPosition();
    EXPECT_TRUE(logo->isVisible());

    window.resize(700, 400);
    QCoreApplication::processEvents();
    logo->RecalcPosition();
    // 700 minus 40 minus 2 gives 658.
    EXPECT_EQ(logo->x(), 700 - 40 - 2) << "it follows the window's width";

    QWidget plain;
    CLogo orphan(&plain, platform::WindowHandle::None);
    EXPECT_EQ(orphan.GetDockBar(), nullptr);
    orphan.RecalcPosition();
    EXPECT_TRUE(orphan.isHidden());
}

#include "logo_test.moc"
