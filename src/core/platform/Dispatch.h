// SPDX-License-Identifier: MIT
#pragma once

#include <QObject>
#include <QPointer>

#include <chrono>
#include <functional>

// The program's queues. Main-thread work runs in submission order and is dropped when its
// context object has been destroyed; worker work never touches the user interface.
// Contexts live on the main thread.
namespace dispatch {

namespace detail {
// Queues fn on the main thread behind everything queued before it.
void postToMain(std::function<void()> fn);
// On the main thread: runs fn after delay unless context is destroyed first.
void startTimer(std::chrono::milliseconds delay, QObject* context, std::function<void()> fn);
} // namespace detail

// Queue fn on the main thread. Safe to call from any thread.
// The guarded form is for worker threads: the pointer is only read on the main thread,
// so the context may be destroyed at any moment without a race.
template <typename T>
void onMain(QPointer<T> context, std::function<void()> fn)
{
    detail::postToMain([context, fn = std::move(fn)] {
        if (context)
            fn();
    });
}
// The context must exist at the moment of the call (the main thread's own objects, or
// long-lived ones); use the guarded form when another thread may destroy it meanwhile.
void onMain(QObject* context, std::function<void()> fn);

// Run fn on the main thread once delay has passed. Safe to call from any thread.
template <typename T>
void onMainAfter(std::chrono::milliseconds delay, QPointer<T> context, std::function<void()> fn)
{
    detail::postToMain([delay, context, fn = std::move(fn)]() mutable {
        if (context)
            detail::startTimer(delay, context.data(), std::move(fn));
    });
}
void onMainAfter(std::chrono::milliseconds delay, QObject* context, std::function<void()> fn);

// Run fn on a worker of the shared pool. The pool is large (kills block for seconds and
// several may run at once), so short blocking work never waits behind other work.
void onWorker(std::function<void()> fn);

// Run fn on a thread of its own: for waits that last as long as a child process lives.
void onOwnThread(std::function<void()> fn);

// Blocks until every worker task queued so far has finished (tests and orderly exit).
bool waitForWorkers(std::chrono::milliseconds timeout);

} // namespace dispatch
