// SPDX-License-Identifier: MIT
#include "platform/Dispatch.h"

#include <QCoreApplication>
#include <QThreadPool>
#include <QTimer>

#include <algorithm>
#include <climits>
#include <system_error>
#include <thread>

namespace dispatch {

namespace {

// Our own pool rather than the global one: each kill blocks a worker for two seconds and
// several run at once, so a pool sized to the core count would starve the scans.
class WorkerPool final : public QThreadPool
{
public:
    WorkerPool()
    {
        setMaxThreadCount(128);
        // Idle threads go after a while, so a burst of kills does not keep 128 threads.
        setExpiryTimeout(30'000);
    }
};

QThreadPool& workerPool()
{
    // Never destroyed: destroying a pool waits for its running tasks, and quitting must not
    // wait for a worker stuck on a child. Such a worker is simply cut off at exit.
    static WorkerPool* const pool = new WorkerPool;
    return *pool;
}

} // namespace

void detail::postToMain(std::function<void()> fn)
{
    // Every item goes to the one application object, so items run in submission order
    // whatever their context.
    QCoreApplication* application = QCoreApplication::instance();
    if (!application)
        return;
    QMetaObject::invokeMethod(application, std::move(fn), Qt::QueuedConnection);
}

void detail::startTimer(std::chrono::milliseconds delay, QObject* context, std::function<void()> fn)
{
    QTimer::singleShot(delay, context, std::move(fn));
}

void onMain(QObject* context, std::function<void()> fn)
{
    if (!context)
        return;
    onMain(QPointer<QObject>(context), std::move(fn));
}

void onMainAfter(std::chrono::milliseconds delay, QObject* context, std::function<void()> fn)
{
    if (!context)
        return;
    onMainAfter(delay, QPointer<QObject>(context), std::move(fn));
}

void onWorker(std::function<void()> fn)
{
    workerPool().start(std::move(fn));
}

void onOwnThread(std::function<void()> fn)
{
    try {
        std::thread(fn).detach();
    } catch (const std::system_error&) {
        onWorker(std::move(fn));
    }
}

bool waitForWorkers(std::chrono::milliseconds timeout)
{
    const auto msecs = std::clamp<std::chrono::milliseconds::rep>(timeout.count(), 0, INT_MAX);
    return workerPool().waitForDone(static_cast<int>(msecs));
}

} // namespace dispatch
