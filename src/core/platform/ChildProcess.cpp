// SPDX-License-Identifier: MIT
// The real ProcessRunner: runs that are waited for (their output drained, their deadline
// and output limit kept, abandoned at quitting) and children that are started.
#include "platform/ChildProcess.h"

#include "platform/Spawn.h"

#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <mutex>

#include <poll.h>
#ifdef __linux__
#include <sys/syscall.h>
#endif

using namespace spawn;

namespace {

using Clock = std::chrono::steady_clock;

// Milliseconds left until deadline for poll(): -1 for none, 0 once it has passed.
int pollTimeout(Clock::time_point deadline)
{
    if (deadline == Clock::time_point::max())
        return -1;
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return int(std::clamp<decltype(left)>(left, 0, 60'000));
}

// Reads both pipes as data arrives until each reaches end of file, so a child that fills
// one pipe while we wait on the other never stalls. Stops early at the deadline, when a
// stream outgrows the limit, or when wakeFd becomes readable (the run was abandoned).
RunEnd drain(UniqueFd& outFd, UniqueFd& errFd, int wakeFd, Clock::time_point deadline, qsizetype limit,
             QByteArray& output, QByteArray& errorOutput)
{
    std::vector<char> buffer(std::size_t{64} * 1024);
    UniqueFd* fds[2] = {&outFd, &errFd};
    QByteArray* sinks[2] = {&output, &errorOutput};
    for (;;) {
        pollfd polled[3];
        int map[3];
        nfds_t count = 0;
        for (int i = 0; i < 2; ++i) {
            if (fds[i]->valid()) {
                polled[count] = {fds[i]->get(), POLLIN, 0};
                map[count++] = i;
            }
        }
        if (count == 0)
            return RunEnd::exited;
        polled[count] = {wakeFd, POLLIN, 0};
        map[count++] = -1;
        const int timeout = pollTimeout(deadline);
        if (timeout == 0)
            return RunEnd::timedOut;
        const int ready = ::poll(polled, count, timeout);
        if (ready < 0) {
            if (errno == EINTR)
                continue;
            // Stop reading; closing our ends makes a writing child fail instead of hang.
            outFd.reset();
            errFd.reset();
            return RunEnd::exited;
        }
        for (nfds_t k = 0; k < count; ++k) {
            if (polled[k].revents == 0)
                continue;
            const int i = map[k];
            if (i < 0)
                return RunEnd::abandoned;
            const ssize_t n = ::read(fds[i]->get(), buffer.data(), buffer.size());
            if (n > 0) {
                if (sinks[i]->size() + n > limit)
                    return RunEnd::outputTooLarge;
                sinks[i]->append(buffer.data(), n);
            } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
                fds[i]->reset();
            }
        }
    }
}

// Whether the child has exited (without reaping it).
bool hasExited(pid_t pid)
{
    siginfo_t info = {};
    return ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
           info.si_pid == pid;
}

// Waits, without reaping, until the child exits, the deadline passes or wakeFd becomes
// readable.
RunEnd waitForExit(pid_t pid, int wakeFd, Clock::time_point deadline)
{
#ifdef __linux__
    // A pidfd turns readable when the child exits, so the wait needs no polling loop.
    const UniqueFd pidFd(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
    if (pidFd.valid()) {
        for (;;) {
            pollfd polled[2] = {{pidFd.get(), POLLIN, 0}, {wakeFd, POLLIN, 0}};
            const int timeout = pollTimeout(deadline);
            const int ready = timeout == 0 ? 0 : ::poll(polled, 2, timeout);
            if (polled[0].revents != 0 || hasExited(pid))
                return RunEnd::exited;
            if (polled[1].revents != 0)
                return RunEnd::abandoned;
            if (timeout == 0)
                return RunEnd::timedOut;
            if (ready < 0 && errno != EINTR)
                break; // poll itself failed: fall back to looking
        }
    }
#endif
    // Without pidfds: look every few milliseconds.
    for (;;) {
        if (hasExited(pid))
            return RunEnd::exited;
        const int timeout = pollTimeout(deadline);
        if (timeout == 0)
            return RunEnd::timedOut;
        pollfd wake = {wakeFd, POLLIN, 0};
        if (::poll(&wake, 1, timeout < 0 ? 10 : std::min(timeout, 10)) > 0)
            return RunEnd::abandoned;
    }
}

// The children that run() waits for, so that quitting can kill them all at once. A child
// is signalled only while its entry is here, and its entry leaves only as it is reaped,
// under the same lock: a signal can never reach a recycled pid.
class RunRegistry final
{
public:
    bool abandoned() const
    {
        std::lock_guard lock(m_mutex);
        return m_abandoned;
    }

    // Records a child that was just launched; when the runs were abandoned meanwhile, it is
    // killed at once and false returned.
    bool add(pid_t pid, bool leadsGroup, int wakeFd)
    {
        std::lock_guard lock(m_mutex);
        m_entries.push_back({pid, leadsGroup, wakeFd, m_abandoned});
        if (m_abandoned)
            sendKill(m_entries.back());
        return !m_abandoned;
    }

    void kill(pid_t pid)
    {
        std::lock_guard lock(m_mutex);
        if (Entry* entry = find(pid))
            sendKill(*entry);
    }

    // Waits for the child to end (it has exited or was killed), then reaps it. Returns its
    // status; *wasAbandoned tells whether quitting killed it.
    int reap(pid_t pid, bool* wasAbandoned)
    {
        siginfo_t info = {};
        while (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT) != 0 && errno == EINTR) {
        }
        std::lock_guard lock(m_mutex);
        const auto entry =
            std::find_if(m_entries.begin(), m_entries.end(), [pid](const Entry& e) { return e.pid == pid; });
        *wasAbandoned = entry != m_entries.end() && entry->abandoned;
        if (entry != m_entries.end())
            m_entries.erase(entry);
        return reapBlocking(pid);
    }

    void abandonAll()
    {
        std::lock_guard lock(m_mutex);
        m_abandoned = true;
        for (Entry& entry : m_entries) {
            entry.abandoned = true;
            sendKill(entry);
            const char wake = 1;
            // Wakes the run even when a grandchild keeps the child's pipes open.
            [[maybe_unused]] const ssize_t written = ::write(entry.wakeFd, &wake, 1);
        }
    }

private:
    struct Entry
    {
        pid_t pid;
        bool leadsGroup;
        int wakeFd;
        bool abandoned;
    };

    Entry* find(pid_t pid)
    {
        for (Entry& entry : m_entries) {
            if (entry.pid == pid)
                return &entry;
        }
        return nullptr;
    }

    static void sendKill(const Entry& entry)
    {
        if (entry.leadsGroup)
            ::killpg(entry.pid, SIGKILL);
        else
            ::kill(entry.pid, SIGKILL);
    }

    mutable std::mutex m_mutex;
    std::vector<Entry> m_entries;
    bool m_abandoned = false;
};

QString describeEnd(RunEnd end, const ProcessSpec& plan)
{
    const QString name = plan.name.isEmpty() ? QFileInfo(plan.executable).fileName() : plan.name;
    switch (end) {
    case RunEnd::exited:
        return {};
    case RunEnd::timedOut:
        return deadlineMessage(name, plan.deadline);
    case RunEnd::outputTooLarge:
        return name + QStringLiteral(" wrote more than %1 MB of output and was stopped")
                          .arg(std::max<qint64>(plan.outputLimit / (qint64{1024} * 1024), 1));
    case RunEnd::abandoned:
        return name + QStringLiteral(" was stopped because Tarnwick+ is quitting");
    }
    return {};
}

class SystemProcessRunner final : public ProcessRunner
{
public:
    ProcessResult run(const ProcessSpec& plan) override
    {
        ProcessResult result;
        if (m_runs.abandoned()) {
            result.error = describeEnd(RunEnd::abandoned, plan);
            return result;
        }
        UniqueFd wakeRead;
        UniqueFd wakeWrite;
        int pipeError = 0;
        if (!makePipe(wakeRead, wakeWrite, pipeError)) {
            result.error = errnoText(pipeError) + QStringLiteral(": ") + plan.executable;
            return result;
        }
        Launch launched = launch(plan);
        if (launched.pid < 0) {
            result.error = launched.error;
            return result;
        }
        result.launched = true;
        const pid_t pid = launched.pid;
        const Clock::time_point deadline =
            plan.deadline.count() > 0 ? Clock::now() + plan.deadline : Clock::time_point::max();

        RunEnd end =
            m_runs.add(pid, plan.newProcessGroup, wakeWrite.get()) ? RunEnd::exited : RunEnd::abandoned;
        if (end == RunEnd::exited)
            end = drain(launched.output, launched.errorOutput, wakeRead.get(), deadline, plan.outputLimit,
                        result.output, result.errorOutput);
        if (end == RunEnd::exited)
            end = waitForExit(pid, wakeRead.get(), deadline);
        if (end != RunEnd::exited)
            m_runs.kill(pid);
        // Stop reading: a grandchild may still hold the pipes open.
        launched.output.reset();
        launched.errorOutput.reset();

        bool wasAbandoned = false;
        result.exitStatus = m_runs.reap(pid, &wasAbandoned);
        if (wasAbandoned)
            end = RunEnd::abandoned;
        result.end = end;
        result.error = describeEnd(end, plan);
        return result;
    }

    std::shared_ptr<RunningChild> start(const ProcessSpec& plan, QString* error) override
    {
        if (plan.captureOutput || plan.captureError) {
            if (error)
                *error =
                    QStringLiteral("The output of a started program cannot be captured: ") + plan.executable;
            return nullptr;
        }
        Launch launched = launch(plan);
        if (launched.pid < 0) {
            if (error)
                *error = launched.error;
            return nullptr;
        }
        return startedChild(launched.pid, plan.newProcessGroup);
    }

    void abandonRuns() override { m_runs.abandonAll(); }

private:
    RunRegistry m_runs;
};

} // namespace

std::optional<QString> ProcessRunner::findExecutable(const QString& name, const QString& pathPrefix) const
{
    return ::findExecutable(name, pathPrefix);
}

std::unique_ptr<ProcessRunner> newSystemProcessRunner()
{
    return std::make_unique<SystemProcessRunner>();
}

QString deadlineMessage(const QString& name, std::chrono::milliseconds deadline)
{
    return name + QStringLiteral(" did not answer within ") +
           QString::number(double(deadline.count()) / 1000.0, 'g', 4) + QStringLiteral(" s");
}
