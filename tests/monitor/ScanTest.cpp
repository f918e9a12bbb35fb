// SPDX-License-Identifier: MIT
// The command lines, environments and result handling of the lsof and docker runs, checked
// through a recording runner that answers with canned output.
#include "MonitorTestSupport.h"
#include "support/RecordingRunner.h"

#include "monitor/DockerScanner.h"
#include "monitor/LsofScanner.h"

#include <gmock/gmock.h>

using monitortest::fixture;
using monitortest::summaries;
using testing::ElementsAre;
using testing::IsEmpty;

namespace {

// Checks how the lsof and docker scans build their command lines and process specs, and how they
// turn each runner answer into records or an error, using a RecordingRunner whose responder
// returns canned output. lsofRun builds the expected lsof command line with an optional port
// argument after -i, lsofLine makes one listing line, and oneListenerPerPort answers each per-port
// run with one listener whose pid comes from the port. The tests compare the recorded runs with
// these: their order, the choice between per-port runs and one full run, what a run that cannot
// start does, and the docker ps and docker stop calls.
QStringList lsofRun(const QString& portArgument = {})
{
    QStringList line{QStringLiteral("/usr/bin/env"), QStringLiteral("lsof"), QStringLiteral("-i")};
    if (!portArgument.isEmpty())
        line << portArgument;
    return line << QStringLiteral("-P") << QStringLiteral("-n") << QStringLiteral("-sTCP:LISTEN");
}

// Example: lsofLine("srv", 180, "80") gives "srv 180 u 3u IPv4 0x1 0t0 TCP *:80 (LISTEN)" plus a
// newline.
QByteArray lsofLine(const char* name, int pid, const QString& port)
{
    return QByteArray(name) + ' ' + QByteArray::number(pid) + " u 3u IPv4 0x1 0t0 TCP *:" + port.toUtf8() +
           " (LISTEN)\n";
}

// Answers each per-port run with one listener on that port, whatever lsof would exit with.
ProcessResult oneListenerPerPort(const ProcessSpec& plan)
{
    // The arguments after /usr/bin/env are lsof, -i and then the port argument, so index 2 holds
    // text such as ":3000" and mid(1) drops the colon. On a full run index 2 holds -P, the port
    // text becomes "P", and the line names no numeric port, which is why RangeChoices expects no
    // records from a full run.
    const QString port = plan.arguments.value(2).mid(1);
    // The pid is 100 plus the port modulo 100: port 3000 gives 100, port 80 gives 180, port 81
    // gives 181. Exit status 1 shows that lsof's status does not count.
    return RecordingRunner::exited(1, "COMMAND PID USER FD TYPE DEVICE SIZE/OFF NODE NAME\n" +
                                          lsofLine("srv", 100 + port.toInt() % 100, port));
}

} // namespace

TEST(LsofScan, OneRunPerPortInRangeOrder)
{
    RecordingRunner runner;
    runner.setResponder(oneListenerPerPort);
    // Ranges are scanned in the order given, not sorted: 3000 runs before 80 and 81.
    const ScanResult result = scanListeningPorts(runner, {{3000, 3000}, {80, 81}});

    EXPECT_THAT(runner.commandLines(),
                ElementsAre(lsofRun(QStringLiteral(":3000")), lsofRun(QStringLiteral(":80")),
                            lsofRun(QStringLiteral(":81"))));
    for (const ProcessSpec& plan : runner.runs()) {
        // lsof's search path starts with /usr/sbin; the docker runs below use a different order.
        EXPECT_EQ(plan.pathPrefix,
                  QStringLiteral("/usr/sbin:/usr/bin:/bin:/usr/local/bin:/opt/homebrew/bin:"));
        EXPECT_TRUE(plan.captureOutput);
        EXPECT_TRUE(plan.captureError); // lsof's warnings never reach the parser
        EXPECT_TRUE(plan.workingDirectory.isEmpty());
    }
    // lsof's exit status is ignored; the records keep the run order.
    EXPECT_FALSE(result.error);
    EXPECT_THAT(summaries(result.processes),
                ElementsAre(testing::StartsWith("srv 100 3000"), testing::StartsWith("srv 180 80"),
                            testing::StartsWith("srv 181 81")));
}

TEST(LsofScan, RangeChoices)
{
    struct Case
    {
        const char* what;
        QList<PortRange> ranges;
        qsizetype runs;
        QStringList firstRun;
        qsizetype records;
    };
    // Up to 100 ports in all, each port gets its own run; 100 plus 101 ports switch to one full
    // run, which oneListenerPerPort cannot fill with a numeric port, hence 0 records. Ranges are
    // not merged: 80..85 twice gives 12 runs and 12 records.
    const Case cases[] = {
        {"no ranges: nothing runs", {}, 0, {}, 0},
        {"exactly 100 ports: one run each", {{4000, 4099}}, 100, lsofRun(QStringLiteral(":4000")), 100},
        {"100 then 101 ports: one full run", {{4000, 4099}, {5000, 5100}}, 1, lsofRun(), 0},
        {"a repeated range is scanned twice", {{80, 85}, {80, 85}}, 12, lsofRun(QStringLiteral(":80")), 12},
    };
    for (const Case& c : cases) {
        RecordingRunner runner;
        runner.setResponder(oneListenerPerPort);
        const ScanResult result = scanListeningPorts(runner, c.ranges);
        const QList<QStringList> lines = runner.commandLines();
        EXPECT_EQ(lines.size(), c.runs) << c.what;
        // The first command line is compared only when some run took place; the empty case has
        // none.
        if (!lines.isEmpty()) {
            EXPECT_EQ(lines.first(), c.firstRun) << c.what;
        }
        EXPECT_EQ(result.processes.size(), c.records) << c.what;
        EXPECT_FALSE(result.error) << c.what;
    }
}

TEST(LsofScan, LaunchFailures)
{
    RecordingRunner runner;
    // Only the run for :81 gets an answer; every other run fails to launch, including the full run
    // below, whose arguments hold no :81.
    runner.setResponder([](const ProcessSpec& plan) {
        if (plan.arguments.contains(QStringLiteral(":81")))
            return oneListenerPerPort(plan);
        return RecordingRunner::launchFailure(QStringLiteral("no such file"));
    });
    // A port that cannot be scanned is skipped quietly...
    const ScanResult perPort = scanListeningPorts(runner, {{80, 82}});
    EXPECT_FALSE(perPort.error);
    EXPECT_THAT(summaries(perPort.processes), ElementsAre(testing::StartsWith("srv 181 81")));
    // ...while a full run that cannot start is the scan's failure.
    const ScanResult full = scanListeningPorts(runner, {{1, 65535}});
    EXPECT_EQ(full.error, QStringLiteral("no such file"));
    EXPECT_THAT(full.processes, IsEmpty());
}

TEST(LsofScan, OutputThatIsNotUtf8GivesNothing)
{
    RecordingRunner runner;
    // The \xff byte makes the whole output invalid UTF-8, so even the valid fields before it yield
    // no record, and still no error.
    runner.setResponder(
        [](const ProcessSpec&) { return RecordingRunner::exited(0, lsofLine("b\xff", 1, "3000")); });
    const ScanResult result = scanAllListeningPorts(runner);
    EXPECT_FALSE(result.error);
    EXPECT_THAT(result.processes, IsEmpty());
}

TEST(DockerScan, PsCommandLineAndEnvironment)
{
    RecordingRunner runner;
    runner.setResponder(
        [](const ProcessSpec&) { return RecordingRunner::exited(0, fixture("docker-ps-table.txt")); });
    const QList<ProcessInfo> found = scanDockerContainers(runner);

    ASSERT_EQ(runner.runs().size(), 1);
    const ProcessSpec plan = runner.runs().first();
    EXPECT_EQ(RecordingRunner::commandLine(plan), QStringList({"/usr/bin/env", "docker", "ps", "--format",
                                                               R"(table {{.ID}}\t{{.Names}}\t{{.Ports}})"}));
    EXPECT_EQ(plan.arguments.last().size(), 37); // backslash and t, never a tab character
    // Docker's search path puts /usr/local/bin and /opt/homebrew/bin first, unlike the lsof path.
    EXPECT_EQ(plan.pathPrefix, QStringLiteral("/usr/local/bin:/opt/homebrew/bin:/usr/bin:/bin:"));
    EXPECT_TRUE(plan.captureOutput);
    EXPECT_TRUE(plan.captureError);
    EXPECT_EQ(found.size(), 3);
}

TEST(DockerScan, NothingWithoutDocker)
{
    // Three ways for docker to be unusable: a launch failure, a failing exit, and output that is
    // not valid UTF-8; each must give an empty list, since this scan reports no error.
    const std::vector<ProcessResult> answers{
        RecordingRunner::launchFailure(QStringLiteral("cannot start")),
        // The client without an engine: an error on standard error and a failing status.
        RecordingRunner::exited(1),
        RecordingRunner::exited(0, "h\nabc\tweb\t0.0.0.0:3000->3000/tcp\xff\n"),
    };
    for (const ProcessResult& answer : answers) {
        RecordingRunner runner;
        runner.setResponder([answer](const ProcessSpec&) { return answer; });
        EXPECT_THAT(scanDockerContainers(runner), IsEmpty());
    }
}

TEST(DockerStop, StopsByNameAndReportsFailure)
{
    ProcessInfo web = monitortest::container(QStringLiteral("web"), 3000, QStringLiteral("abc123"));
    const struct
    {
        ProcessResult answer;
        StepResult expected;
    } cases[] = {
        {RecordingRunner::exited(0), StepResult::success()},
        {RecordingRunner::exited(1),
         StepResult::failure(QStringLiteral("Failed to stop Docker container: web"))},
        {RecordingRunner::launchFailure(QStringLiteral("env missing")),
         StepResult::failure(QStringLiteral("env missing"))},
    };
    for (const auto& c : cases) {
        RecordingRunner runner;
        // The responder captures c by reference; it only lives as long as this loop iteration's
        // runner.
        runner.setResponder([&](const ProcessSpec&) { return c.answer; });
        const StepResult result = stopDockerContainer(runner, web);
        EXPECT_EQ(result.ok, c.expected.ok);
        EXPECT_EQ(result.error, c.expected.error);
        ASSERT_EQ(runner.runs().size(), 1);
        const ProcessSpec plan = runner.runs().first();
        EXPECT_EQ(RecordingRunner::commandLine(plan), QStringList({"/usr/bin/env", "docker", "stop", "web"}));
        EXPECT_EQ(plan.pathPrefix, QStringLiteral("/usr/local/bin:/opt/homebrew/bin:/usr/bin:/bin:"));
        // docker stop runs with neither stream captured; only its exit status and any launch error
        // decide the result.
        EXPECT_FALSE(plan.captureOutput);
        EXPECT_FALSE(plan.captureError);
    }
}
