#pragma once

#include "tests/app/harness/app_harness.h"

#include <gtest/gtest.h>

#include <memory>

namespace app_testing {

// A test with the program started in its harness and its first device search ended: the login
// dialog double exists. Tests read what came after the start (message boxes, login requests).
class AppFixture : public ::testing::Test {
protected:
    // The options of this test's harness; the run is named after the test.
    static AppHarness::Options optionsForThisTest()
    {
        AppHarness::Options options;
        options.runName = QString::fromLatin1(::testing::UnitTest::GetInstance()->current_test_info()->name());
        return options;
    }

    void start(AppHarness::Options options, const std::function<void(AppHarness &)> &beforeStart = {})
    {
        m_h = std::make_unique<AppHarness>(std::move(options));
        if (beforeStart)
            beforeStart(*m_h);
        ASSERT_TRUE(m_h->start());
        ASSERT_TRUE(m_h->waitFor([&] { return m_h->loginDialog() != nullptr; }));
        m_h->settle();
        m_boxesAtStart = static_cast<int>(m_h->boxes().size());
    }

    AppHarness &h() { return *m_h; }
    CMainFrame &frame() { return m_h->frame(); }
    QStringList newBoxes() const { return m_h->boxes().mid(m_boxesAtStart); }
    // How often the frame asked for the login dialog with the request type and requester.
    int loginRequests(int caller, int typ) const
    {
        return static_cast<int>(m_h->logText().count(QStringLiteral("Caller=%1, Typ=%2").arg(caller).arg(typ)));
    }

    std::unique_ptr<AppHarness> m_h;
    int m_boxesAtStart = 0;
};

} // namespace app_testing
