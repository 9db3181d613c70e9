// The unlock dialog against a device object that answers as the test tells it.
#include "app/dlg_unlock1.h"

#include "device/automat.h"
#include "foundation/window_messages.h"
#include "link/error_handler.h"

#include "tests/app/dialog_fixture.h"
#include "tests/common/frame_double.h"

#include <gtest/gtest.h>

namespace {

using namespace app_testing;
using namespace std::chrono_literals;

struct UnlockCall {
    int type;
    int typeInv;
    platform::WindowHandle window;
};

// Answers every name, number and burner query with -1. Unlock checks that only an unlock of the
// first part is asked for, and that a reply message is requested exactly when a window is given.
// It records each call and returns result.
class UnlockAutomat : public CAutomat {
public:
    int GetAutomatName(CStringB *) override { return -1; }
    int GetAutomatNumber(CStringB *) override { return -1; }
    int GetBurnerID(CStringB *) override { return -1; }
    int Unlock(bool unlock, bool unlockInv, int type, int typeInv, Window window, MessageId msg) override
    {
        EXPECT_TRUE(unlock);
        EXPECT_FALSE(unlockInv);
        EXPECT_EQ(msg, window == Window::None ? 0u : WM_UNLOCKSTEP);
        calls.push_back({type, typeInv, window});
        return result;
    }
    // Lock byte 1 reads as locked.
    bool IsLocked(std::uint8_t state) override { return state == 1; }

    std::vector<int> Types() const
    {
        std::vector<int> types;
        for (const UnlockCall &call : calls)
            types.push_back(call.type);
        return types;
    }

    std::vector<UnlockCall> calls;
    int result = 0;
};

class UnlockDialogTest : public ::testing::Test {
protected:
    UnlockDialogTest()
    {
        automat->m_pMainFrame = frame.handle();
        services.automat = automat;
        services.broker = &broker;
        services.pwdCounter = [] { return 0; };
        // The dialog's clock is the fixture's now, so tests move time forward by adding to it
        // instead of waiting.
        services.clock = [this] { return now; };
        // Short times keep the tests fast: 50ms for the first answer, a 600ms minimum pause before
        // the prompt, and 1ms per progress tick.
        services.times.firstAnswer = 50ms;
        services.times.minPrompt = 600ms;
        services.times.tick = 1ms;
    }

    // The device's answer to the dialog, as the device object posts it.
    void Answer(int type, int lockByte = 0)
    {
        // The lock byte goes in wParam and the step type in lParam. Delivering at once means the
        // dialog has handled the answer by the time Answer returns.
        platform::postMessage(dialog->handle(), WM_UNLOCKSTEP, static_cast<platform::WParam>(lockByte), type);
        testing_support::deliverPosted();
    }
    bool ConfirmEnabled() { return Control<QAbstractButton>(*dialog, IDOK)->isEnabled(); }
    QStringList Boxes() const
    {
        QStringList texts;
        for (const auto &box : host.boxes)
            texts << box.text;
        return texts;
    }
    int Run(ModalRunner::Script script)
    {
        // A new dialog is made for each run, so a test that runs several times never reuses one.
        dialog = std::make_unique<CDlgUnlock1>(services);
        ModalRunner runner(std::move(script));
        return dialog->DoModal();
    }

    ui_testing::TestLog log;
    testing_support::RecordingLogHost host;
    testing_support::FrameDouble frame;
    // Shared, because the services hold the same device object.
    std::shared_ptr<UnlockAutomat> automat = std::make_shared<UnlockAutomat>();
    CErrorHandler broker;
    std::chrono::steady_clock::time_point now = std::chrono::steady_clock::now();
    CDlgUnlock1::tServices services;
    std::unique_ptr<CDlgUnlock1> dialog;
};

TEST_F(UnlockDialogTest, YesConfirmAndTheEndAnswerUnlock)
{
    const int result = Run([&](CChildDialog &) {
        Click(*dialog, CDlgUnlock1::IDC_YES);
        // The request time-out is raised to 10000 while the unlock runs and is back at 5000
        // afterwards.
        EXPECT_EQ(broker.GetRequestTimeout(), 10000);
        // 800ms is past the 600ms minimum pause, so the confirm button is enabled as soon as the
        // step arrives.
        now += 800ms;
        Answer(CDlgUnlock1::StepConfirm);
        EXPECT_TRUE(ConfirmEnabled()) << "past the pause the prompt comes at once";
        Click(*dialog, IDOK);
        EXPECT_TRUE(dialog->IsOutOfView());
        EXPECT_TRUE(dialog->isVisible());
        // Lock byte 0 reads as unlocked, which leads to the single box ST_UCK4.
        Answer(CDlgUnlock1::StepEnd, 0);
    });
    EXPECT_EQ(result, IDOK);
    EXPECT_EQ(automat->Types(), (std::vector<int>{10, 20, 33}));
    // Each typeInv is the bitwise inverse of its type: ~10 is -11, and ~33 is -34.
    EXPECT_EQ(automat->calls[0].typeInv, -11);
    EXPECT_EQ(automat->calls[1].typeInv, ~20);
    EXPECT_EQ(automat->calls[2].typeInv, -34);
    EXPECT_EQ(automat->calls[2].window, platform::WindowHandle::None) << "the end is acknowledged without reply";
    EXPECT_EQ(Boxes(), QStringList{QStringLiteral("ST_UCK4")});
    EXPECT_EQ(broker.GetRequestTimeout(), 5000) << "the normal request time-out is back";
}

TEST_F(UnlockDialogTest, AnEarlyConfirmationRequestWaitsForThePauseOnATimerNotBySleeping)
{
    Run([&](CChildDialog &) {
        Click(*dialog, CDlgUnlock1::IDC_YES);
        // Only 100ms of the 600ms pause have passed, so the confirm button stays disabled until
        // the timer enables it.
        now += 100ms;
        Answer(CDlgUnlock1::StepConfirm);
        // The rest of the pause runs on a timer: what is posted meanwhile is handled at once.
        EXPECT_TRUE(testing_support::deliverPosted());
        EXPECT_FALSE(ConfirmEnabled());
        EXPECT_TRUE(testing_support::processEventsUntil([&] { return ConfirmEnabled(); }));
        Click(*dialog, IDCANCEL);
        Answer(CDlgUnlock1::StepEnd, 1);
    });
    // Cancel in place of confirm sends step 30 where a confirmation sends 20.
    EXPECT_EQ(automat->Types(), (std::vector<int>{10, 30, 33}));
}

TEST_F(UnlockDialogTest, NoConfirmationInTimeCancelsAndOffersAnotherTry)
{
    for (const int answer : {IDNO, IDYES}) {
        automat->calls.clear();
        // The host's answer to the retry question. IDNO ends the dialog with IDNO, and IDYES
        // resets it for another try, which the script then closes with IDCANCEL.
        host.answer = answer;
        const int result = Run([&](CChildDialog &) {
            Click(*dialog, CDlgUnlock1::IDC_YES);
            now += 1s;
            Answer(CDlgUnlock1::StepConfirm);
            // The dialog sends the cancel step itself from its timer once the confirmation time
            // runs out, with the progress bar full at kConfirmTicks.
            ASSERT_TRUE(testing_support::processEventsUntil([&] { return automat->calls.size() == 2; }));
            EXPECT_EQ(automat->calls[1].type, CDlgUnlock1::StepCancel);
            EXPECT_EQ(dialog->ProgressPosition(), CDlgUnlock1::kConfirmTicks);
            EXPECT_FALSE(ConfirmEnabled());
            Answer(CDlgUnlock1::StepEnd, 1);
            if (answer == IDYES) {
                EXPECT_TRUE(Control<QAbstractButton>(*dialog, CDlgUnlock1::IDC_YES)->isEnabled());
                EXPECT_FALSE(ConfirmEnabled());
                // The reset for another try sets the progress back to 0 and enables only Yes.
                EXPECT_EQ(dialog->ProgressPosition(), 0);
                dialog->done(IDCANCEL);
            }
        });
        EXPECT_EQ(result, answer == IDNO ? IDNO : IDCANCEL);
        // Still locked after a time-out is no news: only the question is shown.
        EXPECT_EQ(Boxes().last(), QStringLiteral("ST_UCK3"));
        EXPECT_FALSE(Boxes().contains(QStringLiteral("ST_UCK9")));
    }
}

TEST_F(UnlockDialogTest, NoFirstAnswerMeansNothingWasLocked)
{
    // No answer is ever posted, so the wait for the first one runs out.
    const int result = Run([&](CChildDialog &) { Click(*dialog, CDlgUnlock1::IDC_YES); });
    EXPECT_EQ(result, IDCANCEL);
    EXPECT_EQ(Boxes(), QStringList{QStringLiteral("Device already unlocked!")});
    // The exclusive mode on the frame was stopped once.
    EXPECT_EQ(frame.exclusiveStops, 1);
}

struct RefusalCase {
    const char *name;
    bool exclusive;
    int unlockResult;
    // A result of -1 means the dialog stays open after Yes, and the script closes it.
    int expected; // the dialog's result; -1 while it stays open
    const char *box;
};

class UnlockRefusals : public UnlockDialogTest, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(UnlockRefusals, AStartTheDeviceCannotTakeIsShown)
{
    frame.exclusive = GetParam().exclusive;
    automat->result = GetParam().unlockResult;
    const int result = Run([&](CChildDialog &) {
        Click(*dialog, CDlgUnlock1::IDC_YES);
        if (GetParam().expected < 0) {
            EXPECT_TRUE(dialog->isVisible());
            EXPECT_TRUE(Control<QAbstractButton>(*dialog, CDlgUnlock1::IDC_YES)->isEnabled());
            dialog->done(IDCANCEL);
        }
    });
    if (GetParam().expected >= 0) {
        EXPECT_EQ(result, GetParam().expected);
    }
    EXPECT_EQ(Boxes(), QStringList{QString::fromLatin1(GetParam().box)});
}

// With an exclusive frame, Yes shows ST_UCK14 and the dialog stays open with Yes enabled. Unlock
// returning -1 shows ST_UCK8 and cancels.
INSTANTIATE_TEST_SUITE_P(Cases, UnlockRefusals,
                         ::testing::Values(RefusalCase{"exclusive", true, 0, -1, "ST_UCK14"},
                                           RefusalCase{"refused", false, -1, IDCANCEL, "ST_UCK8"}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(UnlockDialogTest, CancelBeforeYesAsksTheDeviceNothing)
{
    EXPECT_EQ(Run([&](CChildDialog &) { Click(*dialog, IDCANCEL); }), IDCANCEL);
    // Without Yes the device is never called.
    EXPECT_TRUE(automat->calls.empty());
}

TEST_F(UnlockDialogTest, AnUnexpectedAnswerAfterConfirmBringsTheDialogBackToBeClosed)
{
    const int result = Run([&](CChildDialog &) {
        Click(*dialog, CDlgUnlock1::IDC_YES);
        now += 1s;
        Answer(CDlgUnlock1::StepConfirm);
        Click(*dialog, IDOK);
        ASSERT_TRUE(dialog->IsOutOfView());
        // 99 is no known step. It brings the dialog back into view with the box ST_UCK10, and the
        // end step that follows with a locked byte adds ST_UCK9.
        Answer(99);
        EXPECT_FALSE(dialog->IsOutOfView());
        Click(*dialog, IDCANCEL);
        Answer(CDlgUnlock1::StepEnd, 1);
    });
    EXPECT_EQ(result, IDOK);
    EXPECT_EQ(Boxes(), (QStringList{QStringLiteral("ST_UCK10"), QStringLiteral("ST_UCK9")}));
}

} // namespace
