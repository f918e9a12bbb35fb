// SPDX-License-Identifier: MIT
#include "monitor/Termination.h"

#include "platform/ChildProcess.h"
#include "platform/ProcessTable.h"

namespace {

const QString killTool = QStringLiteral("/bin/kill");
const QString psTool = QStringLiteral("/bin/ps");

ProcessSpec toolSpec(const QString& executable, const QString& option, qint64 pid,
                     std::chrono::milliseconds deadline)
{
    ProcessSpec plan;
    plan.executable = executable;
    plan.arguments = {option, QString::number(pid)};
    plan.deadline = deadline;
    return plan;
}

// A run that did not complete, in plain words: a missing tool is named with its package.
QString failureOf(const ProcessRunner& runner, const ProcessResult& run, const ProcessSpec& plan)
{
    if (!run.launched && !runner.findExecutable(plan.executable, {}))
        return missingToolMessage(plan.executable.section(u'/', -1), QStringLiteral("procps"));
    return run.error;
}

} // namespace

QString missingToolMessage(const QString& tool, const QString& package)
{
    return tool + QStringLiteral(" is not installed (Debian package: ") + package + u')';
}

StepResult killPid(ProcessRunner& runner, const ProcessTable& table, qint64 pid, quint64 startTime,
                   const KillTiming& timing)
{
    if (pid <= 0)
        return StepResult::failure(QStringLiteral("Refusing to signal process id %1").arg(pid));
    // The pid may have been reused since the scan: then the listed process is gone already.
    if (!table.isLive(pid, startTime))
        return StepResult::success();

    const ProcessSpec term = toolSpec(killTool, QStringLiteral("-TERM"), pid, timing.toolDeadline);
    const ProcessResult termRun = runner.run(term);
    if (!termRun.completed())
        return StepResult::failure(failureOf(runner, termRun, term));
    if (termRun.exitStatus != 0 && table.isLive(pid, startTime)) {
        // Waiting would not help a process we may not signal.
        if (const std::optional<QString> refusal = table.signalRefusal(pid))
            return StepResult::stillRunning(*refusal);
    }

    if (table.waitUntilEnded(pid, startTime, timing.grace))
        return StepResult::success();

    ProcessSpec check = toolSpec(psTool, QStringLiteral("-p"), pid, timing.toolDeadline);
    check.captureOutput = true; // only its status matters
    const ProcessResult psRun = runner.run(check);
    if (!psRun.completed())
        return StepResult::failure(failureOf(runner, psRun, check));

    bool forcedKill = false;
    if (psRun.exitStatus == 0 && table.isLive(pid, startTime)) {
        const ProcessSpec forced = toolSpec(killTool, QStringLiteral("-KILL"), pid, timing.toolDeadline);
        const ProcessResult killRun = runner.run(forced);
        if (!killRun.completed())
            return StepResult::failure(failureOf(runner, killRun, forced));
        forcedKill = true;
        table.waitUntilEnded(pid, startTime, timing.afterKill);
    }
    // A process that is still there was not ended, whatever the tools said.
    if (table.isLive(pid, startTime)) {
        return StepResult::stillRunning(
            table.signalRefusal(pid).value_or(forcedKill ? QStringLiteral("still running after SIGKILL")
                                                         : QStringLiteral("still running after SIGTERM")));
    }
    return StepResult::success();
}
