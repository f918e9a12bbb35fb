// SPDX-License-Identifier: MIT
#include "platform/ProcessTable.h"

#include <QByteArray>
#include <QList>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <system_error>
#include <thread>

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>
#ifdef __linux__
#include <sys/syscall.h>
#endif

namespace {

#ifdef __linux__
int openPidFd(qint64 pid)
{
    return static_cast<int>(::syscall(SYS_pidfd_open, pid_t(pid), 0));
}
#endif

// Reads a small /proc file whole; empty when it cannot be read.
QByteArray readProcFile(qint64 pid, const char* name)
{
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%lld/%s", static_cast<long long>(pid), name);
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return {};
    QByteArray content;
    char buffer[1024];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        content.append(buffer, n);
    }
    ::close(fd);
    return content;
}

// "pid (comm) state ppid pgrp ... starttime(22nd) ...". The name may hold spaces and
// parentheses, so the fields are counted after the last ')'.
std::optional<ProcessStatus> parseStat(const QByteArray& stat)
{
    const qsizetype close = stat.lastIndexOf(')');
    if (close < 0)
        return std::nullopt;
    const QList<QByteArray> fields = stat.mid(close + 1).simplified().split(' ');
    // fields[0] is field 3 (state); field 22 (starttime) is fields[19].
    constexpr qsizetype stateField = 0, parentField = 1, groupField = 2, startField = 19;
    if (fields.size() <= startField || fields[stateField].isEmpty())
        return std::nullopt;
    ProcessStatus status;
    bool ok = false;
    status.state = fields[stateField].at(0);
    status.parent = fields[parentField].toLongLong();
    status.group = fields[groupField].toLongLong();
    status.startTime = fields[startField].toULongLong(&ok);
    if (!ok)
        return std::nullopt;
    return status;
}

class SystemProcessTable final : public ProcessTable
{
public:
    std::optional<ProcessStatus> status(qint64 pid) const override
    {
        if (pid <= 0)
            return std::nullopt;
        return parseStat(readProcFile(pid, "stat"));
    }

    std::optional<QString> commandName(qint64 pid) const override
    {
        if (pid <= 0)
            return std::nullopt;
        QByteArray name = readProcFile(pid, "comm");
        if (name.endsWith('\n'))
            name.chop(1);
        if (name.isEmpty())
            return std::nullopt;
        return QString::fromUtf8(name);
    }

    std::optional<QString> signalRefusal(qint64 pid) const override
    {
        if (pid <= 0 || ::kill(pid_t(pid), 0) == 0 || errno == ESRCH)
            return std::nullopt;
        return QString::fromStdString(std::generic_category().message(errno));
    }

    bool waitUntilEnded(qint64 pid, quint64 startTime, std::chrono::milliseconds timeout) const override
    {
        using Clock = std::chrono::steady_clock;
        const Clock::time_point deadline = Clock::now() + timeout;
#ifdef __linux__
        // A pidfd turns readable when the process ends; no polling needed.
        const int pidFd = openPidFd(pid);
        if (pidFd >= 0) {
            // Opened after the pid may have been reused: check it still names our process.
            bool ended = !isLive(pid, startTime);
            while (!ended) {
                const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
                if (left.count() <= 0)
                    break;
                pollfd polled = {pidFd, POLLIN, 0};
                const int ready = ::poll(&polled, 1, int(std::min<long long>(left.count(), 60'000)));
                if (ready < 0 && errno != EINTR)
                    break;
                ended = (ready > 0) || !isLive(pid, startTime);
            }
            ::close(pidFd);
            if (ended)
                return true;
            return !isLive(pid, startTime);
        }
#endif
        // Without pidfds: look every 25 ms.
        for (;;) {
            if (!isLive(pid, startTime))
                return true;
            if (Clock::now() >= deadline)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
        }
    }

    QList<ListedProcess> processes() const override
    {
        QList<ListedProcess> listed;
        DIR* proc = ::opendir("/proc");
        if (!proc)
            return listed;
        while (const dirent* entry = ::readdir(proc)) {
            if (entry->d_name[0] < '1' || entry->d_name[0] > '9')
                continue;
            bool ok = false;
            const qint64 pid = QByteArray(entry->d_name).toLongLong(&ok);
            if (!ok)
                continue;
            // A process that ended since the folder was read is simply not listed.
            if (const std::optional<ProcessStatus> found = status(pid))
                listed.append({pid, *found});
        }
        ::closedir(proc);
        return listed;
    }

    std::optional<QByteArray> environmentValue(qint64 pid, const QByteArray& name) const override
    {
        if (pid <= 0)
            return std::nullopt;
        const QByteArray prefix = name + '=';
        const QByteArray environment = readProcFile(pid, "environ");
        for (const QByteArray& entry : environment.split('\0')) {
            if (entry.startsWith(prefix))
                return entry.mid(prefix.size());
        }
        return std::nullopt;
    }

    bool sendSignal(qint64 pid, quint64 startTime, int signal) const override
    {
        if (pid <= 0)
            return false;
#ifdef __linux__
        // The pidfd holds on to whichever process had the pid when it was opened; if that is
        // still ours after opening, the signal can reach no other, however soon the pid is
        // reused.
        const int pidFd = openPidFd(pid);
        if (pidFd >= 0) {
            bool sent = false;
            if (isLive(pid, startTime))
                sent = ::syscall(SYS_pidfd_send_signal, pidFd, signal, nullptr, 0) == 0;
            ::close(pidFd);
            return sent;
        }
        if (errno == ESRCH)
            return false;
#endif
        return isLive(pid, startTime) && ::kill(pid_t(pid), signal) == 0;
    }
};

} // namespace

bool ProcessTable::isLive(qint64 pid, quint64 startTime) const
{
    const std::optional<ProcessStatus> found = status(pid);
    return found && !found->ended() && (startTime == 0 || found->startTime == startTime);
}

ProcessTable& ProcessTable::system()
{
    static SystemProcessTable* const table = new SystemProcessTable;
    return *table;
}
