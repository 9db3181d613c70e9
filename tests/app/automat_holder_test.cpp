/*
 * Tests that CAutomatHolder keeps a current and a retired device object. A retired object is
 * destroyed only when a later retirement or Clear replaces it. A pointer taken with Get keeps the
 * object alive until the last holder lets go. Tracked lets each test see whether the destructor
 * ran and on which thread.
 */
#include "app/automat_holder.h"

#include "tests/app/automat_double.h"
#include "tests/common/wait.h"

#include <QCoreApplication>
#include <QThread>

#include <gtest/gtest.h>

#include <thread>

namespace {

using app_testing::AutomatDouble;

struct Tracked {
    std::unique_ptr<AutomatDouble> automat = std::make_unique<AutomatDouble>();
    // raw keeps the identity after automat is moved into the holder; it may be dereferenced only
    // while destroyed is false.
    AutomatDouble *raw = automat.get();
    bool destroyed = false;
    QThread *destroyedOn = nullptr;

    Tracked()
    {
        // The lambda captures this, so the object must die before its Tracked does; each test ends
        // with it destroyed.
        automat->onDestroyed = [this] {
            destroyed = true;
            destroyedOn = QThread::currentThread();
        };
    }
};

TEST(AutomatHolderTest, RetiringKeepsTheOldObjectUntilTheNextRetirement)
{
    CAutomatHolder holder;
    Tracked first;
    Tracked second;
    holder.Set(std::move(first.automat));
    EXPECT_EQ(holder.Get().get(), first.raw);

    holder.Set(std::move(second.automat));
    EXPECT_EQ(holder.Current().get(), second.raw);
    EXPECT_EQ(holder.Retired().get(), first.raw);
    EXPECT_TRUE(first.raw->m_bStop);
    EXPECT_FALSE(first.destroyed);

    EXPECT_TRUE(holder.Retire());
    EXPECT_TRUE(first.destroyed);
    EXPECT_FALSE(second.destroyed);
    // Without a current object the retired one answers.
    EXPECT_EQ(holder.Get().get(), second.raw);
    EXPECT_FALSE(holder.Current());

    // A second retirement finds nothing current and keeps the retired one.
    EXPECT_FALSE(holder.Retire());
    EXPECT_EQ(holder.Retired().get(), second.raw);
    EXPECT_FALSE(second.destroyed);

    holder.Clear();
    EXPECT_TRUE(second.destroyed);
    EXPECT_FALSE(holder.Get());
}

TEST(AutomatHolderTest, AHoldKeepsTheObjectAliveAndItDiesOnTheUserInterfaceThread)
{
    CAutomatHolder holder;
    Tracked tracked;
    holder.Set(std::move(tracked.automat));

    CAutomatHolder::Ptr held;
    // The reference is taken on another thread, so a caller off the UI thread shares ownership.
    std::thread worker([&] { held = holder.Get(); });
    worker.join();

    holder.Retire();
    holder.Clear();
    EXPECT_FALSE(tracked.destroyed) << "the worker still holds it";

    // The last reference is dropped off the UI thread. The destruction then happens later on the
    // UI thread, so the test has to pump events until it sees it.
    std::thread last([moved = std::move(held)]() mutable { moved.reset(); });
    last.join();
    ASSERT_TRUE(testing_support::processEventsUntil([&] { return tracked.destroyed; }));
    EXPECT_EQ(tracked.destroyedOn, QCoreApplication::instance()->thread());
}

} // namespace
