// SPDX-License-Identifier: MIT
// Reading the listening-socket listing, and what detection does with the ports it finds.
// The listing here is canned (recorded from lsof) so the outcome does not depend on which
// other programs listen on this machine; ProjectLauncherTest runs detection against real
// lsof and a real server.
#include "projects/PortDetection.h"

#include "ProjectTestSupport.h"
#include "config/Configuration.h"
#include "platform/ChildProcess.h"
#include "support/RecordingRunner.h"

#include <gtest/gtest.h>

#include <ostream>

// Tests how an lsof listening-socket listing is parsed into DetectedListener pid and port pairs,
// and the detection flow that runs lsof for one project, stores the found port on it and widens
// the monitored ranges to cover that port. The PrintTo overloads give gtest readable output for
// listeners, ranges and cases. DetectionTest supplies a Configuration over a MemorySettingsStore
// and a RecordingRunner whose answer givenListing sets, and DetectionFlow starts every case from
// the range 3000...3999 and then checks ranges, port and running flag. The last tests cover a
// runner that cannot launch and a project list that changes before or during the scan.
void PrintTo(const DetectedListener& listener, std::ostream* os)
{
    *os << "{pid " << listener.pid << ", port " << listener.port << "}";
}

void PrintTo(const PortRange& range, std::ostream* os)
{
    *os << range.lowerBound << "..." << range.upperBound;
}

namespace {

// Only some cases start with this header; the others show the parser needs no header line to find
// listeners.
constexpr auto kHeader = "COMMAND     PID USER   FD   TYPE DEVICE SIZE/OFF NODE NAME\n";

// name is also the gtest case name; expected holds one pair per matching line, duplicates
// included.
struct ParseCase
{
    const char* name;
    QByteArray output;
    QList<DetectedListener> expected;
};

void PrintTo(const ParseCase& c, std::ostream* os)
{
    *os << c.name;
}

class ParseDetectedListeners : public ::testing::TestWithParam<ParseCase>
{};

TEST_P(ParseDetectedListeners, ReadsListing)
{
    // The whole list is compared, so order and repeated pairs both matter.
    EXPECT_EQ(parseDetectedListeners(GetParam().output), GetParam().expected);
}

// Together the cases fix the parser's rules: at least nine fields with TCP before a name ending in
// :port, a numeric port, a command that, lower-cased, contains a fragment such as node, npm, yarn,
// pnpm, bun, next, vite or webpack, an optional (LISTEN), and no records at all for invalid UTF-8.
INSTANTIATE_TEST_SUITE_P(
    Cases, ParseDetectedListeners,
    ::testing::Values(
        // The header has nine fields, but "command" contains no fragment.
        ParseCase{"HeaderOnly", kHeader, {}},
        ParseCase{"StateColumnIsATenthField",
                  QByteArray(kHeader) + "node    4242 dev   23u  IPv4 0x1234      0t0  TCP *:3000 (LISTEN)\n",
                  {{4242, 3000}}},
        ParseCase{"IPv4AndIPv6OfOneServer",
                  "node 4242 dev 23u IPv4 0x1 0t0 TCP *:3000 (LISTEN)\n"
                  "node 4242 dev 24u IPv6 0x2 0t0 TCP [::1]:3000 (LISTEN)\n",
                  {{4242, 3000}, {4242, 3000}}},
        ParseCase{"NameComparedLowerCased",
                  "Node 7 dev 23u IPv4 0x1 0t0 TCP 127.0.0.1:5173 (LISTEN)\n",
                  {{7, 5173}}},
        ParseCase{"EveryFragmentCounts",
                  "npm 1 u 3u IPv4 0x1 0t0 TCP *:4001\nyarn 2 u 3u IPv4 0x1 0t0 TCP *:4002\n"
                  "pnpm 3 u 3u IPv4 0x1 0t0 TCP *:4003\nbun 4 u 3u IPv4 0x1 0t0 TCP *:4004\n"
                  "next-serv 5 u 3u IPv4 0x1 0t0 TCP *:4005\nvite 6 u 3u IPv4 0x1 0t0 TCP *:4006\n"
                  "webpack 7 u 3u IPv4 0x1 0t0 TCP *:4007\n",
                  {{1, 4001}, {2, 4002}, {3, 4003}, {4, 4004}, {5, 4005}, {6, 4006}, {7, 4007}}},
        ParseCase{"OtherProgramsSkipped",
                  "postgres 9 u 3u IPv4 0x1 0t0 TCP *:5432 (LISTEN)\n"
                  "python3 10 u 3u IPv4 0x1 0t0 TCP *:8000 (LISTEN)\n",
                  {}},
        ParseCase{"WildcardPortSkipped", "node 4242 dev 23u IPv4 0x1 0t0 TCP *:* (LISTEN)\n", {}},
        ParseCase{
            "SocketNameWithoutColonSkipped", "node 4242 dev 23u IPv4 0x1 0t0 TCP somewhere (LISTEN)\n", {}},
        ParseCase{"ShortLineSkipped", "node 4242 dev 23u IPv4 0x1 0t0 *:3000\n", {}},
        // Each of CR and LF ends a line; the empty line between them is skipped.
        ParseCase{"CarriageReturnLineFeed",
                  "node 1 u 3u IPv4 0x1 0t0 TCP *:3001 (LISTEN)\r\nnode 2 u 3u IPv4 0x1 0t0 TCP *:3002\r\n",
                  {{1, 3001}, {2, 3002}}},
        ParseCase{"InvalidUtf8GivesNothing", "node 1 u 3u IPv4 0x1 0t0 TCP *:3001 \xff\xfe\n", {}}),
    [](const ::testing::TestParamInfo<ParseCase>& info) { return std::string(info.param.name); });

class DetectionTest : public ::testing::Test
{
protected:
    // Every run then exits 0 with this output, however many runs there are.
    void givenListing(const QByteArray& output)
    {
        runner.setResponder([output](const ProcessSpec&) { return RecordingRunner::exited(0, output); });
    }

    std::shared_ptr<MemorySettingsStore> store = std::make_shared<MemorySettingsStore>();
    Configuration configuration{store};
    RecordingRunner runner;
};

TEST_F(DetectionTest, RunsItsOwnListingWithLsofsPathPrefix)
{
    const QUuid id = appendProject(configuration, QStringLiteral("web"), QStringLiteral("/tmp/web"));
    givenListing({});

    // Detection runs lsof directly by the path expected below, not through /usr/bin/env, and once
    // for all ports, with no port argument.
    detectProjectPortAtIndex(configuration, runner, 0, id);

    ASSERT_EQ(runner.runs().size(), 1);
    const ProcessSpec plan = runner.runs().at(0);
    EXPECT_EQ(RecordingRunner::commandLine(plan),
              QStringList({"/fake/bin/lsof", "-i", "-P", "-n", "-sTCP:LISTEN"}));
    EXPECT_EQ(plan.pathPrefix, QStringLiteral("/usr/sbin:/usr/bin:/bin:/usr/local/bin:/opt/homebrew/bin:"));
    EXPECT_TRUE(plan.workingDirectory.isEmpty());
    EXPECT_TRUE(plan.captureOutput);
    EXPECT_TRUE(plan.captureError);
}

struct FlowCase
{
    const char* name;
    QByteArray listing;
    QList<PortRange> rangesAfter; // starting from the single range 3000...3999
    std::optional<qint64> portAfter;
};

void PrintTo(const FlowCase& c, std::ostream* os)
{
    *os << c.name;
}

class DetectionFlow : public DetectionTest, public ::testing::WithParamInterface<FlowCase>
{};

TEST_P(DetectionFlow, RecordsPortAndCoversIt)
{
    // Each case starts from this single range; rangesAfter is compared against it.
    configuration.setMonitoredPortRanges({{3000, 3999}});
    const QUuid id = appendProject(configuration, QStringLiteral("web"), QStringLiteral("/tmp/web"));
    givenListing(GetParam().listing);

    detectProjectPortAtIndex(configuration, runner, 0, id);

    EXPECT_EQ(configuration.monitoredPortRanges(), GetParam().rangesAfter);
    const ProjectConfig project = configuration.projects().at(0);
    EXPECT_EQ(project.port, GetParam().portAfter);
    // A project is marked running exactly when a port was found for it.
    EXPECT_EQ(project.isRunning, GetParam().portAfter.has_value());
}

// Per port, the IPv4 and IPv6 lines count once in the ranges: 3000 lies inside 3000...3999 and
// adds nothing, while 8080 adds one range 8080...8080. In the third case 3001 is inside, and 5173
// and 9229 are appended in listing order.
INSTANTIATE_TEST_SUITE_P(Cases, DetectionFlow,
                         ::testing::Values(FlowCase{"PortInsideARange",
                                                    "node 1 u 3u IPv4 0x1 0t0 TCP *:3000 (LISTEN)\n"
                                                    "node 1 u 4u IPv6 0x1 0t0 TCP [::1]:3000 (LISTEN)\n",
                                                    {{3000, 3999}},
                                                    3000},
                                           FlowCase{"PortOutsideEveryRangeGetsItsOwn",
                                                    "node 1 u 3u IPv4 0x1 0t0 TCP *:8080 (LISTEN)\n"
                                                    "node 1 u 4u IPv6 0x1 0t0 TCP [::1]:8080 (LISTEN)\n",
                                                    {{3000, 3999}, {8080, 8080}},
                                                    8080},
                                           // Without a server of ours to compare with, every matching
                                           // listener counts and the last one names the port.
                                           FlowCase{"SeveralServersLastOneWins",
                                                    "vite 1 u 3u IPv4 0x1 0t0 TCP *:5173 (LISTEN)\n"
                                                    "node 2 u 3u IPv4 0x1 0t0 TCP *:3001 (LISTEN)\n"
                                                    "node 3 u 3u IPv4 0x1 0t0 TCP *:9229 (LISTEN)\n",
                                                    {{3000, 3999}, {5173, 5173}, {9229, 9229}},
                                                    9229},
                                           FlowCase{"NothingMatches",
                                                    "sshd 1 root 3u IPv4 0x1 0t0 TCP *:22 (LISTEN)\n",
                                                    {{3000, 3999}},
                                                    std::nullopt}),
                         [](const ::testing::TestParamInfo<FlowCase>& info) {
                             return std::string(info.param.name);
                         });

TEST_F(DetectionTest, LaunchFailurePrintsOneLineAndChangesNothing)
{
    const QUuid id = appendProject(configuration, QStringLiteral("web"), QStringLiteral("/tmp/web"));
    const QList<PortRange> rangesBefore = configuration.monitoredPortRanges();
    const QList<ProjectConfig> projectsBefore = configuration.projects();
    // Every run fails to launch with this message.
    runner.setResponder([](const ProcessSpec&) { return RecordingRunner::launchFailure("No such file"); });

    ::testing::internal::CaptureStdout();
    detectProjectPortAtIndex(configuration, runner, 0, id);
    const std::string printed = ::testing::internal::GetCapturedStdout();

    // The runner's message is printed after a fixed prefix, on one line, and neither the ranges
    // nor the projects change.
    EXPECT_EQ(printed, "Failed to detect project port: No such file\n");
    EXPECT_EQ(configuration.monitoredPortRanges(), rangesBefore);
    EXPECT_EQ(configuration.projects(), projectsBefore);
}

TEST_F(DetectionTest, ProjectGoneBeforeDetectionRunsNothingAndTouchesNobody)
{
    const QUuid added = appendProject(configuration, QStringLiteral("added"), QStringLiteral("/tmp/a"));
    appendProject(configuration, QStringLiteral("other"), QStringLiteral("/tmp/b"));
    givenListing("node 1 u 3u IPv4 0x1 0t0 TCP *:8080 (LISTEN)\n");
    configuration.removeProject(0); // "other" now sits where "added" was scheduled
    const QList<ProjectConfig> projectsBefore = configuration.projects();

    // Index 0 now holds a project with another id, and no project has the scheduled id, so
    // detection stops before running lsof.
    detectProjectPortAtIndex(configuration, runner, 0, added);

    EXPECT_TRUE(runner.runs().isEmpty());
    EXPECT_EQ(configuration.projects(), projectsBefore);
}

TEST_F(DetectionTest, ProjectThatMovedIsStillFound)
{
    appendProject(configuration, QStringLiteral("first"), QStringLiteral("/tmp/a"));
    const QUuid added = appendProject(configuration, QStringLiteral("added"), QStringLiteral("/tmp/b"));
    givenListing("node 1 u 3u IPv4 0x1 0t0 TCP *:3000 (LISTEN)\n");
    configuration.removeProject(0);

    // Index 1 is stale after the removal, yet the id still finds the project, now at index 0.
    detectProjectPortAtIndex(configuration, runner, 1, added);

    EXPECT_EQ(projectWithId(configuration, added)->port, 3000);
}

TEST_F(DetectionTest, ProjectRemovedDuringTheScanStillGetsItsPortCovered)
{
    configuration.setMonitoredPortRanges({{3000, 3999}});
    const QUuid added = appendProject(configuration, QStringLiteral("added"), QStringLiteral("/tmp/a"));
    appendProject(configuration, QStringLiteral("other"), QStringLiteral("/tmp/b"));
    // The project is removed while lsof is running, so the configuration changes between the scan
    // and the writing of its result.
    runner.setResponder([this](const ProcessSpec&) {
        configuration.removeProject(0);
        return RecordingRunner::exited(0, "node 1 u 3u IPv4 0x1 0t0 TCP *:8080 (LISTEN)\n");
    });

    detectProjectPortAtIndex(configuration, runner, 0, added);

    // The found port is still covered, but written to no project: the remaining one, other, gets
    // no port and is not marked running.
    EXPECT_EQ(configuration.monitoredPortRanges(), QList<PortRange>({{3000, 3999}, {8080, 8080}}));
    ASSERT_EQ(configuration.projects().size(), 1);
    EXPECT_FALSE(configuration.projects().at(0).isRunning);
    EXPECT_FALSE(configuration.projects().at(0).port.has_value());
}

} // namespace
