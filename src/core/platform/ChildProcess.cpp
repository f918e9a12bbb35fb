// SPDX-License-Identifier: MIT
#include "platform/ChildProcess.h"

#include "platform/ProcessTable.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <system_error>
#include <thread>
#include <unordered_set>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#ifdef __linux__
#include <sys/prctl.h>
#include <sys/syscall.h>
#endif

extern char** environ;

namespace {

QString errnoText(int error)
{
    return QString::fromStdString(std::generic_category().message(error));
}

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

// Keeps pipe ends off 0, 1 and 2 (possible when our own stdio is closed), so the child's
// dup2 onto its standard streams can never clobber the other pipe.
int liftAboveStdio(int fd)
{
    if (fd > 2)
        return fd;
    const int lifted = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
    ::close(fd);
    return lifted;
}

// Close-on-exec from birth: many children start concurrently on worker threads, and none
// may inherit another child's pipe (it would hold that pipe open and stall its reader).
bool makePipe(UniqueFd& readEnd, UniqueFd& writeEnd, int& error)
{
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        error = errno;
        return false;
    }
    readEnd.reset(liftAboveStdio(fds[0]));
    writeEnd.reset(liftAboveStdio(fds[1]));
    if (!readEnd.valid() || !writeEnd.valid()) {
        error = EMFILE;
        return false;
    }
    return true;
}

// Our environment with PATH prefixed (when a prefix is given) and the extra "NAME=value"
// entries in place of ours of the same name.
std::vector<std::string> childEnvironment(const std::optional<QByteArray>& prefix, const QStringList& extras)
{
    std::vector<std::string> added;
    std::vector<std::string> replacedNames;
    for (const QString& extra : extras) {
        std::string entry = extra.toLocal8Bit().toStdString();
        const std::size_t equals = entry.find('=');
        if (equals == std::string::npos || equals == 0)
            continue;
        replacedNames.push_back(entry.substr(0, equals + 1));
        added.push_back(std::move(entry));
    }
    const auto replaced = [&](const char* entry) {
        return std::any_of(replacedNames.cbegin(), replacedNames.cend(), [entry](const std::string& name) {
            return std::strncmp(entry, name.data(), name.size()) == 0;
        });
    };

    std::vector<std::string> entries;
    std::size_t pathIndex = std::string::npos;
    for (char** entry = environ; entry && *entry; ++entry) {
        if (replaced(*entry))
            continue;
        if (prefix && std::strncmp(*entry, "PATH=", 5) == 0) {
            // The first PATH is the one programs see; drop any duplicates.
            if (pathIndex != std::string::npos)
                continue;
            pathIndex = entries.size();
        }
        entries.emplace_back(*entry);
    }
    if (prefix) {
        std::string path = "PATH=" + prefix->toStdString();
        if (pathIndex == std::string::npos) {
            entries.push_back(std::move(path));
        } else {
            path += entries[pathIndex].substr(5);
            entries[pathIndex] = std::move(path);
        }
    }
    entries.insert(entries.end(), std::make_move_iterator(added.begin()),
                   std::make_move_iterator(added.end()));
    return entries;
}

// Every child a ProcessRunner launched and nobody has reaped yet. The orphan reaper leaves
// these alone: their exit statuses belong to whoever waits for them.
class OwnChildren final
{
public:
    static OwnChildren& instance()
    {
        static OwnChildren* const children = new OwnChildren;
        return *children;
    }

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

int statusFromWait(int waitStatus)
{
    if (WIFEXITED(waitStatus))
        return WEXITSTATUS(waitStatus);
    if (WIFSIGNALED(waitStatus))
        return 128 + WTERMSIG(waitStatus);
    return -1;
}

// Blocks until pid has exited and reaps it. Only for children nobody else waits for.
int reapBlocking(pid_t pid)
{
    int waitStatus = 0;
    for (;;) {
        const pid_t reaped = ::waitpid(pid, &waitStatus, 0);
        if (reaped == pid) {
            OwnChildren::instance().remove(pid);
            return statusFromWait(waitStatus);
        }
        if (reaped < 0 && errno != EINTR) {
            OwnChildren::instance().remove(pid);
            return -1;
        }
    }
}

// posix_spawn reports ENOENT both for a missing program and a missing working directory;
// name the path that is actually at fault.
QString describeLaunchFailure(int error, const ProcessSpec& plan)
{
    if (!plan.workingDirectory.isEmpty()) {
        const QByteArray dir = QFile::encodeName(plan.workingDirectory);
        struct stat info = {};
        if (::stat(dir.constData(), &info) != 0)
            return errnoText(errno) + QStringLiteral(": ") + plan.workingDirectory;
        if (!S_ISDIR(info.st_mode))
            return errnoText(ENOTDIR) + QStringLiteral(": ") + plan.workingDirectory;
        if (::access(dir.constData(), X_OK) != 0)
            return errnoText(errno) + QStringLiteral(": ") + plan.workingDirectory;
    }
    return errnoText(error) + QStringLiteral(": ") + plan.executable;
}

struct Launch
{
    pid_t pid = -1; // -1: nothing runs; see error
    QString error;
    UniqueFd output;
    UniqueFd errorOutput;
};

Launch launch(const ProcessSpec& plan)
{
    Launch result;
    if (plan.executable.isEmpty()) {
        result.error = QStringLiteral("No program to run");
        return result;
    }

    UniqueFd outWrite;
    UniqueFd errWrite;
    int pipeError = 0;
    if ((plan.captureOutput && !makePipe(result.output, outWrite, pipeError)) ||
        (plan.captureError && !makePipe(result.errorOutput, errWrite, pipeError))) {
        result.error = errnoText(pipeError) + QStringLiteral(": ") + plan.executable;
        return result;
    }

    const QByteArray executable = QFile::encodeName(plan.executable);
    const QByteArray directory = QFile::encodeName(plan.workingDirectory);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (plan.captureOutput)
        posix_spawn_file_actions_adddup2(&actions, outWrite.get(), STDOUT_FILENO);
    if (plan.captureError)
        posix_spawn_file_actions_adddup2(&actions, errWrite.get(), STDERR_FILENO);
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 34))
    // Whatever else we hold open (sockets, files opened without close-on-exec by a
    // library) stays ours.
    posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
#endif
    if (!plan.workingDirectory.isEmpty())
        posix_spawn_file_actions_addchdir_np(&actions, directory.constData());

    // The child starts with no blocked signals and default dispositions, whatever the
    // spawning thread had: a server must never inherit an ignored or blocked SIGTERM.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
    sigset_t noSignals;
    sigemptyset(&noSignals);
    posix_spawnattr_setsigmask(&attributes, &noSignals);
    sigset_t allSignals;
    sigfillset(&allSignals);
    posix_spawnattr_setsigdefault(&attributes, &allSignals);
    if (plan.newProcessGroup) {
        flags |= POSIX_SPAWN_SETPGROUP;
        posix_spawnattr_setpgroup(&attributes, 0);
    }
    posix_spawnattr_setflags(&attributes, flags);

    std::vector<QByteArray> argumentBytes;
    argumentBytes.reserve(plan.arguments.size() + 1);
    argumentBytes.push_back(executable);
    for (const QString& argument : plan.arguments)
        argumentBytes.push_back(argument.toLocal8Bit());
    std::vector<char*> argv;
    argv.reserve(argumentBytes.size() + 1);
    for (QByteArray& bytes : argumentBytes)
        argv.push_back(bytes.data());
    argv.push_back(nullptr);

    std::vector<std::string> environmentEntries;
    std::vector<char*> envp;
    char** childEnvironment = environ;
    if (plan.pathPrefix || !plan.extraEnvironment.isEmpty()) {
        std::optional<QByteArray> prefix;
        if (plan.pathPrefix)
            prefix = plan.pathPrefix->toLocal8Bit();
        environmentEntries = ::childEnvironment(prefix, plan.extraEnvironment);
        envp.reserve(environmentEntries.size() + 1);
        for (std::string& entry : environmentEntries)
            envp.push_back(entry.data());
        envp.push_back(nullptr);
        childEnvironment = envp.data();
    }

    pid_t pid = -1;
    int spawnError = 0;
    {
        std::shared_lock recording(OwnChildren::instance().launching());
        // glibc reaps the child itself when the exec or a file action fails, so a failed
        // launch leaves nothing behind.
        spawnError =
            ::posix_spawn(&pid, executable.constData(), &actions, &attributes, argv.data(), childEnvironment);
        if (spawnError == 0)
            OwnChildren::instance().add(pid);
    }
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);

    if (spawnError != 0) {
        result.output.reset();
        result.errorOutput.reset();
        result.error = describeLaunchFailure(spawnError, plan);
        return result;
    }
    result.pid = pid;
    return result;
}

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
    std::vector<char> buffer(64 * 1024);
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
                          .arg(plan.outputLimit / (1024 * 1024) > 0 ? plan.outputLimit / (1024 * 1024) : 1);
    case RunEnd::abandoned:
        return name + QStringLiteral(" was stopped because Tarnwick+ is quitting");
    }
    return {};
}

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
                    OwnChildren::instance().remove(m_pid);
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
            OwnChildren::instance().remove(m_pid);
        } else if (reaped < 0) {
            // ECHILD: someone else reaped it; its status is lost.
            m_reaped = true;
            OwnChildren::instance().remove(m_pid);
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
        return std::make_shared<SpawnedChild>(launched.pid, plan.newProcessGroup);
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

QStringList environmentWithPathPrefix(const QString& prefix)
{
    QStringList environment;
    for (const std::string& entry : childEnvironment(prefix.toLocal8Bit(), {}))
        environment.append(QString::fromLocal8Bit(entry.data(), static_cast<qsizetype>(entry.size())));
    return environment;
}

std::optional<QString> findExecutable(const QString& name, const QString& pathPrefix)
{
    const auto isExecutableFile = [](const QByteArray& path) {
        struct stat info = {};
        return ::stat(path.constData(), &info) == 0 && S_ISREG(info.st_mode) &&
               ::access(path.constData(), X_OK) == 0;
    };
    if (name.isEmpty())
        return std::nullopt;
    if (name.contains(u'/')) {
        if (isExecutableFile(QFile::encodeName(name)))
            return name;
        return std::nullopt;
    }
    const QString path = pathPrefix + QString::fromLocal8Bit(qgetenv("PATH"));
    for (const QString& folder : path.split(u':')) {
        // An empty entry would mean the folder we happen to run in: never look there.
        if (folder.isEmpty())
            continue;
        const QString candidate = folder + u'/' + name;
        if (isExecutableFile(QFile::encodeName(candidate)))
            return candidate;
    }
    return std::nullopt;
}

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
    return OwnChildren::instance().reapOthers(ended);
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

QString deadlineMessage(const QString& name, std::chrono::milliseconds deadline)
{
    return name + QStringLiteral(" did not answer within ") +
           QString::number(double(deadline.count()) / 1000.0, 'g', 4) + QStringLiteral(" s");
}
