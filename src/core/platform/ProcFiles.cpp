// SPDX-License-Identifier: MIT
// The kernel's process files: one process's status and open sockets, and the walk over
// every process.
#include "platform/ProcFiles.h"

#include <QByteArray>
#include <QFile>
#include <QHash>
#include <QList>
#include <QMutex>
#include <QMutexLocker>
#include <QSet>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <system_error>
#include <thread>

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#ifdef __linux__
#include <sys/syscall.h>
#endif

namespace procfs {

#ifdef __linux__
int openPidFd(qint64 pid)
{
    return static_cast<int>(::syscall(SYS_pidfd_open, pid_t(pid), 0));
}
#endif

// /proc/PID/name, or /proc/PID itself for an empty name.
QByteArray procPath(qint64 pid, const char* name)
{
    char path[64];
    if (name[0] == 0)
        std::snprintf(path, sizeof path, "/proc/%lld", static_cast<long long>(pid));
    else
        std::snprintf(path, sizeof path, "/proc/%lld/%s", static_cast<long long>(pid), name);
    return QByteArray(path);
}

// Reads a small /proc file whole, or its first limit bytes; empty when it cannot be read.
QByteArray readProcFile(qint64 pid, const char* name, qsizetype limit)
{
    const int fd = ::open(procPath(pid, name).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return {};
    QByteArray content;
    char buffer[1024];
    for (;;) {
        const qsizetype wanted =
            limit < 0 ? qsizetype(sizeof buffer) : std::min<qsizetype>(sizeof buffer, limit - content.size());
        if (wanted <= 0)
            break;
        const ssize_t n = ::read(fd, buffer, size_t(wanted));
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

// Whether process pid holds one of the socket inodes open, read from its /proc/PID/fd links,
// which name a socket "socket:[INODE]".
SocketHolding holdsOneOf(qint64 pid, const QSet<quint64>& inodes)
{
    DIR* fds = ::opendir(procPath(pid, "fd").constData());
    if (!fds)
        return errno == ENOENT || errno == ESRCH ? SocketHolding::holdsNot : SocketHolding::unknown;
    static constexpr char prefix[] = "socket:[";
    constexpr qsizetype prefixLength = sizeof prefix - 1;
    SocketHolding found = SocketHolding::holdsNot;
    while (const dirent* entry = ::readdir(fds)) {
        if (entry->d_name[0] == '.')
            continue;
        char target[64];
        const ssize_t n = ::readlinkat(::dirfd(fds), entry->d_name, target, sizeof target);
        if (n <= prefixLength + 1 || n == ssize_t(sizeof target) ||
            std::memcmp(target, prefix, prefixLength) != 0)
            continue;
        bool ok = false;
        const quint64 inode = QByteArray(target + prefixLength, n - prefixLength - 1).toULongLong(&ok);
        if (ok && inodes.contains(inode)) {
            found = SocketHolding::holds;
            break;
        }
    }
    ::closedir(fds);
    return found;
}

// Whether the process shares our network namespace; also when that cannot be read.
bool inOurNetwork(qint64 pid)
{
    const auto namespaceOf = [](const QByteArray& path) {
        char target[64];
        const ssize_t n = ::readlink(path.constData(), target, sizeof target);
        return n > 0 && n < ssize_t(sizeof target) ? QByteArray(target, n) : QByteArray();
    };
    const QByteArray theirs = namespaceOf(procPath(pid, "ns/net"));
    return theirs.isEmpty() || theirs == namespaceOf(QByteArrayLiteral("/proc/self/ns/net"));
}

} // namespace procfs

using namespace procfs;

bool visitSystemProcesses(const std::function<bool(const ListedProcess&)>& visit)
{
    DIR* proc = ::opendir("/proc");
    if (!proc)
        return false;
    while (const dirent* entry = ::readdir(proc)) {
        if (entry->d_name[0] < '1' || entry->d_name[0] > '9')
            continue;
        bool ok = false;
        const qint64 pid = QByteArray(entry->d_name).toLongLong(&ok);
        if (!ok)
            continue;
        const std::optional<ProcessStatus> found = parseStat(readProcFile(pid, "stat"));
        if (found && visit({pid, *found}))
            break;
    }
    ::closedir(proc);
    return true;
}

QList<ListedProcess> listSystemProcesses()
{
    QList<ListedProcess> listed;
    visitSystemProcesses([&listed](const ListedProcess& process) {
        listed.append(process);
        return false;
    });
    return listed;
}
