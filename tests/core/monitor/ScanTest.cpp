// SPDX-License-Identifier: MIT
// The command lines, environments and result handling of the lsof and docker runs, checked
// through a recording runner that answers with canned output.
#include "MonitorTestSupport.h"
#include "support/FakeProcessTable.h"
#include "support/RecordingRunner.h"

#include "monitor/DockerScanner.h"
#include "monitor/LsofScanner.h"

#include <gmock/gmock.h>

#include <unistd.h>

using monitortest::fixture;
using monitortest::summaries;
using testing::ElementsAre;
using testing::IsEmpty;

namespace {

using namespace std::chrono_literals;

// Tests for the lsof and docker scanners. Each test builds a fresh RecordingRunner and answers its
// runs through setResponder or answerEveryRunOrLack. It then calls one scanner and checks the
// ProcessSpec the runner recorded (command line, path prefix, capture flags, deadline) along with
// the parsed result. The helpers in the anonymous namespace build the expected lsof command lines
// and the canned listings that the responders hand back.
const QString lsofPath = QStringLiteral("/fake/bin/lsof");
const QString dockerPath = QStringLiteral("/fake/bin/docker");

// Each selection gets its own "-i" flag, so {":3000", ":80-81"} gives "lsof -i :3000 -i :80-81 -P
// -n -sTCP:LISTEN". With no selections a single bare "-i" is emitted, which lsof reads as every
// internet socket.
QStringList lsofRun(const QStringList& selections = {})
{
    QStringList line{lsofPath};
    for (const QString& selection : selections)
        line << QStringLiteral("-i") << selection;
    if (selections.isEmpty())
        line << QStringLiteral("-i");
    return line << QStringLiteral("-P") << QStringLiteral("-n") << QStringLiteral("-sTCP:LISTEN");
}

// Builds one row in lsof's column layout, with the PID in the second column and the port after
// "*:". For example, lsofLine("srv", 5, "3000") gives "srv 5 u 3u IPv4 0x1 0t0 TCP *:3000
// (LISTEN)".
QByteArray lsofLine(const char* name, int pid, const QString& port)
{
    return QByteArray(name) + ' ' + QByteArray::number(pid) + " u 3u IPv4 0x1 0t0 TCP *:" + port.toUtf8() +
           " (LISTEN)\n";
}

// lsof's own order is by process, not by port: the listing names its ports out of order.
RecordingRunner::Responder listingOf(const QList<std::pair<int, int>>& pidsAndPorts)
{
    // A header row comes first, as in lsof's real output. The lambda captures the listing by
    // value, so every run returns the same bytes.
    QByteArray listing = "COMMAND PID USER FD TYPE DEVICE SIZE/OFF NODE NAME\n";
    for (const auto& [pid, port] : pidsAndPorts)
        listing += lsofLine("srv", pid, QString::number(port));
    // lsof exits 1 when it finds nothing; its status is never read.
    return [listing](const ProcessSpec&) { return RecordingRunner::exited(1, listing); };
}

// Flattens records to "pid:port" strings so that ElementsAre checks both order and content and
// prints readable mismatches.
std::vector<std::string> pidsAndPorts(const QList<ProcessInfo>& records)
{
    std::vector<std::string> pairs;
    for (const ProcessInfo& record : records)
        pairs.push_back(std::to_string(record.pid) + ":" + std::to_string(record.port));
    return pairs;
}

} // namespace

TEST(LsofScan, OneRunForAllRangesListedPortByPort)
{
    RecordingRunner runner;
    // The {6, 80} pair appears twice, and both copies survive in the result, so duplicate rows are
    // not merged.
    runner.setResponder(listingOf({{7, 81}, {5, 3000}, {6, 80}, {6, 80}}));
    // A single-port range {3000, 3000} becomes ":3000" and {80, 81} becomes ":80-81"; both go into
    // one lsof run.
    const ScanResult result = scanListeningPorts(runner, {{3000, 3000}, {80, 81}}, 20s);

    ASSERT_THAT(runner.commandLines(), ElementsAre(lsofRun({":3000", ":80-81"})));
    const ProcessSpec plan = runner.runs().first();
    EXPECT_EQ(plan.pathPrefix, QStringLiteral("/usr/sbin:/usr/bin:/bin:/usr/local/bin:/opt/homebrew/bin:"));
    EXPECT_TRUE(plan.captureOutput);
    EXPECT_TRUE(plan.captureError); // lsof's warnings never reach the parser
    EXPECT_TRUE(plan.workingDirectory.isEmpty());
    EXPECT_EQ(plan.deadline, 20s);
    EXPECT_EQ(plan.name, QStringLiteral("lsof"));
    // Ranges in order, ports ascending, lsof's order within a port.
    EXPECT_FALSE(result.error);
    // The 3000 range is listed first, giving 5:3000. The 80-81 range then yields its ports in
    // ascending order, giving 6:80 twice before 7:81, even though lsof wrote 7:81 first.
    EXPECT_THAT(pidsAndPorts(result.processes), ElementsAre("5:3000", "6:80", "6:80", "7:81"));
}

TEST(LsofScan, RangeChoices)
{
    const QList<std::pair<int, int>> listing{{3, 5100}, {2, 4001}, {1, 4000}, {4, 82}, {5, 80}};
    // Holds 101 single-port ranges, 4000 through 4100, which is more selections than one lsof run
    // is given.
    QList<PortRange> manySingles;
    for (int port = 4000; port <= 4100; ++port)
        manySingles.append({port, port});
    struct Case
    {
        const char* what;
        QList<PortRange> ranges;
        QList<QStringList> runs;
        std::vector<std::string> records;
    };
    // In the 100-port case, rows outside the range (5100, 82, 80) are dropped and the rest are
    // sorted. Adding a 101-port range instead returns the listing unsorted and unfiltered,
    // including 82 and 80. A repeated range is walked once per copy. With too many ranges, a bare
    // "-i" run is made but the rows are still walked port by port. An inverted range starts no run
    // at all.
    const Case cases[] = {
        {"no ranges: nothing runs", {}, {}, {}},
        {"exactly 100 ports: port by port", {{4000, 4099}}, {lsofRun({":4000-4099"})}, {"1:4000", "2:4001"}},
        {"100 then 101 ports: lsof's order",
         {{4000, 4099}, {5000, 5100}},
         {lsofRun({":4000-4099", ":5000-5100"})},
         {"3:5100", "2:4001", "1:4000", "4:82", "5:80"}},
        {"a repeated range lists its listeners twice",
         {{80, 85}, {80, 85}},
         {lsofRun({":80-85", ":80-85"})},
         {"5:80", "4:82", "5:80", "4:82"}},
        {"more ranges than lsof takes: one full run, still port by port",
         manySingles,
         {lsofRun()},
         {"1:4000", "2:4001"}},
        {"an inverted range names no port", {{90, 80}}, {}, {}},
    };
    // Each case gets a fresh runner so that commandLines() holds only that case's runs.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RecordingRunner runner;
        runner.setResponder(listingOf(listing));
        const ScanResult result = scanListeningPorts(runner, c.ranges, 20s);
        EXPECT_EQ(runner.commandLines(), c.runs);
        EXPECT_FALSE(result.error);
        EXPECT_EQ(pidsAndPorts(result.processes), c.records);
    }
}

TEST(LsofScan, PointedAtTheProcessesThatHoldTheSockets)
{
    QList<qint64> tooMany;
    // One PID past maxLsofProcesses, enough to make the scanner give up restricting the run to
    // PIDs.
    for (qint64 pid = 1; pid <= maxLsofProcesses + 1; ++pid)
        tooMany.append(pid);
    // "-a" makes lsof AND its selections, so the PID list narrows the port selections. mid(1)
    // drops lsofPath so the port flags follow the restriction flags.
    const QStringList restricted = QStringList{lsofPath, QStringLiteral("-O"), QStringLiteral("-a"),
                                               QStringLiteral("-p"), QStringLiteral("12,34")} +
                                   lsofRun({":3000", ":80-81"}).mid(1);
    struct Case
    {
        const char* what;
        QList<qint64> pids;
        QStringList run;
    };
    const Case cases[] = {
        {"the holders only", {12, 34}, restricted},
        {"none known: every process", {}, lsofRun({":3000", ":80-81"})},
        {"more than one run takes: every process", tooMany, lsofRun({":3000", ":80-81"})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RecordingRunner runner;
        runner.setResponder(listingOf({{34, 81}, {12, 3000}}));
        const ScanResult result =
            scanListeningPorts(runner, {{3000, 3000}, {80, 81}}, 20s, QString(lsofPathPrefix), c.pids);
        EXPECT_THAT(runner.commandLines(), ElementsAre(c.run));
        // Every case returns the same canned listing, so the records match whether or not the run
        // was restricted.
        EXPECT_THAT(pidsAndPorts(result.processes), ElementsAre("12:3000", "34:81"));
    }
}

TEST(LsofScan, FailuresAreTheScansFailure)
{
    const struct
    {
        const char* what;
        std::optional<ProcessResult> answer; // none: lsof is not installed
        QString error;
    } cases[] = {
        {"cannot start", RecordingRunner::launchFailure(QStringLiteral("Permission denied: /fake/bin/lsof")),
         QStringLiteral("Permission denied: /fake/bin/lsof")},
        {"hangs", RecordingRunner::stopped(QStringLiteral("lsof did not answer within 20 s")),
         QStringLiteral("lsof did not answer within 20 s")},
        {"not installed", std::nullopt, QStringLiteral("lsof is not installed (Debian package: lsof)")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        RecordingRunner runner;
        runner.answerEveryRunOrLack(c.answer, QStringLiteral("lsof"));
        // A 3-port range and the full 1-65535 range take the two ordering paths shown above; both
        // must report the runner's error text unchanged and no processes.
        for (const QList<PortRange>& ranges : {QList<PortRange>{{80, 82}}, QList<PortRange>{{1, 65535}}}) {
            const ScanResult result = scanListeningPorts(runner, ranges, 20s);
            EXPECT_EQ(result.error, c.error);
            EXPECT_THAT(result.processes, IsEmpty());
        }
        // Two runs when lsof exists, one per scan. When it is absent, the lack is detected before
        // anything runs.
        EXPECT_EQ(runner.runs().size(), c.answer ? 2 : 0);
    }
}

// lsof exits 1 when it finds nothing, and warns about file systems it cannot look into; only a
// complaint of its own with a failing status makes the scan fail.
TEST(LsofScan, AComplaintWithAFailingStatusIsAFailure)
{
    // The first line starts with "lsof: WARNING" and the second is indented. Neither line may
    // become the error text.
    const QByteArray warnings =
        "lsof: WARNING: can't stat() fuse.gvfsd-fuse file system /run/user/1000/gvfs\n"
        "      Output information may be incomplete.\n";
    const struct
    {
        const char* what;
        int status;
        QByteArray errorOutput;
        std::optional<QString> error;
    } cases[] = {
        {"nothing found", 1, {}, std::nullopt},
        {"nothing found, with warnings", 1, warnings, std::nullopt},
        {"a complaint after the warnings", 1, warnings + "lsof: unsupported TCP/TPI info selection: X\n",
         QStringLiteral("lsof failed (exit status 1): lsof: unsupported TCP/TPI info selection: X")},
        {"a complaint, yet success", 0, "lsof: odd\n", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        RecordingRunner runner;
        // c is captured by reference, and the scan runs within the same loop iteration.
        runner.setResponder([&c](const ProcessSpec&) {
            ProcessResult result = RecordingRunner::exited(c.status);
            result.errorOutput = c.errorOutput;
            return result;
        });
        EXPECT_EQ(scanListeningPorts(runner, {{3000, 3000}}, 20s).error, c.error);
    }
}

// lsof started at tick 100. A process that started before then was alive all the while, so its
// pid named it when lsof read it; one that started later may have got the pid of a listener
// that ended meanwhile, and is believed only while it listens on the record's port itself.
TEST(LsofScan, ARecordWhosePidMayHavePassedToAnotherProcessDuringTheScanIsDropped)
{
    constexpr quint64 lsofStarted = 100;
    struct Case
    {
        const char* what;
        quint64 startTime;                      // as read after lsof ran; 0: it could not be read
        std::optional<QList<qint64>> listening; // the ports the process now listens on
        bool kept;
    };
    // A start time equal to lsofStarted is already too late, so only a strictly earlier start is
    // kept unconditionally. A later start survives only when the process listens on 3000, the
    // record's own port. A start time of 0 means the process is gone, and the record is dropped.
    const Case cases[] = {
        {"started before lsof", 99, QList<qint64>{}, true},
        {"started as lsof did", lsofStarted, QList<qint64>{}, false},
        {"started later, listening elsewhere", 150, QList<qint64>{4000}, false},
        {"started later, listening on the port", 150, QList<qint64>{3000}, true},
        {"ended since (not readable)", 0, QList<qint64>{}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakeProcessTable table;
        // The fake process table answers with this start time and with the listening ports set on
        // the next line, both keyed by PID 7.
        FakeProcessTable::Process process(c.startTime, QStringLiteral("srv"));
        process.listening = c.listening;
        table.add(7, process);
        QList<ProcessInfo> records{monitortest::listener(QStringLiteral("srv"), 7, 3000)};
        // The record carries the same start time the table reports.
        records.last().startTime = c.startTime;
        EXPECT_EQ(withoutReplacedProcesses(records, lsofStarted, table).size(), c.kept ? 1 : 0);
    }
}

TEST(LsofScan, AnEmptyListingWhileTheKernelShowsListenersIsNotBelieved)
{
    const ListeningSocket kept{11, 3000, ::geteuid()};
    const ListeningSocket closed{12, 3001, ::geteuid()};
    const QList<ProcessInfo> one{monitortest::listener(QStringLiteral("srv"), 1, 3000)};
    // Only sockets present in both the second and third lists are counted. Here kept is in both,
    // giving 1, and the message switches to plural wording at 2.
    EXPECT_EQ(unseenListeners({}, {kept, closed}, {kept}),
              QStringLiteral("lsof listed no listener, but 1 listening socket is on watched ports"));
    EXPECT_EQ(unseenListeners({}, {kept, closed}, {kept, closed}),
              QStringLiteral("lsof listed no listener, but 2 listening sockets are on watched ports"));
    EXPECT_EQ(unseenListeners({}, {closed}, {kept}), std::nullopt); // it closed while lsof ran
    // Once lsof listed any record, the kernel's sockets are not checked against it, and with no
    // sockets anywhere there is nothing to report.
    EXPECT_EQ(unseenListeners(one, {kept}, {kept}), std::nullopt);
    EXPECT_EQ(unseenListeners({}, {}, {}), std::nullopt);
}

TEST(LsofScan, OutputThatIsNotUtf8GivesNothing)
{
    RecordingRunner runner;
    runner.setResponder(
        [](const ProcessSpec&) { return RecordingRunner::exited(0, lsofLine("b\xff", 1, "3000")); });
    const ScanResult result = scanAllListeningPorts(runner, 20s);
    EXPECT_FALSE(result.error);
    // The invalid row yields no record, and the scan still reports no error.
    EXPECT_THAT(result.processes, IsEmpty());
}

TEST(DockerScan, PsCommandLineAndEnvironment)
{
    RecordingRunner runner;
    runner.setResponder(
        [](const ProcessSpec&) { return RecordingRunner::exited(0, fixture("docker-ps-table.txt")); });
    const DockerScan found = scanDockerContainers(runner, 10s);

    ASSERT_EQ(runner.runs().size(), 1);
    const ProcessSpec plan = runner.runs().first();
    // The raw string keeps the two characters of "\t" so that docker's own template expands them.
    EXPECT_EQ(RecordingRunner::commandLine(plan),
              QStringList({dockerPath, "ps", "--format", R"(table {{.ID}}\t{{.Names}}\t{{.Ports}})"}));
    EXPECT_EQ(plan.arguments.last().size(), 37); // backslash and t, never a tab character
    // Unlike lsof's prefix, this one puts /usr/local/bin first and leaves out /usr/sbin.
    EXPECT_EQ(plan.pathPrefix, QStringLiteral("/usr/local/bin:/opt/homebrew/bin:/usr/bin:/bin:"));
    EXPECT_TRUE(plan.captureOutput);
    EXPECT_TRUE(plan.captureError);
    EXPECT_EQ(plan.deadline, 10s);
    // The fixture's table parses into three containers.
    EXPECT_EQ(found.containers.size(), 3);
    EXPECT_FALSE(found.failure);
}

TEST(DockerScan, NothingWithoutDockerAndAFailureOnlyWhenItHangs)
{
    const struct
    {
        const char* what;
        std::optional<ProcessResult> answer; // none: docker is not installed
        std::optional<QString> failure;
    } cases[] = {
        {"not installed", std::nullopt, std::nullopt},
        {"cannot start", RecordingRunner::launchFailure(QStringLiteral("cannot start")), std::nullopt},
        // The client without an engine: an error on standard error and a failing status.
        {"no engine", RecordingRunner::exited(1), std::nullopt},
        {"not UTF-8", RecordingRunner::exited(0, "h\nabc\tweb\t0.0.0.0:3000->3000/tcp\xff\n"), std::nullopt},
        {"hangs", RecordingRunner::stopped(QStringLiteral("docker ps did not answer within 10 s")),
         QStringLiteral("docker ps did not answer within 10 s")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        RecordingRunner runner;
        runner.answerEveryRunOrLack(c.answer, QStringLiteral("docker"));
        const DockerScan found = scanDockerContainers(runner, 10s);
        EXPECT_THAT(found.containers, IsEmpty());
        EXPECT_EQ(found.failure, c.failure);
    }
}

TEST(DockerStop, StopsByNameAndReportsFailure)
{
    // The container's name is "web" and its id is "abc123"; the command line checked below uses
    // the name.
    ProcessInfo web = monitortest::container(QStringLiteral("web"), 3000, QStringLiteral("abc123"));
    const struct
    {
        std::optional<ProcessResult> answer;
        StepResult expected;
    } cases[] = {
        {RecordingRunner::exited(0), StepResult::success()},
        {RecordingRunner::exited(1),
         StepResult::failure(QStringLiteral("Failed to stop Docker container: web"))},
        {RecordingRunner::launchFailure(QStringLiteral("Permission denied")),
         StepResult::failure(QStringLiteral("Permission denied"))},
        {RecordingRunner::stopped(QStringLiteral("docker stop did not answer within 30 s")),
         StepResult::failure(QStringLiteral("docker stop did not answer within 30 s"))},
        {std::nullopt,
         StepResult::failure(QStringLiteral("docker is not installed (Debian package: docker.io)"))},
    };
    for (const auto& c : cases) {
        // The success case has an empty error, so its trace label is empty.
        SCOPED_TRACE(c.expected.error.toStdString());
        RecordingRunner runner;
        runner.answerEveryRunOrLack(c.answer, QStringLiteral("docker"));
        const StepResult result = stopDockerContainer(runner, web, 30s);
        EXPECT_EQ(result.ok, c.expected.ok);
        EXPECT_EQ(result.error, c.expected.error);
        // Absence is detected before running, so no run is recorded and the command-line checks
        // are skipped.
        if (!c.answer) {
            EXPECT_THAT(runner.runs(), IsEmpty());
            continue;
        }
        ASSERT_EQ(runner.runs().size(), 1);
        const ProcessSpec plan = runner.runs().first();
        EXPECT_EQ(RecordingRunner::commandLine(plan), QStringList({dockerPath, "stop", "web"}));
        EXPECT_EQ(plan.pathPrefix, QStringLiteral("/usr/local/bin:/opt/homebrew/bin:/usr/bin:/bin:"));
        EXPECT_EQ(plan.deadline, 30s);
        // Neither stream is captured, since only the exit status decides the result.
        EXPECT_FALSE(plan.captureOutput);
        EXPECT_FALSE(plan.captureError);
    }
}
