// SPDX-License-Identifier: MIT
// A child that start() launched and its caller owns: waited for, asked after and signalled
// without ever reaching a recycled pid.
#include "platform/Spawn.h"

#include "platform/ProcessTable.h"

#include <cerrno>
#include <csignal>
#include <system_error>
#include <thread>

using namespace spawn;

namespace {

// Whether a process that is not a zombie belongs to the group. killpg alone also counts
// zombies, and orphans stay zombies for as long as nobody reaps them (some init
// processes never do), which would make a finished group look alive forever.
bool groupHasLiveMember(pid_t group)
{
    if (::killpg(group, 0) != 0 && errno != EPERM)
        return false;
    bool live = false;
    const bool readable = visitSystemProcesses([group, &live](const ListedProcess& p) {
        live = p.status.group == group && !p.status.ended();
        return live;
    });
    // Without /proc, trust killpg.
    return live || !readable;
}

class SpawnedChild final : public RunningChild
{
public:
    SpawnedChild(pid_t pid, bool leadsGroup)
        : m_pid(pid)
        , m_leadsGroup(leadsGroup)
    {}

    ~SpawnedChild() override
    {
        std::lock_guard lock(m_mutex);
        reapIfExited();
        if (!m_reaped) {
            // Nobody waits for it any more; reap it whenever it ends so it leaves no zombie.
            const pid_t pid = m_pid;
            try {
                std::thread([pid] { reapBlocking(pid); }).detach();
            } catch (const std::system_error&) {
                // No thread to spare: the child stays a zombie after it ends.
            }
        }
    }

    qint64 pid() const override { return m_pid; }

    int waitForExit() override
    {
        for (;;) {
            {
                std::lock_guard lock(m_mutex);
                reapIfExited();
                if (m_reaped)
                    return m_status;
            }
            // Wait without reaping: reaping happens only under the lock, so a signal sent
            // under the same lock can never reach a recycled pid.
            siginfo_t info = {};
            if (::waitid(P_PID, static_cast<id_t>(m_pid), &info, WEXITED | WNOWAIT) != 0 && errno != EINTR) {
                std::lock_guard lock(m_mutex);
                reapIfExited();
                if (!m_reaped) {
                    // Cannot happen for our own child; give up rather than spin.
                    m_reaped = true;
                    ownChildren().remove(m_pid);
                }
                return m_status;
            }
        }
    }

    bool isRunning() const override
    {
        std::lock_guard lock(m_mutex);
        reapIfExited();
        return !m_reaped;
    }

    bool groupAlive() const override
    {
        if (!m_leadsGroup)
            return isRunning();
        std::lock_guard lock(m_mutex);
        reapIfExited();
        return groupHasLiveMember(m_pid);
    }

    void terminate() override { sendSignal(SIGTERM); }
    void kill() override { sendSignal(SIGKILL); }

private:
    // Collects the exit status once the child has exited. m_mutex must be held.
    void reapIfExited() const
    {
        if (m_reaped)
            return;
        int waitStatus = 0;
        pid_t reaped;
        do {
            reaped = ::waitpid(m_pid, &waitStatus, WNOHANG);
        } while (reaped < 0 && errno == EINTR);
        if (reaped == m_pid) {
            m_reaped = true;
            m_status = statusFromWait(waitStatus);
            ownChildren().remove(m_pid);
        } else if (reaped < 0) {
            // ECHILD: someone else reaped it; its status is lost.
            m_reaped = true;
            ownChildren().remove(m_pid);
        }
    }

    void sendSignal(int signal)
    {
        std::lock_guard lock(m_mutex);
        reapIfExited();
        if (m_leadsGroup) {
            // While the leader is unreaped its pid reserves the group id; after that the
            // id stays reserved only while members remain.
            if (!m_reaped || groupHasLiveMember(m_pid))
                ::killpg(m_pid, signal);
        } else if (!m_reaped) {
            ::kill(m_pid, signal);
        }
    }

    const pid_t m_pid;
    const bool m_leadsGroup;
    mutable std::mutex m_mutex;
    mutable bool m_reaped = false;
    mutable int m_status = -1;
};

} // namespace

std::shared_ptr<RunningChild> spawn::startedChild(pid_t pid, bool leadsGroup)
{
    return std::make_shared<SpawnedChild>(pid, leadsGroup);
}
