// The coupling page in the whole program against the simulated Vut unit, where the burner could
// be moved wrongly: a fuel change under a drive in parts, a change where the burner stands, a
// save after a drive in parts, a drive after a device error, the row the keyboard selects, and
// a load limit typed out of range.
#include "tests/pages/coupling/coupling_app_fixture.h"

#include "ui/edi.h"

#include <QTest>

namespace {

using namespace coupling_testing;

constexpr int kFuelNumber = 926;
constexpr int kFuel1Points = 968; // fuel, air and VSD of fuel 1: 968, 969, 970

// No device work of the page outstanding, at this moment.
bool Idle(CPageCoupling *page)
{
    return !page->IsLoading() && !page->IsWorkDisabled() && page->DrivingState() == 0;
}

bool DriveEnabled(CPageCoupling *page)
{
    return app_testing::AppHarness::control(page, CPageCoupling::IDC_DRIVE)->isEnabled();
}

// ---- driving in parts -----------------------------------------------------------------------

TEST_F(CouplingParts, AFuelChangeStopsTheDriveInPartsAndNothingReachesTheOtherFuelsCurve)
{
    CPageCoupling *page = RunningAt(3);
    ASSERT_TRUE(page);
    const int air = page->ColumnAir();
    page->SelectCell(3, air);
    // A long way in parts: 13.0 to 40.0 in steps of 1.31.
    page->SetSliderValue(40.0);
    Sim().clearTranscript();
    page->OnBnClickedBtnMSave();
    ASSERT_TRUE(m_h->waitFor([&] { return Jobs("write-ram", kAirPoints, 6).size() >= 2; })) << PageLog();
    // The unit goes over to fuel 1, whose curve is in automatic operation, while the parts go out.
    Sim().withUnit([](sim::UnitModel &u) {
        u.parameters[931].elements[1] = {10};
        u.parameters[kFuelNumber].elements[0] = Word(1);
    });
    // The unit's periodic data tell the frame, which reads the unit's state and tells the pages.
    platform::postMessage(m_h->frame().handle(), WM_ACTFUELCHNG, 0, 0);
    ASSERT_TRUE(m_h->waitFor([&] { return BoxShown(QStringLiteral("Coupling changes will be lost!")); }, 15s))
        << PageLog();
    // The page shows fuel 1's curve once it has settled.
    ASSERT_TRUE(m_h->waitFor([&] {
        return Idle(page) && page->LiveText(CPageCoupling::IDC_ACTFUEL) == QStringLiteral("1") && page->List()->rowCount() == 10;
    }, 30s)) << PageLog();
    m_h->settle();
    EXPECT_EQ(Cell(3, air), QStringLiteral("43.0"));
    for (const std::string &call : Sim().callLogOnce())
        for (int number = kFuel1Points; number < kFuel1Points + 3; ++number)
            EXPECT_FALSE(call.rfind("write", 0) == 0 && call.find(" " + std::to_string(number) + "[") != std::string::npos)
                << call;
    EXPECT_EQ(Value(kFuel1Points + 1, 6), Word(430)) << "fuel 1's point is as it was";
    // The change is dropped: fuel 0's point is back where it was and nothing was stored.
    EXPECT_TRUE(Jobs("write", kAirPoints, 6).empty());
    const std::vector<std::string> parts = Jobs("write-ram", kAirPoints, 6);
    ASSERT_FALSE(parts.empty());
    EXPECT_EQ(parts.back(), "write-ram 966[6] 82 00");
    EXPECT_EQ(Value(kAirPoints, 6), Word(130));
    EXPECT_FALSE(page->PartsTrace().contains(QStringLiteral("done"))) << page->PartsTrace().join(u'\n').toStdString();
}

TEST_F(CouplingParts, TheDriveButtonMovesAChangeWhereTheBurnerStandsInParts)
{
    CPageCoupling *page = RunningAt(3);
    ASSERT_TRUE(page);
    const int air = page->ColumnAir();
    page->SelectCell(3, air);
    page->SetSliderValue(17.0);
    Sim().clearTranscript();
    page->OnBnClickedBtnMDrive();
    ASSERT_TRUE(m_h->waitFor([&] {
        const std::vector<std::string> parts = Jobs("write-ram", kAirPoints, 6);
        return !parts.empty() && parts.back() == "write-ram 966[6] AA 00";
    }, 30s)) << PageLog();
    ASSERT_TRUE(Settled());
    // Air speed 12: steps of 1.31 from 13.0 to 17.0.
    EXPECT_EQ(Jobs("write-ram", kAirPoints, 6),
              (std::vector<std::string>{"write-ram 966[6] 8F 00", "write-ram 966[6] 9C 00", "write-ram 966[6] A9 00",
                                        "write-ram 966[6] AA 00"}))
        << page->PartsTrace().join(u'\n').toStdString();
    EXPECT_TRUE(Jobs("write", kAirPoints, 6).empty()) << "nothing is stored without Save";
    EXPECT_EQ(page->FindChangedRow(), 3);
}

TEST_F(CouplingDrive, ASaveAfterTheDriveButtonsDriveInPartsIsConfirmedAndDrivenAgain)
{
    CPageCoupling *page = RunningAt(2);
    ASSERT_TRUE(page);
    const int air = page->ColumnAir();
    // The page drives the burner to point 3 itself, then moves a change there in parts.
    page->SelectCell(3, air);
    page->OnBnClickedBtnMDrive();
    ASSERT_TRUE(m_h->waitFor([&] {
        return page->DrivePath().Reached(3) && Idle(page) && m_unit->Status().GetValue(CAutomatStatus::LoadPosition) == 4000;
    }, 30s)) << PageLog();
    page->SelectCell(3, air);
    page->SetSliderValue(15.0);
    page->OnBnClickedBtnMDrive();
    ASSERT_TRUE(m_h->waitFor([&] { return page->PartsTrace().contains(QStringLiteral("done")) && Idle(page); }, 30s))
        << PageLog();
    int dialogs = 0;
    m_modal = [&](CChildDialog &) {
        ++dialogs;
        return IDOK;
    };
    page->SelectCell(3, air);
    page->SetSliderValue(16.0);
    Sim().clearTranscript();
    page->OnBnClickedBtnMSave();
    ASSERT_TRUE(m_h->waitFor([&] { return CPropPage::GetBaseState(page->GetCellState(3, air)) == 4; }, 30s))
        << PageLog();
    EXPECT_EQ(dialogs, 1) << "the save is confirmed";
    EXPECT_EQ(Jobs("write-ram", kAirPoints, 6), (std::vector<std::string>{"write-ram 966[6] A0 00"}))
        << "the new value goes out in parts before it is stored";
    EXPECT_EQ(Value(kAirPoints, 6), Word(160));
}

// ---- the drive's way -------------------------------------------------------------------------

class CouplingGap : public CouplingDrive {
protected:
    void Prepare(sim::UnitModel &unit) override
    {
        CouplingDrive::Prepare(unit);
        // Point 4 has no air position.
        unit.parameters[kAirPoints].elements[7] = Word(0xFFFF);
    }
};

TEST_F(CouplingGap, AfterADeviceErrorTheDriveStillNeverCrossesAnIncompleteRow)
{
    CPageCoupling *page = RunningAt(2);
    ASSERT_TRUE(page);
    ASSERT_EQ(Cell(4, page->ColumnAir()), QString());
    page->SelectCell(3, page->ColumnAir());
    ASSERT_TRUE(m_h->waitFor([&] { return DriveEnabled(page); })) << "a row before the gap";
    page->SelectCell(6, page->ColumnAir());
    ASSERT_FALSE(DriveEnabled(page));
    platform::postMessage(page->handle(), WM_ERROR, 1, 0);
    m_h->settle();
    ASSERT_TRUE(Settled());
    EXPECT_FALSE(DriveEnabled(page)) << "the page's rules hold after an error";
    Sim().clearTranscript();
    page->OnBnClickedBtnMDrive();
    m_h->settle();
    EXPECT_TRUE(Jobs("write", kTarget).empty()) << PageLog();
    EXPECT_EQ(page->DrivingState(), 0);
}

TEST_F(CouplingDrive, TheDriveGoesToTheRowTheKeysAndTheRightButtonSelected)
{
    CPageCoupling *page = RunningAt(2);
    ASSERT_TRUE(page);
    CListCtrlCB *list = page->List();
    const auto cellCentre = [&](int row) {
        return list->visualRect(list->model()->index(row, page->ColumnAir())).center();
    };
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, cellCentre(3));
    ASSERT_EQ(page->SelectedRow(), 3);
    QTest::keyClick(list, Qt::Key_Down);
    QTest::keyClick(list, Qt::Key_Down);
    EXPECT_EQ(page->SelectedRow(), 5);
    QTest::mouseClick(list->viewport(), Qt::RightButton, {}, cellCentre(7));
    EXPECT_EQ(page->SelectedRow(), 7);
    QTest::keyClick(list, Qt::Key_Up);
    ASSERT_EQ(page->SelectedRow(), 6);
    ASSERT_TRUE(m_h->waitFor([&] { return DriveEnabled(page); })) << PageLog();
    page->OnBnClickedBtnMDrive();
    ASSERT_TRUE(m_h->waitFor([&] { return page->DrivingState() == 0 && page->DrivePath().Reached(6); }, 30s))
        << PageLog();
    EXPECT_EQ(page->DrivePath().Target(), 6);
    EXPECT_EQ(Value(kLoad), LoadOf(6));
}

// ---- load limits -------------------------------------------------------------------------------

TEST_F(CouplingLimits, ATypedLimitOutsideItsParametersRangeIsRefusedAndNothingWritten)
{
    CPageCoupling *page = ReachLoadLimits();
    ASSERT_TRUE(page);
    auto *minimum = qobject_cast<CEdi *>(app_testing::AppHarness::control(page, CPageCoupling::IDC_LOADMIN));
    ASSERT_TRUE(minimum);
    Sim().clearTranscript();
    // Negative, above the parameter's 100.00, beyond 16 bits, not a number.
    for (const char *typed : {"-5", "100.5", "1e9", "12,5x"}) {
        SCOPED_TRACE(typed);
        minimum->setText(QString::fromLatin1(typed));
        const qsizetype before = m_h->boxes().size();
        page->OnBnClickedBtnMSave();
        ASSERT_TRUE(m_h->waitFor([&] { return m_h->boxes().size() > before && !page->IsWorkDisabled(); })) << PageLog();
        EXPECT_TRUE(m_h->boxes().back().contains(QStringLiteral("Error2203: Parameter is out of range!")))
            << m_h->boxes().back().toStdString();
        EXPECT_TRUE(page->InLoadLimitMode()) << "the user can correct the value";
        EXPECT_TRUE(app_testing::AppHarness::control(page, CPageCoupling::IDC_SAVE)->isEnabled());
    }
    m_h->settle();
    EXPECT_TRUE(Jobs("write", kLoadMin).empty());
    EXPECT_TRUE(Jobs("write", kLoadMax).empty());
    EXPECT_EQ(Value(kLoadMin), Word(1000));
    minimum->setText(QStringLiteral("12.5"));
    page->OnBnClickedBtnMSave();
    ASSERT_TRUE(m_h->waitFor([&] { return !page->InLoadLimitMode() && !page->IsWorkDisabled(); })) << PageLog();
    EXPECT_EQ(Value(kLoadMin), Word(1250));
}

} // namespace
