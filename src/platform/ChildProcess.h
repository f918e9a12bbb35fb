// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

// What to run. One fresh child per run, no shell: arguments reach the child verbatim.
struct ProcessSpec
{
    QString executable;                // absolute path of the file to run
    QStringList arguments;             // after the program name, verbatim
    std::optional<QString> pathPrefix; // when set, PATH = prefix + our PATH (prefix alone when we have none)
    QString workingDirectory;          // empty: inherited
    bool captureOutput = false;        // false: standard output is inherited
    bool captureError = false;         // false: standard error is inherited
    bool newProcessGroup = false;      // the child leads a new process group (for servers we must stop whole)
};

// The outcome of a run that was waited for.
struct ProcessResult
{
    bool launched = false;  // false: nothing ran; see error
    QString error;          // readable description of a launch failure
    int exitStatus = -1;    // exit code, or 128 + signal number when killed by a signal
    QByteArray output;      // captured standard output (when asked for)
    QByteArray errorOutput; // captured standard error (when asked for)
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

    // Launches, drains captured streams while the child runs, waits, and reports.
    virtual ProcessResult run(const ProcessSpec& plan) = 0;

    // Launches and returns at once; nullptr with *error set when the launch fails.
    // A started child's streams are always inherited: asking to capture them is a launch
    // error, since nobody would drain the pipes.
    virtual std::shared_ptr<RunningChild> start(const ProcessSpec& plan, QString* error) = 0;

    // The real facility (posix_spawn), shared by the whole program.
    static ProcessRunner& system();
};

// Our environment with PATH replaced by prefix + our PATH, read afresh on every call.
QStringList environmentWithPathPrefix(const QString& prefix);
