// The program as a user starts it without hardware: tools/simulated-unit.sh runs the simulated
// Qen78 unit, binds COM1 to its pseudo-terminal in a settings folder of the run's own and starts
// this test in the program's place. The test runs the program's own application object with
// nothing replaced: the machine's serial ports, the COM links, the link's pause before each
// transmission and the login dialog, driven as a user drives them.
#include "app/dialog_sheet.h"
#include "app/login_dlg.h"
#include "app/main_frame.h"
#include "app/program.h"
#include "foundation/message_box_style.h"
#include "pages/params/page_change_parameter.h"
#include "pages/params/page_info.h"
#include "tests/common/wait.h"
#include "tests/sim/unit_fixtures.h"
#include "ui/child_dialog.h"
#include "ui/child_property_sheet.h"
#include "ui/delay_message_box.h"
#include "ui/list_ctrl_cb.h"
#include "ui/tree_ctrl_in.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QLineEdit>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdlib>

#ifndef TORVA_SOURCE_DIR
#error "the test needs TORVA_SOURCE_DIR"
#endif

namespace {

using namespace std::chrono_literals;

// Reading every page of the unit with the pause before each transmission, on a loaded machine.
constexpr std::chrono::seconds kStartUpTime{60};

bool waitFor(const std::function<bool()> &condition, std::chrono::milliseconds deadline = 15s)
{
    return testing_support::processEventsUntil(condition, deadline);
}

// Everything the program has logged so far, in the current folder's LOG/.
QString logText()
{
    QStringList names;
    QDirIterator files(QStringLiteral("LOG"), {QStringLiteral("*Log.txt")}, QDir::Files);
    while (files.hasNext())
        names << files.next();
    names.sort();
    QString text;
    for (const QString &name : names) {
        QFile file(name);
        if (file.open(QIODevice::ReadOnly))
            text += QString::fromUtf8(file.readAll());
    }
    return text;
}

std::string logged()
{
    return logText().toStdString();
}

// The password the README gives for the simulated Qen78 unit at the level (a column of its table
// of the simulated units' passwords); empty when the README has none.
QString readmePassword(const QString &level)
{
    QFile readme(QStringLiteral(TORVA_SOURCE_DIR "/README.md"));
    if (!readme.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    qsizetype column = -1;
    for (const QString &line : QString::fromUtf8(readme.readAll()).split(u'\n')) {
        QStringList cells = line.split(u'|');
        for (QString &cell : cells)
            cell = cell.trimmed().remove(u'`');
        if (cells.size() < 3)
            continue;
        if (cells.at(1) == QStringLiteral("Simulated unit"))
            column = cells.indexOf(level);
        else if (column > 0 && cells.at(1).startsWith(QStringLiteral("Qen78")) && column < cells.size())
            return cells.at(column);
    }
    return {};
}

// With TORVA_SCREENSHOTS naming a folder, the window is saved there for a person to look at.
void visit(QWidget &window, const QString &name)
{
    const QString folder = qEnvironmentVariable("TORVA_SCREENSHOTS");
    if (folder.isEmpty())
        return;
    QDir().mkpath(folder);
    window.grab().save(QStringLiteral("%1/program-%2.png").arg(folder, name));
}

class ProgramAgainstASimulatedUnit : public ::testing::Test {
protected:
    void SetUp() override
    {
        CDelayMessageBox::SetTestHook([this](QMessageBox &box) {
            boxes << box.text();
            return IDOK;
        });
        // The caution notice and every other modal dialog are confirmed, as a user does.
        CChildDialog::SetModalHook([this](CChildDialog &dialog) {
            modals << dialog.windowTitle();
            return IDOK;
        });
    }
    void TearDown() override
    {
        program.reset();
        CDelayMessageBox::SetTestHook({});
        CChildDialog::SetModalHook({});
    }

    CMainFrame &Frame() { return *program->App().MainFrame(); }
    CLoginDlg *Login() { return dynamic_cast<CLoginDlg *>(Frame().LoginDlg()); }
    CPageInfo *Info() { return Frame().DialogSheet()->PageAs<CPageInfo>(CPageInfo::PageIndex); }
    CPageChangeParameter *Page()
    {
        return Frame().DialogSheet()->PageAs<CPageChangeParameter>(CPageChangeParameter::PageIndex);
    }
    // The information page's value of the parameter; empty while it has none.
    QString InfoValue(int number)
    {
        for (const CParamPageInfo &row : Info()->Rows())
            if (row.nParNr == number)
                return Info()->ParamList()->GetItemText(row.row, 1).trimmed();
        return {};
    }

    std::unique_ptr<CProgram> program;
    QStringList boxes;
    QStringList modals;
};

TEST_F(ProgramAgainstASimulatedUnit, FindsTheUnitLogsInAndShowsItsValues)
{
    const QString configHome = qEnvironmentVariable("XDG_CONFIG_HOME");
    ASSERT_TRUE(QFileInfo::exists(configHome + QStringLiteral("/VELTRON/Torva/ports/COM1")))
        << "run through tools/simulated-unit.sh, which binds COM1 to the simulated unit";

    program = std::make_unique<CProgram>();
    ASSERT_TRUE(program->App().InitInstance());
    ASSERT_TRUE(waitFor([&] { return Login() && Login()->isVisible(); })) << logged();
    EXPECT_TRUE(Frame().m_bDetected);
    EXPECT_TRUE(logText().contains(QStringLiteral("Hul device detected: Qen7..8"))) << logged();
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join(u'|').toStdString();

    // The README's login of the simulated Qen78 unit: SO with its password, typed.
    const QString typed = readmePassword(QStringLiteral("SO"));
    ASSERT_FALSE(typed.isEmpty()) << "the README names the SO password of the simulated Qen78 unit";
    auto *users = Login()->findChild<QComboBox *>(QString::number(CLoginDlg::IDC_USER));
    ASSERT_NE(users, nullptr);
    const int so = users->findText(QStringLiteral("SO"));
    ASSERT_GE(so, 0);
    users->setCurrentIndex(so);
    emit users->activated(so);
    auto *password = Login()->findChild<QLineEdit *>(QString::number(CLoginDlg::IDC_PASSWORD));
    ASSERT_NE(password, nullptr);
    QTest::keyClicks(password, typed);
    ASSERT_EQ(password->text(), typed) << "the login field takes every character of the README's password";
    QWidget *connect = Login()->findChild<QWidget *>(QString::number(IDOK));
    ASSERT_NE(connect, nullptr);
    visit(*Login(), QStringLiteral("login"));
    QTest::mouseClick(connect, Qt::LeftButton);
    ASSERT_TRUE(waitFor(
        [&] { return logText().contains(QStringLiteral("Startup process ended Ok.")) && Frame().m_bDataReady; },
        kStartUpTime))
        << logged();

    // The information page comes first, with the unit's values.
    ASSERT_TRUE(waitFor([&] { return Info()->isVisible() && !Info()->IsPictureMode(); })) << logged();
    const std::string name = sim::qen78Unit().name;
    EXPECT_TRUE(waitFor([&] { return InfoValue(101) == QString::fromStdString(name); }, kStartUpTime))
        << InfoValue(101).toStdString() << " " << logged();
    visit(Frame(), QStringLiteral("information"));

    // The change-parameter page lists a parameter with the value the unit holds.
    Frame().DialogSheet()->Sheet()->SetCurFocus(CPageChangeParameter::PageIndex);
    ASSERT_TRUE(waitFor([&] {
        const QTreeWidgetItem *root = Page()->Tree()->topLevelItem(0);
        return Page()->isVisible() && root && root->childCount() > 0 && Page()->IsReady();
    })) << logged();
    constexpr int number = 283; // two bytes, low byte first
    QTreeWidgetItem *item = Page()->Tree()->FindItem(number, 0);
    ASSERT_NE(item, nullptr);
    Page()->Tree()->setCurrentItem(item);
    Page()->OnBnClickedBtAdd();
    const auto row = [&] { return Page()->FindListRow(number, 0, Page()->List()); };
    ASSERT_TRUE(waitFor([&] { return row() >= 0 && !Page()->IsReading(); })) << logged();
    const sim::Bytes held = sim::qen78Unit().value(number, 0);
    ASSERT_EQ(held.size(), 2u);
    EXPECT_EQ(Page()->List()->GetItemText(row(), CPageChangeParameter::ColumnActual).trimmed(),
              QString::number(held[0] | held[1] << 8))
        << logged();
    visit(Frame(), QStringLiteral("change-parameter"));
}

} // namespace

int main(int argc, char **argv)
{
    // The program's own offscreen, in a working folder of its own that holds DATA/ as the
    // repository does; the settings folder is the one the script made.
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QTemporaryDir work;
    QTemporaryDir runtime;
    QFile::link(QStringLiteral(TORVA_SOURCE_DIR "/DATA"), work.filePath(QStringLiteral("DATA")));
    QDir::setCurrent(work.path());
    // A program the user runs meanwhile keeps its single-instance lock to itself.
    ::setenv("XDG_RUNTIME_DIR", runtime.path().toLocal8Bit().constData(), 1);
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
