// SPDX-License-Identifier: MIT
#include "support/RecordingRunner.h"

#include "monitor/Termination.h"

#include <gmock/gmock.h>

using namespace std::chrono_literals;
using testing::ElementsAre;
using testing::IsEmpty;

namespace {

// Drives killPid through a RecordingRunner with a 0 ms pause, checking which of kill -TERM, ps -p
// and kill -KILL run for pid 4242 and what error comes back; term, check and forceKill are the
// expected command lines, and tools builds the responder. The expected sequence stops at the first
// tool that cannot start, sends KILL only when ps exits 0, and refuses ids of 0 or below before
// running anything.
const QStringList term{"/bin/kill", "-TERM", "4242"};
const QStringList check{"/bin/ps", "-p", "4242"};
const QStringList forceKill{"/bin/kill", "-KILL", "4242"};

// Every run exits 0 except ps, which gives psStatus, or fails to start the named tool.
RecordingRunner::Responder tools(int psStatus, const QString& failing = {})
{
    return [=](const ProcessSpec& plan) {
        if (plan.executable == failing)
            return RecordingRunner::launchFailure(failing + QStringLiteral(": not found"));
        // ps exiting 0 means the pid still exists, the only case that leads to KILL; tools(1)
        // means it is gone.
        return RecordingRunner::exited(plan.executable == QStringLiteral("/bin/ps") ? psStatus : 0);
    };
}

} // namespace

TEST(KillPid, Sequences)
{
    const struct
    {
        const char* what;
        RecordingRunner::Responder responder;
        QList<QStringList> runs;
        QString error;
    } cases[] = {
        {"gone after TERM: no KILL", tools(1), {term, check}, {}},
        {"still there: KILL", tools(0), {term, check, forceKill}, {}},
        {"kill cannot start", tools(0, "/bin/kill"), {term}, "/bin/kill: not found"},
        {"ps cannot start: no KILL", tools(0, "/bin/ps"), {term, check}, "/bin/ps: not found"},
    };
    for (const auto& c : cases) {
        RecordingRunner runner;
        runner.setResponder(c.responder);
        const StepResult result = killPid(runner, 4242, 0ms);
        EXPECT_EQ(runner.commandLines(), c.runs) << c.what;
        EXPECT_EQ(result.ok, c.error.isEmpty()) << c.what;
        EXPECT_EQ(result.error, c.error) << c.what;
        for (const ProcessSpec& plan : runner.runs()) {
            // No path prefix is set for any run, since every tool is named by its absolute path.
            EXPECT_FALSE(plan.pathPrefix) << c.what;
            EXPECT_FALSE(plan.captureError) << c.what;
            // ps's listing is swallowed; kill's streams are the program's own.
            EXPECT_EQ(plan.captureOutput, plan.executable == QStringLiteral("/bin/ps")) << c.what;
        }
    }
}

TEST(KillPid, RefusesIdsThatNameGroups)
{
    // kill -TERM 0 would signal our own process group, and -1 every process we may signal.
    for (const qint64 pid : {qint64(0), qint64(-1), qint64(-4242)}) {
        RecordingRunner runner;
        const StepResult result = killPid(runner, pid, 0ms);
        EXPECT_FALSE(result.ok);
        EXPECT_EQ(result.error, QStringLiteral("Refusing to signal process id ") + QString::number(pid));
        EXPECT_THAT(runner.runs(), IsEmpty());
    }
}
