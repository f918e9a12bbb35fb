// SPDX-License-Identifier: MIT
#pragma once

#include <QObject>

#include <chrono>
#include <functional>

// The program's queues. Main-thread work runs in submission order and is dropped when its
// context object has been destroyed; worker work never touches the user interface.
namespace dispatch {

// Queue fn on the main thread. Safe to call from any thread.
void onMain(QObject* context, std::function<void()> fn);

// Run fn on the main thread once delay has passed. Safe to call from any thread.
void onMainAfter(std::chrono::milliseconds delay, QObject* context, std::function<void()> fn);

// Run fn on a worker of the shared pool. The pool is large (kills block for seconds and
// several may run at once), so short blocking work never waits behind other work.
void onWorker(std::function<void()> fn);

// Run fn on a thread of its own: for waits that last as long as a child process lives.
void onOwnThread(std::function<void()> fn);

// Blocks until every worker task queued so far has finished (tests and orderly exit).
bool waitForWorkers(std::chrono::milliseconds timeout);

} // namespace dispatch
