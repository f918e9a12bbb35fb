// SPDX-License-Identifier: MIT
#include "platform/Dispatch.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

using namespace std::chrono_literals;
using testsupport::waitUntil;

namespace {

TEST(Dispatch, MainQueueRunsInSubmissionOrderOnTheMainThread)
{
    // Two contexts take turns, so the order check below spans different context objects:
    // submission order holds across contexts, not just within one.
    QObject first;
    QObject second;
    std::vector<int> seen; // touched on the main thread only
    std::atomic<bool> offMain = false;
    // Each post comes from a worker thread, so onMain has to hand every closure over to the main
    // thread. Odd values of i go to first and even values to second.
    dispatch::onWorker([&] {
        for (int i = 0; i < 200; ++i) {
            dispatch::onMain(i % 2 ? &first : &second, [&, i] {
                if (QThread::currentThread() != QCoreApplication::instance()->thread())
                    offMain = true;
                seen.push_back(i);
            });
        }
    });
    // seen is only written by closures that run on the main thread (offMain checks this), so it is
    // read here without a lock.
    ASSERT_TRUE(waitUntil([&] { return seen.size() == 200; }));
    EXPECT_FALSE(offMain);
    // Each value must sit at its own index, so even one swap between the two contexts fails the
    // test.
    for (int i = 0; i < 200; ++i)
        ASSERT_EQ(seen[static_cast<std::size_t>(i)], i);
}

TEST(Dispatch, WorkWhoseContextIsGoneIsDropped)
{
    QObject alive;
    bool ranNow = false;
    bool ranLater = false;
    bool ranGuarded = false;
    bool ranArmed = false;

    // gone is deleted before the event loop gets to run, so the queued closure and the 10 ms
    // closure for it must both be dropped.
    auto* gone = new QObject;
    dispatch::onMain(gone, [&] { ranNow = true; });
    dispatch::onMainAfter(10ms, gone, [&] { ranLater = true; });
    // The QPointer is copied into the worker closure and becomes null once gone is deleted. onMain
    // is then handed an empty guard and must drop the work.
    QPointer<QObject> guard(gone);
    delete gone;
    std::atomic<bool> queued = false;
    dispatch::onWorker([&, guard] {
        dispatch::onMain(guard, [&] { ranGuarded = true; });
        queued = true;
    });
    // This waits only until the post has been made, not until it runs. The late marker below shows
    // the loop went past it.
    ASSERT_TRUE(waitUntil([&] { return queued.load(); }));

    // A timer already armed is cancelled when its context goes.
    auto* armedContext = new QObject;
    dispatch::onMainAfter(200ms, armedContext, [&] { ranArmed = true; });
    bool hopped = false;
    // The round trip through the main queue runs a pass of the loop, so the context is deleted
    // after the 200 ms timer has been handled, not while that request is still pending.
    dispatch::onMain(&alive, [&] { hopped = true; });
    ASSERT_TRUE(waitUntil([&] { return hopped; }));
    delete armedContext;

    bool marker = false;
    // 400 ms is longer than both the 10 ms and the 200 ms delays, so when this fires, any closure
    // that was not dropped would already have run.
    dispatch::onMainAfter(400ms, &alive, [&] { marker = true; });
    ASSERT_TRUE(waitUntil([&] { return marker; }));
    EXPECT_FALSE(ranNow);
    EXPECT_FALSE(ranLater);
    EXPECT_FALSE(ranGuarded);
    EXPECT_FALSE(ranArmed);
}

TEST(Dispatch, DelayedWorkFromAWorkerRunsOnTheMainThreadAfterTheDelay)
{
    QObject context;
    QElapsedTimer clock;
    clock.start();
    QThread* ranOn = nullptr;
    qint64 elapsed = -1;
    dispatch::onWorker([&] {
        // The clock starts before the worker is even queued. Elapsed time of at least 100 ms
        // therefore shows the delay was kept, with the hop through the worker on top.
        dispatch::onMainAfter(100ms, &context, [&] {
            elapsed = clock.elapsed();
            ranOn = QThread::currentThread();
        });
    });
    ASSERT_TRUE(waitUntil([&] { return ranOn != nullptr; }));
    EXPECT_EQ(ranOn, QCoreApplication::instance()->thread());
    EXPECT_GE(elapsed, 100);
}

TEST(Dispatch, WorkersRunManyBlockingTasksAtOnce)
{
    // Every task blocks until all of them have started, so this passes only if the pool
    // runs all of them at the same time, whatever the number of cores. The state is shared
    // so that tasks of a starved pool, still queued when the test gives up, stay harmless.
    constexpr int tasks = 16;
    // The latch is held by shared_ptr, so tasks still queued after the test returns keep it alive.
    struct Latch
    {
        std::mutex mutex;
        std::condition_variable allStarted;
        int started = 0;
        std::atomic<int> sawAll = 0;
    };
    const auto latch = std::make_shared<Latch>();
    for (int i = 0; i < tasks; ++i) {
        dispatch::onWorker([latch] {
            std::unique_lock lock(latch->mutex);
            ++latch->started;
            latch->allStarted.notify_all();
            // With 16 tasks, each waits up to 20 s for started to reach 16. If the pool runs only
            // 8 at once, those 8 time out and sawAll ends below 16.
            if (latch->allStarted.wait_for(lock, 20s, [&] { return latch->started == tasks; }))
                ++latch->sawAll;
        });
    }
    // 60 s leaves room for starved tasks to use up their 20 s waits one batch after another.
    EXPECT_TRUE(dispatch::waitForWorkers(60s));
    EXPECT_EQ(latch->sawAll, tasks);
}

TEST(Dispatch, OwnThreadRunsOffTheMainThread)
{
    // ranOn is atomic because the own thread writes it while this thread polls it.
    std::atomic<QThread*> ranOn = nullptr;
    dispatch::onOwnThread([&] { ranOn = QThread::currentThread(); });
    ASSERT_TRUE(waitUntil([&] { return ranOn.load() != nullptr; }));
    EXPECT_NE(ranOn.load(), QCoreApplication::instance()->thread());
}

} // namespace
