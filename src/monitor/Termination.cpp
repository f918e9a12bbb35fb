// SPDX-License-Identifier: MIT
#include "monitor/Termination.h"

#include "platform/ChildProcess.h"

#include <thread>

namespace {

// Builds one tool run with a single option and the pid, e.g. /bin/kill -TERM 812.
ProcessSpec toolSpec(const QString& executable, const QString& option, qint64 pid)
{
    ProcessSpec plan;
    plan.executable = executable;
    plan.arguments = {option, QString::number(pid)};
    return plan;
}

} // namespace

StepResult killPid(ProcessRunner& runner, qint64 pid, std::chrono::milliseconds grace)
{
    if (pid <= 0)
        return StepResult::failure(QStringLiteral("Refusing to signal process id %1").arg(pid));

    const QString kill = QStringLiteral("/bin/kill");
    const ProcessResult term = runner.run(toolSpec(kill, QStringLiteral("-TERM"), pid));
    // Only a launch failure stops here; kill's exit status is ignored, so an already ended process
    // still goes on to the ps check.
    if (!term.launched)
        return StepResult::failure(term.error);

    std::this_thread::sleep_for(grace);

    ProcessSpec check = toolSpec(QStringLiteral("/bin/ps"), QStringLiteral("-p"), pid);
    check.captureOutput = true; // only its status matters
    const ProcessResult ps = runner.run(check);
    if (!ps.launched)
        return StepResult::failure(ps.error);

    // ps -p exits 0 while it lists the pid, so only then is the process forced; the -KILL run's
    // own status is ignored.
    if (ps.exitStatus == 0) {
        const ProcessResult forced = runner.run(toolSpec(kill, QStringLiteral("-KILL"), pid));
        if (!forced.launched)
            return StepResult::failure(forced.error);
    }
    return StepResult::success();
}
