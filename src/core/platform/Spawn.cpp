// SPDX-License-Identifier: MIT
// One launch with posix_spawn, recorded in the registry of our own children.
#include "platform/Spawn.h"

#include <QFile>

#include <cerrno>
#include <csignal>
#include <system_error>

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>

extern char** environ;

namespace spawn {

QString errnoText(int error)
{
    return QString::fromStdString(std::generic_category().message(error));
}

namespace {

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

} // namespace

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

OwnChildren& ownChildren()
{
    // Never destroyed: the detached reaper thread may still use it while statics are torn down.
    static OwnChildren* const children = new OwnChildren;
    return *children;
}

int statusFromWait(int waitStatus)
{
    if (WIFEXITED(waitStatus))
        return WEXITSTATUS(waitStatus);
    if (WIFSIGNALED(waitStatus))
        return 128 + WTERMSIG(waitStatus);
    return -1;
}

int reapBlocking(pid_t pid)
{
    int waitStatus = 0;
    for (;;) {
        const pid_t reaped = ::waitpid(pid, &waitStatus, 0);
        if (reaped == pid) {
            ownChildren().remove(pid);
            return statusFromWait(waitStatus);
        }
        if (reaped < 0 && errno != EINTR) {
            ownChildren().remove(pid);
            return -1;
        }
    }
}

namespace {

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

// Captured streams onto the pipes' write ends, nothing else of ours inherited where the C
// library can say so, and the working folder.
void setUpFileActions(posix_spawn_file_actions_t& actions, const ProcessSpec& plan, const UniqueFd& outWrite,
                      const UniqueFd& errWrite, const QByteArray& directory)
{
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
}

// The child starts with no blocked signals and default dispositions, whatever the spawning
// thread had: a server must never inherit an ignored or blocked SIGTERM.
void setUpAttributes(posix_spawnattr_t& attributes, bool newProcessGroup)
{
    posix_spawnattr_init(&attributes);
    short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
    sigset_t noSignals;
    sigemptyset(&noSignals);
    posix_spawnattr_setsigmask(&attributes, &noSignals);
    sigset_t allSignals;
    sigfillset(&allSignals);
    posix_spawnattr_setsigdefault(&attributes, &allSignals);
    if (newProcessGroup) {
        flags |= POSIX_SPAWN_SETPGROUP;
        posix_spawnattr_setpgroup(&attributes, 0);
    }
    posix_spawnattr_setflags(&attributes, flags);
}

// The program's path, then the arguments verbatim.
std::vector<QByteArray> argumentBytes(const QByteArray& executable, const QStringList& arguments)
{
    std::vector<QByteArray> bytes;
    bytes.reserve(arguments.size() + 1);
    bytes.push_back(executable);
    for (const QString& argument : arguments)
        bytes.push_back(argument.toLocal8Bit());
    return bytes;
}

// Null-terminated pointers into storage, as posix_spawn takes them.
template <typename Text>
std::vector<char*> pointersInto(std::vector<Text>& storage)
{
    std::vector<char*> pointers;
    pointers.reserve(storage.size() + 1);
    for (Text& text : storage)
        pointers.push_back(text.data());
    pointers.push_back(nullptr);
    return pointers;
}

// Spawns and records the child as ours before the orphan reaper can see it; 0 or the error.
int spawnRecorded(pid_t& pid, const QByteArray& executable, const posix_spawn_file_actions_t& actions,
                  const posix_spawnattr_t& attributes, char* const* argv, char* const* envp)
{
    std::shared_lock recording(ownChildren().launching());
    // glibc reaps the child itself when the exec or a file action fails, so a failed launch
    // leaves nothing behind.
    const int error = ::posix_spawn(&pid, executable.constData(), &actions, &attributes, argv, envp);
    if (error == 0)
        ownChildren().add(pid);
    return error;
}

} // namespace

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
    setUpFileActions(actions, plan, outWrite, errWrite, directory);
    posix_spawnattr_t attributes;
    setUpAttributes(attributes, plan.newProcessGroup);
    std::vector<QByteArray> arguments = argumentBytes(executable, plan.arguments);
    const std::vector<char*> argv = pointersInto(arguments);
    // Our own environment, unless the plan changes it.
    std::vector<std::string> environment;
    std::vector<char*> envp;
    if (plan.pathPrefix || !plan.extraEnvironment.isEmpty()) {
        std::optional<QByteArray> prefix;
        if (plan.pathPrefix)
            prefix = plan.pathPrefix->toLocal8Bit();
        environment = childEnvironment(prefix, plan.extraEnvironment);
        envp = pointersInto(environment);
    }

    pid_t pid = -1;
    const int spawnError = spawnRecorded(pid, executable, actions, attributes, argv.data(),
                                         envp.empty() ? environ : envp.data());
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

} // namespace spawn
