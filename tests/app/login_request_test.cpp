// The frame's login requests: what each request type does with the login dialog.
#include "tests/app/app_fixture.h"

#include "foundation/window_messages.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace {

// Sends WM_LOGINDLG to the frame with a request type in wParam and a caller in lParam, then checks
// what the frame asks of the LoginDlgDouble. It looks at how often the dialog is shown, how often
// its start-up runs, and the deleteAutomat choice left behind. The parameter test sends a case's
// requests in order and lets the harness settle. It compares counts as differences from before,
// since starting the fixture may already have shown the dialog or run a start-up.
struct Request {
    platform::WParam typ;
    platform::LParam caller;
};

struct RequestCase {
    const char *name;
    bool deleteAutomatBefore;
    std::vector<Request> requests;
    int shown;      // times the dialog is shown
    int startups;   // times the start-up is started
    bool deleteAutomatAfter;
};

void PrintTo(const RequestCase &c, std::ostream *out)
{
    *out << c.name;
}

class LoginRequestTest : public app_testing::AppFixture, public ::testing::WithParamInterface<RequestCase> {
protected:
    void SetUp() override { start(optionsForThisTest()); }
};

TEST_P(LoginRequestTest, ShowsTheDialogOrStartsTheStartUp)
{
    const RequestCase &c = GetParam();
    auto &login = *h().loginDialog();
    login.deleteAutomat = c.deleteAutomatBefore;
    const int shown = login.shown;
    const int startups = login.startups;
    for (const Request &r : c.requests)
        platform::sendMessage(frame().handle(), WM_LOGINDLG, r.typ, r.caller);
    h().settle();
    EXPECT_EQ(login.shown - shown, c.shown);
    EXPECT_EQ(login.startups - startups, c.startups);
    EXPECT_EQ(login.deleteAutomat, c.deleteAutomatAfter);
}

// With type 2 the dialog's deleteAutomat decides the outcome: true starts the start-up and false
// shows the dialog. Type 0 sets the flag and starts, type 3 clears it and starts. Each case's name
// becomes the test's name, so it must stay a valid identifier.
INSTANTIATE_TEST_SUITE_P(
    Types, LoginRequestTest,
    ::testing::Values(
        RequestCase{"QadFoundWithADialog", false, {{0, 5}}, 0, 1, true},
        RequestCase{"ShowTheDialog", true, {{1, 0}}, 1, 0, true},
        RequestCase{"ADeviceAnsweredAndTheObjectIsToBeReplaced", true, {{2, 12}}, 0, 1, true},
        RequestCase{"ADeviceAnsweredAndTheUserChoosesFirst", false, {{2, 12}}, 1, 0, false},
        // After the inactivity time-out the next probe answer starts at once, and only that one.
        RequestCase{"TheProbeAfterTheTimeOutStartsAtOnce", false, {{1, 2}, {2, 12}, {2, 12}}, 2, 1, false},
        RequestCase{"ALinkErrorKeepsTheObject", true, {{3, 11}}, 0, 1, false},
        RequestCase{"AnUnknownTypeOnlyLogs", false, {{5, 0}}, 0, 0, false}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(LoginRequestTest, TypeFourClosesThePagesAndReplacesTheObject)
{
    frame().m_nPageMode = 0;
    const int startups = h().loginDialog()->startups;
    platform::sendMessage(frame().handle(), WM_LOGINDLG, 4, 0);
    h().settle();
    // From page mode 0, type 4 sets mode 1 and, like type 0, asks for a new object and one
    // start-up.
    EXPECT_EQ(frame().m_nPageMode, 1);
    EXPECT_TRUE(h().loginDialog()->deleteAutomat);
    EXPECT_EQ(h().loginDialog()->startups, startups + 1);
}

TEST_F(LoginRequestTest, NothingHappensWhileTheProgramCloses)
{
    frame().m_bClosing = true;
    const int shown = h().loginDialog()->shown;
    platform::sendMessage(frame().handle(), WM_LOGINDLG, 1, 0);
    platform::sendMessage(frame().handle(), WM_LOGINDLG, 0, 5);
    h().settle();
    EXPECT_EQ(h().loginDialog()->shown, shown);
    EXPECT_EQ(loginRequests(0, 5), 0);
    // Cleared again so the frame is not left closing after the test body.
    frame().m_bClosing = false;
}

} // namespace
