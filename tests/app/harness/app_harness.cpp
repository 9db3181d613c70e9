/*
 * Runs the real CTorvaApp in a sandbox of its own and answers for its user. The constructor
 * installs hooks that record every message box and answer it, and that show each modal dialog and
 * hand it to the Options callback. startSimulator puts the line in place, either as a plain COM1
 * link or behind a fake USB adapter in the harness's own sysfs tree. start() then builds the
 * application environment around that tree, a link factory, the manual clock, page and
 * login-dialog makers, and runs InitInstance. control, click and enterPassword drive widgets by
 * id, waitFor and settle run the event loop, and visit saves screenshots. The destructor tears the
 * app down before the simulator and the hooks.
 */
#include "tests/app/harness/app_harness.h"

#include "app/login_dlg.h"

#include "foundation/message_box_style.h"
#include "link/zil_com.h"
#include "pages/monitoring/fast_data_dlg.h"
#include "pages/page_set.h"
#include "tests/common/wait.h"
#include "tests/link/serial_link.h"
#include "ui/child_dialog.h"
#include "ui/delay_message_box.h"
#include "ui/edi.h"
#include "ui/tool_bar_torva.h"

#include <QAbstractButton>
#include <QAction>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QPixmap>
#include <QTest>
#include <QToolBar>
#include <QWidget>

namespace app_testing {

namespace {

// The interface adapter's port as the harness's sysfs tree shows it.
const QString kAdapterTty = QStringLiteral("ttyUSB0");
// The adapter's by-id name, registered below for kAdapterTty.
const QString kAdapterById = QStringLiteral("usb-VELTRON_Lix_Adapter_SIM0001-if00-port0");

} // namespace

// Until answerBoxesWith is called, every box is answered IDOK.
AppHarness::AppHarness(Options options)
    : m_options(std::move(options))
    , m_serialTree(std::make_unique<testing_support::FakeSerialTree>())
    , m_boxAnswer(IDOK)
{
    // Each box's text is recorded and the box is answered at once with m_boxAnswer, so no box ever
    // blocks a test.
    CDelayMessageBox::SetTestHook([this](QMessageBox &box) {
        m_boxes << box.text();
        if (!qEnvironmentVariableIsEmpty("TORVA_SCREENSHOTS")) {
            // Only a shown box lays its text out, wrapped, as the user sees it.
            box.show();
            visit(&box, QStringLiteral("message"));
            box.hide();
        }
        return m_boxAnswer;
    });
    CChildDialog::SetModalHook([this](CChildDialog &dialog) {
        // The result is preset to IDOK before the dialog is shown, so the dialog has a defined
        // result when the modal callback leaves it alone.
        dialog.setResult(IDOK);
        dialog.show();
        visit(&dialog, dialog.windowTitle().isEmpty() ? QStringLiteral("dialog") : dialog.windowTitle());
        const int result = m_options.modal ? m_options.modal(dialog) : IDOK;
        dialog.hide();
        return result;
    });
}

AppHarness::~AppHarness()
{
    // The app goes first, while the hooks still answer any box or dialog raised on its way out.
    // The simulator goes next, after the program's link to it is gone.
    m_app.reset();
    m_simulator.reset();
    CDelayMessageBox::SetTestHook({});
    CChildDialog::SetModalHook({});
}

bool AppHarness::startSimulator()
{
    // Nothing to do when a simulator already runs, or when there is neither a unit nor an external
    // port; both count as success.
    if (m_simulator || (!m_options.unit && m_options.port.isEmpty()))
        return true;
    QString port = m_options.port;
    if (m_options.unit) {
        m_simulator = std::make_unique<sim::Simulator>(*m_options.unit, m_options.simulator);
        if (!m_simulator->start())
            return false;
        port = QString::fromStdString(m_simulator->portPath());
    }
    // Whether the line sits behind the adapter depends on the adapter flag, except that a Qad unit
    // always gets a plain link. For example, a Qad unit with adapter left true is bound as COM1.
    // Without a unit, an external port follows the flag alone.
    const bool behindAdapter = m_options.adapter && (!m_options.unit || m_options.unit->family != sim::Family::Qad);
    if (!behindAdapter)
        return m_sandbox.bindComPort(1, port);
    // The fake tree shows kAdapterTty as a USB port with these ids and names. replaceNode then
    // points its device node at the pty, so the program opens the simulator through the adapter's
    // name.
    m_serialTree->addUsbPort(kAdapterTty, QStringLiteral("1209"), QStringLiteral("6c78"), QStringLiteral("Lix Adapter"),
                             QStringLiteral("VELTRON"));
    m_serialTree->addById(kAdapterTty, kAdapterById);
    m_serialTree->replaceNode(kAdapterTty, port);
    return true;
}

bool AppHarness::start()
{
    if (!startSimulator())
        return false;
    tAppEnvironment environment;
    environment.instanceFolder = m_sandbox.runtimeDir();
    environment.predecessorGrace = std::chrono::milliseconds(500);
    tFrameEnvironment &frame = environment.frame;
    // The machine's own serial ports stay out of sight.
    frame.serialPorts.roots.sysfs = m_serialTree->sysfs();
    frame.serialPorts.roots.dev = m_serialTree->dev();
    frame.serialPorts.comMapFolder = m_sandbox.comPortFolder();

    // The program's link on its COM port, with the run's pause before each transmission.
    const QString sleepTime = m_sandbox.root() + QStringLiteral("/SleepTime.ini");
    // If the file cannot be opened, nothing is written and the start goes on without it.
    QFile file(sleepTime);
    if (file.open(QIODevice::WriteOnly))
        file.write("[SleepTime]\nSleepTime=" + QByteArray::number(m_options.sleepTime) + "\n");
    file.close();
    const hul::LinkSettings settings = link_testing::QuickLinkSettings();
    frame.linkSettings = settings;
    // The factory captures copies of the settings and the file path, so every link it makes later
    // gets the same values without reaching back into the harness.
    frame.linkFactory = [settings, path = sleepTime.toStdString()]() -> std::unique_ptr<IZilCom> {
        ZilCom::Options options;
        options.link.settings = settings;
        options.link.port.sleepTimeFile = path;
        return std::make_unique<ZilCom>(options);
    };
    // The frame reads time only through m_clock, so idle time passes only when a test advances it.
    frame.clock = [this] { return m_clock.now(); };
    frame.pageMaker = MakePage;
    environment.fastDataDialog = RunFastDataDialog;
    // Ownership of the dialog passes to the frame. The harness keeps only a raw pointer, for tests
    // to inspect.
    frame.loginDialog = [this](CMainFrame &owner) -> std::unique_ptr<ILoginDlg> {
        if (m_options.realLogin) {
            auto login = std::make_unique<CLoginDlg>(owner);
            m_realLogin = login.get();
            return login;
        }
        auto login = std::make_unique<LoginDlgDouble>();
        m_login = login.get();
        if (m_options.login)
            m_options.login(*login);
        return login;
    };
    // configure runs last, so it can override anything set above.
    if (m_options.configure)
        m_options.configure(environment);

    m_app = std::make_unique<CTorvaApp>(std::move(environment));
    const bool started = m_app->InitInstance();
    // The main window is visited only after a successful start.
    if (started)
        visit(m_app->MainFrame(), QStringLiteral("main"));
    return started;
}

// The window itself is matched first, then its descendants in findChildren order. The first widget
// whose controlId property or object name equals the id wins.
QWidget *AppHarness::control(QWidget *window, int id)
{
    if (!window)
        return nullptr;
    const QString name = QString::number(id);
    const auto matches = [&](const QWidget *widget) {
        const QVariant property = widget->property("controlId");
        return (property.isValid() && property.toInt() == id) || widget->objectName() == name;
    };
    if (matches(window))
        return window;
    for (QWidget *child : window->findChildren<QWidget *>()) {
        if (matches(child))
            return child;
    }
    return nullptr;
}

bool AppHarness::click(QWidget *window, int id)
{
    if (QWidget *widget = control(window, id)) {
        // A widget found with the id ends the search. If it is disabled or is not a button, the
        // result is false, and command actions are not tried.
        if (!widget->isEnabled())
            return false;
        if (auto *button = qobject_cast<QAbstractButton *>(widget)) {
            QTest::mouseClick(button, Qt::LeftButton);
            return true;
        }
        return false;
    }
    if (!window)
        return false;
    // No widget has the id, so a command action is looked for by its id. A toolbar button showing
    // it is clicked if there is one; otherwise the action is triggered directly.
    for (QAction *action : window->findChildren<QAction *>()) {
        if (CToolBarTorva::CommandId(action) != static_cast<unsigned>(id))
            continue;
        if (!action->isEnabled())
            return false;
        // A toolbar command is clicked on its button, as a user does.
        for (QToolBar *bar : window->findChildren<QToolBar *>()) {
            if (auto *button = qobject_cast<QAbstractButton *>(bar->widgetForAction(action))) {
                QTest::mouseClick(button, Qt::LeftButton);
                return true;
            }
        }
        action->trigger();
        return true;
    }
    return false;
}

bool AppHarness::enterPassword(QWidget *window, int id, const QString &password)
{
    auto *field = qobject_cast<CEdi *>(control(window, id));
    if (!field)
        return false;
    field->clear();
    QTest::keyClicks(field, password);
    // Keys the field's filter refused leave its text short, so comparing with the password reports
    // them.
    return field->text() == password;
}

bool AppHarness::waitFor(const std::function<bool()> &condition, std::chrono::milliseconds deadline)
{
    return testing_support::processEventsUntil(condition, deadline);
}

void AppHarness::settle()
{
    testing_support::deliverPosted();
}

void AppHarness::visit(QWidget *window, const QString &name)
{
    // The file is named after the run, a two-digit shot counter and the window name. For example,
    // the third shot of run "app" for "main" is app-03-main.png. The counter moves only when a
    // shot is taken.
    const QString folder = qEnvironmentVariable("TORVA_SCREENSHOTS");
    if (folder.isEmpty() || !window)
        return;
    QDir().mkpath(folder);
    const QString file =
        QStringLiteral("%1/%2-%3-%4.png").arg(folder, m_options.runName).arg(++m_shots, 2, 10, QLatin1Char('0')).arg(name);
    window->grab().save(file);
}

} // namespace app_testing
