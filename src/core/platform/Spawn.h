// SPDX-License-Identifier: MIT
#pragma once

// What the child-process facility is built on, shared by its files alone (ChildProcess.cpp,
// ChildEnvironment.cpp, Spawn.cpp, StartedChild.cpp, Subreaper.cpp): file descriptors and
// pipes, the registry of our own children, and one launch.

#include "platform/ChildProcess.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <unordered_set>
#include <vector>

#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

namespace spawn {

QString errnoText(int error);

// Owns one file descriptor.
class UniqueFd final
{
public:
    UniqueFd() = default;
    explicit UniqueFd(int fd)
        : m_fd(fd)
    {}
    UniqueFd(UniqueFd&& other) noexcept
        : m_fd(other.release())
    {}
    UniqueFd& operator=(UniqueFd&& other) noexcept
    {
        reset(other.release());
        return *this;
    }
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;
    ~UniqueFd() { reset(); }

    int get() const { return m_fd; }
    bool valid() const { return m_fd >= 0; }
    int release()
    {
        const int fd = m_fd;
        m_fd = -1;
        return fd;
    }
    void reset(int fd = -1)
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = fd;
    }

private:
    int m_fd = -1;
};

// A close-on-exec pipe whose ends are off the standard streams; false with error set.
bool makePipe(UniqueFd& readEnd, UniqueFd& writeEnd, int& error);

// Our environment with PATH prefixed (when a prefix is given) and the extra "NAME=value"
// entries in place of ours of the same name.
std::vector<std::string> childEnvironment(const std::optional<QByteArray>& prefix, const QStringList& extras);

// Every child a ProcessRunner launched and nobody has reaped yet. The orphan reaper leaves
// these alone: their exit statuses belong to whoever waits for them.
class OwnChildren final
{
public:
    // Held, shared, from before a launch until its pid is recorded; the reaper takes it
    // alone, so it never sees a child of ours that is not recorded yet.
    std::shared_mutex& launching() { return m_launching; }

    void add(pid_t pid)
    {
        std::lock_guard lock(m_mutex);
        m_pids.insert(pid);
    }

    // After the child was reaped.
    void remove(pid_t pid)
    {
        std::lock_guard lock(m_mutex);
        m_pids.erase(pid);
    }

    QList<qint64> reapOthers(const std::vector<pid_t>& candidates)
    {
        QList<qint64> reaped;
        std::unique_lock launchLock(m_launching);
        std::lock_guard lock(m_mutex);
        for (const pid_t pid : candidates) {
            if (m_pids.count(pid) != 0)
                continue;
            int waitStatus = 0;
            // Only ever a child that has ended: a live one is left to end in its own time.
            if (::waitpid(pid, &waitStatus, WNOHANG) == pid)
                reaped.append(pid);
        }
        return reaped;
    }

private:
    std::shared_mutex m_launching;
    std::mutex m_mutex;
    std::unordered_set<pid_t> m_pids;
};

// The registry of this process's children: one per process, as waitpid and the orphan
// reaper see every child of the process whoever started it.
OwnChildren& ownChildren();

// The exit code, or 128 + the signal number for a child killed by a signal.
int statusFromWait(int waitStatus);
// Blocks until pid has exited and reaps it. Only for children nobody else waits for.
int reapBlocking(pid_t pid);

struct Launch
{
    pid_t pid = -1; // -1: nothing runs; see error
    QString error;
    UniqueFd output;
    UniqueFd errorOutput;
};

// Spawns the plan's child (its captured streams on pipes whose read ends the launch holds)
// and records it as ours.
Launch launch(const ProcessSpec& plan);

// The caller's handle on a child that start() launched.
std::shared_ptr<RunningChild> startedChild(pid_t pid, bool leadsGroup);

} // namespace spawn
