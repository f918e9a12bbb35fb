// SPDX-License-Identifier: MIT
#include "monitor/Termination.h"

#include "platform/ChildProcess.h"
#include "platform/ProcessTable.h"

#include <QSet>

#include <csignal>
#include <optional>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

const QString killTool = QStringLiteral("/bin/kill");
const QString psTool = QStringLiteral("/bin/ps");

ProcessSpec toolSpec(const QString& executable, const QString& option, qint64 pid,
                     std::chrono::milliseconds deadline)
{
    ProcessSpec plan;
    plan.executable = executable;
    plan.arguments = {option, QString::number(pid)};
    plan.deadline = deadline;
    // What the tools print is no news of ours: a kill that lost a race with the process's own
    // end says "No such process" on its standard error. The result says what happened.
    plan.captureOutput = true;
    plan.captureError = true;
    return plan;
}

// A run that did not complete, in plain words: a missing tool is named with its package.
QString failureOf(const ProcessRunner& runner, const ProcessResult& run, const ProcessSpec& plan)
{
    if (!run.launched && !runner.findExecutable(plan.executable, {}))
        return missingToolMessage(plan.executable.section(u'/', -1), QStringLiteral("procps"));
    return run.error;
}

// What one signal came to: sent, not sent to a process that no longer listens, refused, or
// the tool that should have sent it failed (error).
struct Signalled
{
    ListenerSignal::Outcome outcome = ListenerSignal::sent;
    QString reason;
    std::optional<QString> error;
};

// Signals the listener only while it still holds a socket on the port: through a pinned
// process where the system has pidfds, else with the start-time check just before kill runs.
Signalled signalListener(ProcessRunner& runner, const ProcessTable& table, qint64 pid, quint64 startTime,
                         qint64 port, int signal, std::chrono::milliseconds deadline)
{
    const ListenerSignal pinned = table.signalListener(pid, startTime, port, signal);
    if (pinned.outcome != ListenerSignal::unpinned)
        return {pinned.outcome, pinned.reason, std::nullopt};

    if (!table.isLive(pid, startTime) || table.holdsListeningSocket(pid, port) == SocketHolding::holdsNot)
        return {ListenerSignal::notListening, {}, std::nullopt};
    const ProcessSpec plan = toolSpec(
        killTool, signal == SIGKILL ? QStringLiteral("-KILL") : QStringLiteral("-TERM"), pid, deadline);
    const ProcessResult run = runner.run(plan);
    if (!run.completed())
        return {ListenerSignal::sent, {}, failureOf(runner, run, plan)};
    if (run.exitStatus != 0) {
        if (!table.isLive(pid, startTime))
            return {ListenerSignal::notListening, {}, std::nullopt};
        // Waiting would not help a process we may not signal.
        if (const std::optional<QString> refusal = table.signalRefusal(pid))
            return {ListenerSignal::refused, *refusal, std::nullopt};
    }
    return {ListenerSignal::sent, {}, std::nullopt};
}

// The sockets listening on the port now, by inode.
QSet<quint64> socketsOn(const ProcessTable& table, qint64 port)
{
    QSet<quint64> inodes;
    if (const std::optional<QList<ListeningSocket>> sockets = table.listeningSockets()) {
        for (const ListeningSocket& socket : *sockets) {
            if (socket.port == port)
                inodes.insert(socket.inode);
        }
    }
    return inodes;
}

// A success, and whether the port listens again: a socket on it that was not there before the
// kill belongs to a new listener (a parent that starts its server again). Watched until the
// grace period after the TERM is over.
StepResult ended(const ProcessTable& table, qint64 port, const QSet<quint64>& before, qint64 parent,
                 Clock::time_point until)
{
    StepResult result = StepResult::success();
    for (;;) {
        const std::optional<QList<ListeningSocket>> sockets = table.listeningSockets();
        if (!sockets)
            return result;
        for (const ListeningSocket& socket : *sockets) {
            if (socket.port != port || before.contains(socket.inode))
                continue;
            result.note = QStringLiteral("port %1 is listening again").arg(port);
            if (const std::optional<qint64> holder = table.socketHolder(socket.inode, parent))
                result.note += QStringLiteral(" (PID %1)").arg(*holder);
            result.listeningAgain = true;
            return result;
        }
        if (Clock::now() >= until)
            return result;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

StepResult noLongerListening()
{
    StepResult result = StepResult::success();
    result.note = QStringLiteral("no longer listening");
    return result;
}

} // namespace

QString missingToolMessage(const QString& tool, const QString& package)
{
    return tool + QStringLiteral(" is not installed (Debian package: ") + package + u')';
}

StepResult killPid(ProcessRunner& runner, const ProcessTable& table, qint64 pid, quint64 startTime,
                   qint64 port, const KillTiming& timing, const std::function<void()>& onEnded)
{
    if (pid <= 0)
        return StepResult::failure(QStringLiteral("Refusing to signal process id %1").arg(pid));

    const QSet<quint64> before = socketsOn(table, port);
    const qint64 parent = table.status(pid).value_or(ProcessStatus{}).parent;
    const Clock::time_point watchUntil = Clock::now() + timing.grace;

    // Set by a step that ends the sequence with its own answer.
    std::optional<StepResult> answer;
    const auto sendSignal = [&](int number) {
        if (number == SIGKILL) {
            const ProcessSpec check = toolSpec(psTool, QStringLiteral("-p"), pid, timing.toolDeadline);
            const ProcessResult psRun = runner.run(check);
            if (!psRun.completed()) {
                answer = StepResult::failure(failureOf(runner, psRun, check));
                return SignalStep::stop;
            }
            if (psRun.exitStatus != 0 || !table.isLive(pid, startTime))
                return SignalStep::notSent;
        }
        const Signalled sent =
            signalListener(runner, table, pid, startTime, port, number, timing.toolDeadline);
        if (sent.error)
            answer = StepResult::failure(*sent.error);
        else if (sent.outcome == ListenerSignal::refused)
            answer = StepResult::stillRunning(sent.reason);
        else if (sent.outcome == ListenerSignal::notListening) {
            // After the TERM, a process that let go of the port may still be finishing: that
            // is enough.
            if (number == SIGTERM || table.isLive(pid, startTime))
                answer = noLongerListening();
            else
                return SignalStep::notSent;
        }
        return answer ? SignalStep::stop : SignalStep::sent;
    };
    const auto waitUntilEnded = [&](std::chrono::milliseconds limit) {
        return table.waitUntilEnded(pid, startTime, limit);
    };

    const Ending ending = endGracefully(sendSignal, waitUntilEnded, timing);
    if (ending == Ending::stopped)
        return *answer;
    // A process that is still there was not ended, whatever the tools said.
    if (ending != Ending::endedAfterTerm && table.isLive(pid, startTime)) {
        return StepResult::stillRunning(table.signalRefusal(pid).value_or(
            ending == Ending::killed ? QStringLiteral("still running after SIGKILL")
                                     : QStringLiteral("still running after SIGTERM")));
    }
    if (onEnded)
        onEnded();
    return ended(table, port, before, parent, watchUntil);
}

Ending endGracefully(const std::function<SignalStep(int signal)>& signal,
                     const std::function<bool(std::chrono::milliseconds)>& waitUntilEnded,
                     const KillTiming& timing)
{
    if (signal(SIGTERM) == SignalStep::stop)
        return Ending::stopped;
    if (waitUntilEnded(timing.grace))
        return Ending::endedAfterTerm;
    switch (signal(SIGKILL)) {
    case SignalStep::stop:
        return Ending::stopped;
    case SignalStep::notSent:
        return Ending::notKilled;
    case SignalStep::sent:
        break;
    }
    waitUntilEnded(timing.afterKill);
    return Ending::killed;
}
