// SPDX-License-Identifier: MIT
// This process as the subreaper of what its children detach, and the reaping of those
// adopted orphans, never of a child of our own.
#include "platform/Spawn.h"

#include "platform/ProcessTable.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <system_error>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#ifdef __linux__
#include <sys/prctl.h>
#endif

using namespace spawn;

bool setChildSubreaper(bool enabled)
{
#ifdef __linux__
    return ::prctl(PR_SET_CHILD_SUBREAPER, enabled ? 1UL : 0UL, 0UL, 0UL, 0UL) == 0;
#else
    return !enabled;
#endif
}

bool isChildSubreaper()
{
#ifdef __linux__
    int enabled = 0;
    return ::prctl(PR_GET_CHILD_SUBREAPER, &enabled, 0UL, 0UL, 0UL) == 0 && enabled != 0;
#else
    return false;
#endif
}

QList<qint64> reapAdoptedChildren()
{
    const pid_t self = ::getpid();
    std::vector<pid_t> ended;
    for (const ListedProcess& process : listSystemProcesses()) {
        if (process.status.parent == self && process.status.state == 'Z')
            ended.push_back(pid_t(process.pid));
    }
    if (ended.empty())
        return {};
    return ownChildren().reapOthers(ended);
}

namespace {

// SIGCHLD to the reaper thread: a self-pipe, as a signal handler may do little else. A
// handler and a thread rather than a signalfd, which would need SIGCHLD blocked in every
// thread (Qt's and the worker pool's included) and in what they spawn; rather than a socket
// notifier on the main thread, because the /proc walk is blocking work.
int childEndedPipe[2] = {-1, -1};
struct sigaction previousChildAction = {};
std::atomic<bool> reapingAsTheyEnd = false;

void childEnded(int signal, siginfo_t* info, void* context)
{
    const int savedErrno = errno;
    // Non-blocking: a full pipe already holds a wake-up.
    const char byte = 0;
    [[maybe_unused]] const ssize_t written = ::write(childEndedPipe[1], &byte, 1);
    // Whoever handled SIGCHLD before us still hears of it.
    if ((previousChildAction.sa_flags & SA_SIGINFO) != 0) {
        if (previousChildAction.sa_sigaction != nullptr)
            previousChildAction.sa_sigaction(signal, info, context);
    } else if (previousChildAction.sa_handler != SIG_DFL && previousChildAction.sa_handler != SIG_IGN) {
        previousChildAction.sa_handler(signal);
    }
    errno = savedErrno;
}

void reapWhenWoken()
{
    for (;;) {
        pollfd woken = {childEndedPipe[0], POLLIN, 0};
        if (::poll(&woken, 1, -1) < 0 && errno != EINTR)
            return;
        char drained[64];
        while (::read(childEndedPipe[0], drained, sizeof drained) > 0) {
        }
        // Several ends may share one wake-up: the walk reaps every ended orphan at once.
        if (reapingAsTheyEnd.load())
            reapAdoptedChildren();
    }
}

bool setUpChildEndedReaper()
{
    if (::pipe2(childEndedPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return false;
    try {
        std::thread(reapWhenWoken).detach();
    } catch (const std::system_error&) {
        return false;
    }
    struct sigaction action = {};
    action.sa_sigaction = childEnded;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_SIGINFO | SA_RESTART | SA_NOCLDSTOP;
    return ::sigaction(SIGCHLD, &action, &previousChildAction) == 0;
}

} // namespace

bool reapAdoptedChildrenAsTheyEnd(bool enabled)
{
    static const bool ready = setUpChildEndedReaper();
    if (!ready)
        return false;
    reapingAsTheyEnd.store(enabled);
    if (enabled) {
        // What ended before now gets its round too.
        const char byte = 0;
        [[maybe_unused]] const ssize_t written = ::write(childEndedPipe[1], &byte, 1);
    }
    return true;
}
