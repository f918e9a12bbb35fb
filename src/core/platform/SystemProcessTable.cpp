// SPDX-License-Identifier: MIT
// The real process table, read from /proc, and signals that reach only the process meant.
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
#include <ctime>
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

using namespace procfs;

namespace {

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

    std::optional<QString> commandLine(qint64 pid) const override
    {
        if (pid <= 0)
            return std::nullopt;
        QByteArray words = readProcFile(pid, "cmdline", kCommandLineBytes);
        // NULs end the words; a newline or tab inside one would break a line of text.
        for (char& c : words) {
            if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
                c = ' ';
        }
        words = words.trimmed();
        if (words.isEmpty())
            return std::nullopt;
        return QString::fromUtf8(words);
    }

    std::optional<QString> workingFolder(qint64 pid) const override
    {
        if (pid <= 0)
            return std::nullopt;
        const QByteArray link = procPath(pid, "cwd");
        QByteArray target(256, Qt::Uninitialized);
        for (;;) {
            const ssize_t n = ::readlink(link.constData(), target.data(), size_t(target.size()));
            if (n <= 0)
                return std::nullopt;
            if (n < target.size()) {
                target.truncate(n);
                return QFile::decodeName(target);
            }
            if (target.size() >= qsizetype{64} * 1024)
                return std::nullopt;
            target.resize(target.size() * 4); // cut off: read again with room to spare
        }
    }

    std::optional<ProcessOwner> owner(qint64 pid) const override
    {
        if (pid <= 0)
            return std::nullopt;
        struct stat entry = {};
        if (::stat(procPath(pid, "").constData(), &entry) != 0)
            return std::nullopt;
        return ProcessOwner{userName(entry.st_uid), entry.st_uid == ::geteuid()};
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
        return listSystemProcesses();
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

    QStringList fullNames(qint64 pid) const override
    {
        if (pid <= 0)
            return {};
        QStringList names;
        const auto add = [&names](QByteArray path) {
            path = path.mid(path.lastIndexOf('/') + 1);
            if (!path.isEmpty() && !names.contains(QFile::decodeName(path)))
                names.append(QFile::decodeName(path));
        };
        char target[4096];
        const ssize_t n = ::readlink(procPath(pid, "exe").constData(), target, sizeof target);
        if (n > 0 && size_t(n) < sizeof target) {
            QByteArray executable(target, n);
            // The kernel marks a program file that was replaced or removed since it started.
            if (executable.endsWith(" (deleted)"))
                executable.chop(10);
            add(executable);
        }
        const QByteArray arguments = readProcFile(pid, "cmdline", 4096);
        const qsizetype firstEnd = arguments.indexOf('\0');
        add(firstEnd < 0 ? arguments : arguments.left(firstEnd));
        return names;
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

    std::optional<QList<ListeningSocket>> listeningSockets() const override
    {
        return listeningTcpSockets();
    }

    quint64 startTimeNow() const override
    {
        // The kernel counts a start time in clock ticks of the boot-time clock, rounded down.
        timespec now{};
        const long ticksPerSecond = ::sysconf(_SC_CLK_TCK);
        if (::clock_gettime(CLOCK_BOOTTIME, &now) != 0 || ticksPerSecond <= 0)
            return ProcessTable::startTimeNow();
        const auto perSecond = static_cast<quint64>(ticksPerSecond);
        return static_cast<quint64>(now.tv_sec) * perSecond +
               static_cast<quint64>(now.tv_nsec) * perSecond / 1'000'000'000U;
    }

    SocketHolding holdsListeningSocket(qint64 pid, qint64 port) const override
    {
        if (pid <= 0)
            return SocketHolding::holdsNot;
        // A process in a network namespace of its own (a container's) listens in its own
        // table, which only its /proc folder shows.
        const std::optional<QList<ListeningSocket>> sockets =
            inOurNetwork(pid) ? listeningTcpSockets() : listeningTcpSocketsFromProc(pid);
        if (!sockets)
            return SocketHolding::unknown;
        QSet<quint64> inodes;
        for (const ListeningSocket& socket : *sockets) {
            if (socket.port == port)
                inodes.insert(socket.inode);
        }
        if (inodes.isEmpty())
            return SocketHolding::holdsNot;
        return holdsOneOf(pid, inodes);
    }

    ListenerSignal signalListener(qint64 pid, quint64 startTime, qint64 port, int signal) const override
    {
        if (pid <= 0)
            return {ListenerSignal::notListening, {}};
#ifdef __linux__
        const int pidFd = openPidFd(pid);
        if (pidFd < 0) {
            if (errno == ESRCH)
                return {ListenerSignal::notListening, {}};
            return {ListenerSignal::unpinned, {}};
        }
        ListenerSignal outcome{ListenerSignal::notListening, {}};
        // The pidfd holds whichever process had the pid when it was opened: the checks below
        // are about that process, as long as it has not ended by the time of the signal.
        if (isLive(pid, startTime) && holdsListeningSocket(pid, port) != SocketHolding::holdsNot) {
            pollfd ended = {pidFd, POLLIN, 0};
            if (::poll(&ended, 1, 0) == 0) {
                if (::syscall(SYS_pidfd_send_signal, pidFd, signal, nullptr, 0) == 0)
                    outcome = {ListenerSignal::sent, {}};
                else if (errno != ESRCH)
                    outcome = {ListenerSignal::refused,
                               QString::fromStdString(std::generic_category().message(errno))};
            }
        }
        ::close(pidFd);
        return outcome;
#else
        Q_UNUSED(startTime);
        Q_UNUSED(port);
        Q_UNUSED(signal);
        return {ListenerSignal::unpinned, {}};
#endif
    }

    std::optional<qint64> socketHolder(quint64 inode, qint64 nearParent) const override
    {
        // A respawned listener is most often a new child of the same parent.
        QList<qint64> near;
        QList<qint64> rest;
        visitSystemProcesses([&](const ListedProcess& process) {
            const bool nearby =
                nearParent > 1 && (process.pid == nearParent || process.status.parent == nearParent);
            (nearby ? near : rest).append(process.pid);
            return false;
        });
        const QSet<quint64> wanted{inode};
        for (const QList<qint64>* pids : {&near, &rest}) {
            for (const qint64 pid : *pids) {
                if (holdsOneOf(pid, wanted) == SocketHolding::holds)
                    return pid;
            }
        }
        return std::nullopt;
    }

    std::optional<QList<qint64>> socketHolders(const QSet<quint64>& inodes) const override
    {
        // Only the pids are needed: /proc's folders are read without each process's status.
        DIR* proc = ::opendir("/proc");
        if (!proc)
            return std::nullopt;
        QList<qint64> holders;
        while (const dirent* entry = ::readdir(proc)) {
            if (entry->d_name[0] < '1' || entry->d_name[0] > '9')
                continue;
            bool ok = false;
            const qint64 pid = QByteArray(entry->d_name).toLongLong(&ok);
            if (ok && holdsOneOf(pid, inodes) == SocketHolding::holds)
                holders.append(pid);
        }
        ::closedir(proc);
        std::sort(holders.begin(), holders.end());
        return holders;
    }

private:
    static constexpr qsizetype kCommandLineBytes = 4096;

    // Names are looked up once per uid: a lookup may ask a directory service. A uid without a
    // name is looked up again next time, as its user may have been added meanwhile.
    QString userName(uid_t uid) const
    {
        QMutexLocker lock(&m_namesLock);
        if (const auto found = m_names.constFind(uid); found != m_names.cend())
            return *found;
        lock.unlock();
        QString name = QString::number(uid);
        const long suggested = ::sysconf(_SC_GETPW_R_SIZE_MAX);
        QByteArray buffer(suggested > 0 ? suggested : 16384, Qt::Uninitialized);
        passwd entry = {};
        passwd* result = nullptr;
        for (;;) {
            const int error = ::getpwuid_r(uid, &entry, buffer.data(), size_t(buffer.size()), &result);
            if (error == ERANGE && buffer.size() < qsizetype{1024} * 1024) {
                buffer.resize(buffer.size() * 2);
                continue;
            }
            if (error == 0 && result != nullptr && result->pw_name != nullptr && result->pw_name[0] != 0) {
                name = QString::fromUtf8(result->pw_name);
                lock.relock();
                m_names.insert(uid, name);
            }
            break;
        }
        return name;
    }

    mutable QMutex m_namesLock;
    mutable QHash<uid_t, QString> m_names;
};

} // namespace

std::unique_ptr<ProcessTable> newSystemProcessTable()
{
    return std::make_unique<SystemProcessTable>();
}
