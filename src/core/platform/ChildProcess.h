// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <chrono>
#include <memory>
#include <optional>

// What a captured stream may hold before the run is stopped: a tool gone wrong must not
// fill our memory.
inline constexpr qsizetype kDefaultOutputLimit = 64 * 1024 * 1024;

// What to run. One fresh child per run, no shell: arguments reach the child verbatim.
struct ProcessSpec
{
    QString executable;                // absolute path of the file to run
    QStringList arguments;             // after the program name, verbatim
    std::optional<QString> pathPrefix; // when set, PATH = prefix + our PATH (prefix alone when we have none)
    QStringList extraEnvironment;      // "NAME=value" entries added, replacing ours of the same name
    QString workingDirectory;          // empty: inherited
    bool captureOutput = false;        // false: standard output is inherited
    bool captureError = false;         // false: standard error is inherited
    bool newProcessGroup = false;      // the child leads a new process group (for servers we must stop whole)

    // For run() only. At the deadline the child (its group, when it leads one) is killed and
    // reaped, and the run fails; zero waits for as long as the child runs.
    std::chrono::milliseconds deadline{0};
    // Bytes a captured stream may hold; past it the child is killed and the run fails.
    qsizetype outputLimit = kDefaultOutputLimit;
    // How failures name the run ("docker ps"); the executable's file name when empty.
    QString name;
};

// How a run that was launched came to its end.
enum class RunEnd {
    exited,         // by itself: its status and output are whole
    timedOut,       // killed at its deadline
    outputTooLarge, // killed for writing more than its output limit
    abandoned,      // killed because the program is quitting
};

// The outcome of a run that was waited for.
struct ProcessResult
{
    bool launched = false; // false: nothing ran; see error
    RunEnd end = RunEnd::exited;
    QString error;          // readable description of whatever kept the run from completing
    int exitStatus = -1;    // exit code, or 128 + signal number when killed by a signal
    QByteArray output;      // captured standard output (when asked for)
    QByteArray errorOutput; // captured standard error (when asked for)

    // The child ran and exited by itself: its status and output can be trusted.
    bool completed() const { return launched && end == RunEnd::exited; }
};

// A child that was started and is still owned by the caller (project servers).
// Every member may be called from any thread; one thread may block in waitForExit while
// others ask isRunning or send signals.
class RunningChild
{
public:
    virtual ~RunningChild() = default;
    virtual qint64 pid() const = 0;
    // Blocks until the child has exited and returns its status; later calls return it again.
    virtual int waitForExit() = 0;
    // Whether the child itself has not exited yet.
    virtual bool isRunning() const = 0;
    // Whether any live process of the child's group remains, also after the child itself
    // has exited (the child's own state when it has no group). Zombies do not count.
    virtual bool groupAlive() const = 0;
    // SIGTERM, and SIGKILL: to the whole group when the child leads one, else to the child.
    // Never signals a pid that has already been reaped; a group is signalled after its
    // leader was reaped only while live members remain.
    virtual void terminate() = 0;
    virtual void kill() = 0;
};

// The one way the program starts child processes; tests substitute a recording fake.
class ProcessRunner
{
public:
    virtual ~ProcessRunner() = default;

    // Launches, drains captured streams while the child runs, waits (never past the plan's
    // deadline), and reports.
    virtual ProcessResult run(const ProcessSpec& plan) = 0;

    // Launches and returns at once; nullptr with *error set when the launch fails.
    // A started child's streams are always inherited: asking to capture them is a launch
    // error, since nobody would drain the pipes.
    virtual std::shared_ptr<RunningChild> start(const ProcessSpec& plan, QString* error) = 0;

    // Where a program called `name` would be found on prefix + our PATH (see the free
    // function below); tests pretend tools exist or not.
    virtual std::optional<QString> findExecutable(const QString& name, const QString& pathPrefix) const;

    // Kills every child a run() is waiting for, so those runs end at once as abandoned, and
    // makes every later run() fail without launching. Children from start() are left alone.
    // For quitting: no worker is then left waiting on a child.
    virtual void abandonRuns() {}
};

// A real facility (posix_spawn). A program makes one in its main and hands it down; tests
// make their own (one that abandons runs spoils no other).
std::unique_ptr<ProcessRunner> newSystemProcessRunner();

// Our environment with PATH replaced by prefix + our PATH, read afresh on every call.
QStringList environmentWithPathPrefix(const QString& prefix);

// The first executable file called `name` in the folders of prefix + our PATH (the same
// search path a child would get), or none.
std::optional<QString> findExecutable(const QString& name, const QString& pathPrefix);

// Linux: makes this process the reaper of every orphan among its descendants
// (PR_SET_CHILD_SUBREAPER), so that what a project server detaches is re-parented to us
// rather than to init and stays within reach. Returns whether the setting took. Orphans
// adopted this way must be reaped: see reapAdoptedChildrenAsTheyEnd().
bool setChildSubreaper(bool enabled);
bool isChildSubreaper();

// Reaps every ended child of ours that no ProcessRunner started: the orphans adopted as
// subreaper. A child that run() or start() waits for is never touched, so its status is
// never lost. Returns the pids reaped.
QList<qint64> reapAdoptedChildren();

// While enabled, reaps the adopted orphans as each one ends rather than leaving them zombies
// until the next reapAdoptedChildren(): SIGCHLD wakes a thread of its own that calls it.
// Only for a program whose other children all come from a ProcessRunner (the tray program):
// any other ended child would be reaped too. Returns whether it is set up.
bool reapAdoptedChildrenAsTheyEnd(bool enabled);

// "docker ps did not answer within 10 s": how a run that hit its deadline is described.
QString deadlineMessage(const QString& name, std::chrono::milliseconds deadline);
