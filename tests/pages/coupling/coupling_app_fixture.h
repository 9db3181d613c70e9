#pragma once

// The coupling page in the whole program against the simulated Vut unit: the unit online as the
// start-up leaves it, the page shown on its tab, and what the unit saw on the wire.

#include "pages/coupling/page_coupling.h"
#include "reports/print_service.h"
#include "reports/print_view.h"
#include "tests/app/harness/app_harness.h"
#include "tests/app/harness/vut_online.h"

#include "app/dialog_sheet.h"
#include "app/main_frame.h"
#include "device/sequence.h"
#include "device/vut/automat_status.h"
#include "device/vut/automat_vut.h"
#include "foundation/configuration.h"
#include "foundation/message_box_style.h"
#include "foundation/window_messages.h"
#include "tests/sim/unit_fixtures.h"
#include "ui/child_dialog.h"
#include "ui/child_property_sheet.h"
#include "ui/list_ctrl_cb.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>

namespace coupling_testing {

using namespace std::chrono_literals;

// The device's messages to its parent: their count by id, and the end of the page read. Once
// the unit is online, its errors go on to the frame as the login dialog passes them.
class DeviceParent : public app_testing::ReplyCounter {
public:
    bool pagesRead = false;
    CMainFrame *frame = nullptr;

protected:
    platform::LResult windowProc(platform::Message &message) override
    {
        // The end of the page read: 0xFFFE from the unit, 0xFFFF from a data file.
        if (message.id == WM_ALLPGLNG && (message.wParam == 0xFFFE || message.wParam == 0xFFFF))
            pagesRead = true;
        if (message.id == WM_ERROR && frame && !frame->m_bClosing)
            platform::sendMessage(frame->handle(), WM_ERROR, message.wParam, message.lParam);
        return ReplyCounter::windowProc(message);
    }
};

// The unit's words as the wire carries them.
inline sim::Bytes Word(int value)
{
    return {static_cast<std::uint8_t>(value & 0xFF), static_cast<std::uint8_t>(value >> 8 & 0xFF)};
}

class CouplingApp : public ::testing::Test {
protected:
    // The unit before the program starts; tests change it in Prepare.
    virtual void Prepare(sim::UnitModel &) {}
    // The program's settings before it starts.
    virtual void Configure(app_testing::AppSandbox &) {}

    void SetUp() override
    {
        sim::UnitModel unit = sim::vutUnit();
        unit.state.locked = false;
        // Automatic operation of fuel 0, the burner standing in phase 12 with its start contact closed.
        unit.parameters[931].elements[0] = {10};
        unit.parameters[945].elements[0] = Word(12);
        unit.parameters[947].elements[0] = Word(0x00A1);
        Prepare(unit);
        app_testing::AppHarness::Options options;
        options.unit = unit;
        options.runName = QString::fromLatin1(::testing::UnitTest::GetInstance()->current_test_info()->name());
        options.login = [this](app_testing::LoginDlgDouble &login) {
            login.online = m_online;
            login.level = m_level;
        };
        options.modal = [this](CChildDialog &dialog) { return m_modal ? m_modal(dialog) : IDOK; };
        options.configure = [this](tAppEnvironment &environment) { environment.frame.printService = &m_printing; };
        m_h = std::make_unique<app_testing::AppHarness>(options);
        Configure(m_h->sandbox());
        ASSERT_TRUE(m_h->start());
        ASSERT_TRUE(m_h->waitFor([&] { return m_h->loginDialog() != nullptr; }));
        // The unit's waits (drive polls, watchdog) run faster.
        SetSequenceTimeDivisor(m_divisor);
    }

    void TearDown() override
    {
        SetSequenceTimeDivisor(1);
        CPrintView::SetPrintDialogHook({});
    }

    // The unit online at the level as the start-up leaves it, with its parameter tree; its
    // errors from then on reach the frame.
    CAutomatVut *Connect()
    {
        CMainFrame &frame = m_h->frame();
        frame.Configuration()->SetCouplingPeriod(500);
        CAutomatVut *unit = app_testing::ConnectVut(*m_h, m_parent, m_level);
        if (!unit || !unit->GetParamTree(m_parent.handle())
            || !m_h->waitFor([&] { return m_parent.counts[WM_PARAMTREE] > 0; }))
            return nullptr;
        m_parent.frame = &frame;
        m_unit = unit;
        return unit;
    }

    // The unit unloaded into a data file and opened offline in its place, as the login dialog
    // opens a data file: from here on the page works from the file alone.
    CAutomatVut *ConnectOffline()
    {
        const auto failed = [this](const char *step) -> CAutomatVut * {
            ADD_FAILURE() << "offline: " << step << "\n" << m_h->logText().toStdString();
            return nullptr;
        };
        CAutomatVut *online = Connect();
        if (!online)
            return failed("online");
        const QString path = m_h->sandbox().root() + QStringLiteral("/unit.unl");
        app_testing::ReplyCounter unloaded;
        online->UnloadData(path.toLocal8Bit(), unloaded.handle(), static_cast<int>(WM_BACKUPOK));
        if (!m_h->waitFor([&] { return unloaded.counts[WM_BACKUPOK] > 0 || unloaded.counts[WM_ERROR] > 0; })
            || unloaded.counts[WM_BACKUPOK] == 0)
            return failed("unload");
        CMainFrame &frame = m_h->frame();
        m_online = false;
        m_h->loginDialog()->online = false;
        auto device = std::make_unique<CAutomatVut>();
        CAutomatVut *unit = device.get();
        device->Init(m_parent.handle(), frame.handle(), false, path.toLocal8Bit(), frame.ErrorHandler());
        device->m_Login = online->m_Login;
        device->m_Ident.cAutomatType = online->m_Ident.cAutomatType;
        m_parent.pagesRead = false;
        m_parent.counts.clear();
        frame.SetAutomat(std::move(device));
        if (unit->GetAllPages(m_parent.handle()) != 0
            || !m_h->waitFor([&] { return m_parent.pagesRead || m_parent.counts[WM_ERROR] > 0; })
            || !m_parent.pagesRead)
            return failed("pages");
        if (!unit->GetParamTree(m_parent.handle()) || !m_h->waitFor([&] { return m_parent.counts[WM_PARAMTREE] > 0; }))
            return failed("tree");
        app_testing::ReplyCounter stat;
        if (unit->GetCouplStatusStat(stat.handle(), WM_PARAMVALUE) != 0
            || !m_h->waitFor([&] { return stat.counts[WM_PARAMVALUE] > 0; }))
            return failed("curve state");
        frame.DialogSheet()->SetPageMode(0);
        m_unit = unit;
        return unit;
    }

    CPageCoupling *Page() const { return m_h->frame().DialogSheet()->PageAs<CPageCoupling>(CPageCoupling::PageIndex); }

    // Shows the coupling tab and waits until the page has read the curve and settled.
    CPageCoupling *Show()
    {
        CChildPropertySheet *sheet = m_h->frame().DialogSheet()->Sheet();
        CPageCoupling *page = Page();
        // The guard of the leave keeps its length: on a loaded machine the unit's confirmations
        // may take their time, and a guard that runs out tells the user of a burner at risk.
        page->SetTimes({5000ms, 50ms, 200ms});
        sheet->SetCurFocus(CPageCoupling::PageIndex);
        if (sheet->GetActiveIndex() != CPageCoupling::PageIndex) {
            ADD_FAILURE() << "the coupling tab is not active: " << sheet->GetActiveIndex();
            return nullptr;
        }
        if (!Settled()) {
            ADD_FAILURE() << "the page did not settle: loading " << page->IsLoading() << ", work "
                          << page->IsWorkDisabled() << ", driving " << page->DrivingState();
            return nullptr;
        }
        return page;
    }

    // No device work of the page outstanding.
    bool Settled(std::chrono::milliseconds deadline = 15s)
    {
        return m_h->waitFor(
            [&] {
                CPageCoupling *page = Page();
                return !page->IsLoading() && !page->IsWorkDisabled() && page->DrivingState() == 0;
            },
            deadline);
    }

    sim::Simulator &Sim() { return *m_h->simulator(); }
    sim::Bytes Value(int number, int index = 0) { return Sim().unit().value(number, index); }
    void SetValue(int number, int index, const sim::Bytes &value)
    {
        Sim().withUnit([&](sim::UnitModel &u) { u.parameters[number].elements[index] = value; });
    }
    // The phase the unit reports and the page shows at its next periodic read.
    bool ReachPhase(int phase)
    {
        SetValue(945, 0, Word(phase));
        return m_h->waitFor([&] { return m_unit->Status().GetValue(CAutomatStatus::Phase) == phase; });
    }
    QString Cell(int row, int column) const { return Page()->List()->GetItemText(row, column); }
    // The background the list draws for the row (0x00BBGGRR), in its last cell: the tests
    // select the air cell, which the list draws as selected.
    int RowColor(int row) const
    {
        const QColor c = Page()->List()->CellColors(row, Page()->List()->columnCount() - 1).background;
        return c.red() | c.green() << 8 | c.blue() << 16;
    }
    // The page's own log lines, for failure messages.
    std::string PageLog() const
    {
        QStringList lines = m_h->logText().split(u'\n');
        lines = lines.filter(QStringLiteral("CPageCoupling"));
        return lines.join(u'\n').toStdString();
    }
    bool BoxShown(const QString &text) const
    {
        for (const QString &box : m_h->boxes())
            if (box.contains(text))
                return true;
        return false;
    }
    // The unit's jobs on a parameter element so far ("write 943[0] 02", "read 929[0]").
    std::vector<std::string> Jobs(const std::string &kind, int number, int index = 0) const
    {
        const std::string prefix = kind + " " + std::to_string(number) + "[" + std::to_string(index) + "]";
        std::vector<std::string> jobs;
        for (const std::string &call : m_h->simulator()->callLog())
            if (call.rfind(prefix, 0) == 0)
                jobs.push_back(call);
        return jobs;
    }

    CPrintService m_printing{[this] { return m_h ? &m_h->frame() : nullptr; }};
    std::unique_ptr<app_testing::AppHarness> m_h;
    DeviceParent m_parent;
    CAutomatVut *m_unit = nullptr;
    bool m_online = true;
    int m_level = 2;
    int m_divisor = 20;
    std::function<int(CChildDialog &)> m_modal;
};

// The unit's parameters the drive tests look at.
inline constexpr int kAirPoints = 966;   // air positions of fuel 0, element = point + 3
inline constexpr int kVsdPoints = 967;
inline constexpr int kTarget = 927;
inline constexpr int kLoad = 929;
inline constexpr int kProgramStop = 943;
inline constexpr int kDriven = 0xC8C8FF;
inline constexpr int kReached = 0xFFB4B4;

// The load of a modulating point as the unit reports it (hundredths).
inline sim::Bytes LoadOf(int point)
{
    return Word((point + 1) * 1000);
}

// The burner running in phase 60, brought to a point of the curve; the unit's load moves by
// m_loadStep per read.
class CouplingDrive : public CouplingApp {
protected:
    void Prepare(sim::UnitModel &unit) override
    {
        // The burner runs in phase 60 at point 2.
        unit.parameters[945].elements[0] = Word(60);
        unit.parameters[kLoad].elements[0] = LoadOf(2);
        unit.parameters[kTarget].elements[0] = LoadOf(2);
        unit.vut.loadStep = m_loadStep;
    }

    // The shown page has taken its load back (the burner heads for its ignition load); the
    // burner is brought to the point again and the page sees it there.
    bool StandAt(int point)
    {
        if (!m_h->waitFor([&] { return Value(kTarget) == Word(0x7FFF); }))
            return false;
        Sim().withUnit([&](sim::UnitModel &u) {
            u.parameters[kTarget].elements[0] = LoadOf(point);
            u.parameters[kLoad].elements[0] = LoadOf(point);
        });
        const int load = (point + 1) * 1000;
        return m_h->waitFor([&] { return m_unit->Status().GetValue(CAutomatStatus::LoadPosition) == load; });
    }

    // The unit online, the page shown and the burner running at the point as the page sees it.
    CPageCoupling *RunningAt(int point)
    {
        CPageCoupling *page = Connect() ? Show() : nullptr;
        if (!page || !StandAt(point) || !m_h->waitFor([&] { return page->BurnerOn(); })) {
            ADD_FAILURE() << "the burner does not run at point " << point << "\n" << PageLog();
            return nullptr;
        }
        return page;
    }

    int m_loadStep = 500;
};

// The burner running at point 3.
class CouplingParts : public CouplingDrive {
protected:
    void Prepare(sim::UnitModel &unit) override
    {
        CouplingDrive::Prepare(unit);
        unit.parameters[kLoad].elements[0] = LoadOf(3);
        unit.parameters[kTarget].elements[0] = LoadOf(3);
    }
};

// The minimum and maximum load of fuel 0.
inline constexpr int kLoadMin = 960;
inline constexpr int kLoadMax = 962;

// The first setting of a complete curve, the burner running at its first point.
class CouplingLimits : public CouplingDrive {
protected:
    void Prepare(sim::UnitModel &unit) override
    {
        m_loadStep = 1000;
        CouplingDrive::Prepare(unit);
        unit.parameters[931].elements[0] = {2};
    }

    // The page's periodic status held or running again: while it is held the page keeps the
    // state it has, whatever the unit does.
    void HoldPeriodicStatus(CPageCoupling *page, bool hold)
    {
        if (hold)
            platform::killWindowTimer(page->handle(), CPageCoupling::TimerPeriodic);
        else
            platform::setWindowTimer(page->handle(), CPageCoupling::TimerPeriodic, 500ms);
    }

    // The Drive button pressed for the last point; false when it cannot be pressed.
    bool DriveToLastPoint(CPageCoupling *page)
    {
        page->SelectCell(9, page->ColumnAir());
        if (!m_h->waitFor([&] { return app_testing::AppHarness::control(page, CPageCoupling::IDC_DRIVE)->isEnabled(); })) {
            ADD_FAILURE() << "Drive is not offered\n" << PageLog();
            return false;
        }
        page->OnBnClickedBtnMDrive();
        return true;
    }

    // The burner driven to the last point with the periodic status held, so that the page reads
    // the point back in the running state it had before every point was reached.
    CPageCoupling *LastPointDrivenWhileRunning()
    {
        CPageCoupling *page = Connect() ? Show() : nullptr;
        if (!page || !StandAt(0) || !m_h->waitFor([&] { return page->BurnerOn(); })
            || !m_h->waitFor([&] { return page->PageState() == coupling::StateRunning; })) {
            ADD_FAILURE() << "the burner does not run at point 0\n" << PageLog();
            return nullptr;
        }
        HoldPeriodicStatus(page, true);
        Sim().clearTranscript();
        if (!DriveToLastPoint(page)
            || !m_h->waitFor([&] { return m_h->logContains(QStringLiteral("OnReadDrivenPoint: bAllPointsSet=1")); }, 30s)
            || !Settled()) {
            ADD_FAILURE() << "the last point is not reached\n" << PageLog();
            return nullptr;
        }
        return page;
    }

    // Every point driven to and the last point driven to again once the page has seen them all
    // reached: the unit takes the last point, and the user answers "Check Min-Max." with No,
    // which opens the load limits to the slider.
    CPageCoupling *ReachLoadLimits()
    {
        CPageCoupling *page = LastPointDrivenWhileRunning();
        if (!page)
            return nullptr;
        HoldPeriodicStatus(page, false);
        if (!m_h->waitFor([&] { return page->PageState() == coupling::StateAllDriven; })) {
            ADD_FAILURE() << "every point reached is not seen\n" << PageLog();
            return nullptr;
        }
        m_h->answerBoxesWith(IDNO);
        if (!DriveToLastPoint(page))
            return nullptr;
        if (!m_h->waitFor([&] { return page->InLoadLimitMode() && !page->IsWorkDisabled(); }, 30s)) {
            ADD_FAILURE() << "no load limits\n" << PageLog();
            return nullptr;
        }
        EXPECT_TRUE(BoxShown(QStringLiteral("Check Min-Max.")));
        EXPECT_EQ(Value(931), sim::Bytes{5}) << "the last point is achieved";
        return page;
    }
};

} // namespace coupling_testing
