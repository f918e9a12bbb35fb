// SPDX-License-Identifier: MIT
// The engine's API: its container list read into the same records as the docker client's
// table, and the container source against engines of our own (FakeEngine) that answer,
// hang, fail, refuse or are missing. The real engine is in RealEngineTest.cpp.
#include "MonitorTestSupport.h"
#include "support/FakeEngine.h"
#include "support/RecordingRunner.h"
#include "support/TestSupport.h"

#include "monitor/ContainerSource.h"
#include "monitor/EngineApi.h"
#include "monitor/EngineEvents.h"
#include "platform/TextRules.h"

#include <QTemporaryDir>

#include <gmock/gmock.h>

using namespace std::chrono_literals;
using monitortest::fixture;
using monitortest::summaries;
using testing::ElementsAre;
using testing::IsEmpty;
using testsupport::waitUntil;

namespace {

// Builds one container object of the engine's list answer; names and ports are raw JSON spliced in
// unchanged.
QByteArray containerJson(const QByteArray& id, const QByteArray& names, const QByteArray& ports)
{
    return R"({"Id":")" + id + R"(","Names":)" + names + R"(,"Ports":)" + ports + "}";
}

} // namespace

TEST(EngineApi, RecordedListEqualsTheClientsTable)
{
    // One answer of a docker 20.10 engine and what docker ps printed for it at that moment.
    const std::optional<QList<ProcessInfo>> fromApi =
        parseEngineContainers(fixture("engine-containers.json"));
    ASSERT_TRUE(fromApi);
    const QList<ProcessInfo> fromClient =
        parseDockerOutput(text::decodeUtf8(fixture("engine-docker-ps.txt")));
    EXPECT_FALSE(fromClient.isEmpty());
    // Both sources are reduced to the same summary strings, so any difference in names, ports or
    // ids shows up here.
    EXPECT_EQ(summaries(*fromApi), summaries(fromClient));
}

TEST(EngineApi, PortsReadAsTheClientShowsThem)
{
    // Each case feeds one container's Ports array and lists the summaries expected.
    const struct
    {
        const char* what;
        QByteArray ports;
        std::vector<std::string> expected;
    } cases[] = {
        {"IPv4 and IPv6 mapping of one port: the IPv4 one",
         R"([{"IP":"::","PrivatePort":80,"PublicPort":3000,"Type":"tcp"},
             {"IP":"0.0.0.0","PrivatePort":80,"PublicPort":3000,"Type":"tcp"}])",
         {"docker web 0 3000 TCP | Docker: 0123456789ab"}},
        {"an exposed port alone gives itself",
         R"([{"PrivatePort":8080,"Type":"tcp"}])",
         {"docker web 0 8080 TCP | Docker: 0123456789ab"}},
        {"exposed neighbours form a range, which gives nothing",
         R"([{"PrivatePort":8081,"Type":"tcp"},{"PrivatePort":8080,"Type":"tcp"}])",
         {}},
        {"neighbours published on their own numbers form a range too",
         R"([{"IP":"0.0.0.0","PrivatePort":3000,"PublicPort":3000,"Type":"tcp"},
             {"IP":"0.0.0.0","PrivatePort":3001,"PublicPort":3001,"Type":"tcp"}])",
         {}},
        {"same-number groups first, then other host ports, each in the client's order",
         R"([{"IP":"127.0.0.1","PrivatePort":90,"PublicPort":5002,"Type":"tcp"},
             {"IP":"0.0.0.0","PrivatePort":4000,"PublicPort":4000,"Type":"tcp"},
             {"IP":"127.0.0.1","PrivatePort":80,"PublicPort":5001,"Type":"tcp"},
             {"PrivatePort":9000,"Type":"udp"}])",
         {"docker web 0 4000 TCP | Docker: 0123456789ab", "docker web 0 9000 TCP | Docker: 0123456789ab",
          "docker web 0 5001 TCP | Docker: 0123456789ab", "docker web 0 5002 TCP | Docker: 0123456789ab"}},
        {"no ports", "[]", {}},
    };
    // The first case shows the IPv4 and IPv6 mappings of one port collapsing to a single entry; in
    // the fifth, 4000 and the exposed 9000 come before 5001 and 5002 even though they are listed
    // after them.
    for (const auto& c : cases) {
        // The id has 20 characters; summaries show only its first 12.
        const QByteArray json = "[" + containerJson("0123456789abcdef0123", R"(["/web"])", c.ports) + "]";
        const std::optional<QList<ProcessInfo>> records = parseEngineContainers(json);
        ASSERT_TRUE(records) << c.what;
        EXPECT_EQ(summaries(*records), c.expected) << c.what;
    }
}

TEST(EngineApi, NamesIdsAndDamagedAnswers)
{
    const QByteArray ports = R"([{"IP":"0.0.0.0","PrivatePort":80,"PublicPort":3000,"Type":"tcp"}])";
    // The "sha256:" prefix is stripped before the id is cut to 12, and of "/app/db" and "/db" the
    // name shown is "db", without its slash.
    const std::optional<QList<ProcessInfo>> linked =
        parseEngineContainers("[" + containerJson("sha256:fedcba9876543210", R"(["/app/db","/db"])", ports) +
                              "," + containerJson("abc", R"(["/second"])", ports) + "]");
    ASSERT_TRUE(linked);
    EXPECT_THAT(summaries(*linked), ElementsAre("docker db 0 3000 TCP | Docker: fedcba987654",
                                                "docker second 0 3000 TCP | Docker: abc"));
    // An object instead of a list and truncated JSON both give nullopt rather than an empty list.
    EXPECT_FALSE(parseEngineContainers(R"({"message":"not a list"})"));
    EXPECT_FALSE(parseEngineContainers("[{"));
}

TEST(EngineApi, VersionIsTheLowerOfTheEnginesAndOurs)
{
    // Newer engines are capped at 1.41 and older ones keep their own version; "2.0" is compared as
    // a number, and empty or non-numeric text gives an empty version.
    EXPECT_EQ(negotiatedApiVersion("1.49"), QByteArray("1.41"));
    EXPECT_EQ(negotiatedApiVersion("1.40"), QByteArray("1.40"));
    EXPECT_EQ(negotiatedApiVersion("1.41"), QByteArray("1.41"));
    EXPECT_EQ(negotiatedApiVersion("2.0"), QByteArray("1.41"));
    EXPECT_EQ(negotiatedApiVersion(""), QByteArray());
    EXPECT_EQ(negotiatedApiVersion("one.two"), QByteArray());
}

TEST(EngineApi, OnlyChangesOfTheRunningContainersCount)
{
    // Each action here can change which containers are running or what they are called.
    for (const char* action : {"start", "stop", "die", "pause", "unpause", "rename", "destroy"})
        EXPECT_TRUE(EngineEvents::changesRunningContainers(R"({"Type":"container","Action":")" +
                                                           QByteArray(action) + R"("})"))
            << action;
    // The older form that carries only "status" is recognised as well.
    EXPECT_TRUE(EngineEvents::changesRunningContainers(R"({"status":"die","id":"abc"})"));
    // Create, exec, health and attach events leave the running set unchanged, and text that is not
    // JSON is never a change.
    for (const char* action : {"create", "exec_start: sh", "health_status: healthy", "attach"})
        EXPECT_FALSE(EngineEvents::changesRunningContainers(R"({"Type":"container","Action":")" +
                                                            QByteArray(action) + R"("})"))
            << action;
    EXPECT_FALSE(EngineEvents::changesRunningContainers("not json"));
}

class ContainerSourceTest : public testing::Test
{
protected:
    // A source on one socket path under a temporary folder; the docker client is a fake.
    std::unique_ptr<ContainerSource> source(bool followEvents = true,
                                            std::chrono::milliseconds deadline = std::chrono::seconds(10))
    {
        // Event answers share the list deadline, and the first retry is short so reconnects happen
        // quickly in tests.
        ContainerSource::Settings settings;
        settings.listDeadline = deadline;
        settings.followEvents = followEvents;
        settings.events.answerDeadline = deadline;
        settings.events.firstRetry = 50ms;
        // The path is copied so the endpoint lambda does not refer back to the fixture.
        const QString path = socket;
        // Always points the source at the one socket path under the temporary folder.
        settings.findEndpoint = [path] {
            return DockerEndpoint{DockerEndpoint::Kind::engineSocket, {path}, {}};
        };
        // Each change the source reports raises changes, which the tests poll with waitUntil.
        return std::make_unique<ContainerSource>(runner, settings, [this] { ++changes; });
    }

    // Counts the docker client runs the fake runner recorded.
    qsizetype clientRuns() const { return runner.runs().size(); }

    QTemporaryDir folder;
    // Declared after folder, so the temporary folder exists by the time its path is taken.
    QString socket = folder.filePath(QStringLiteral("engine.sock"));
    RecordingRunner runner;
    std::atomic<int> changes{0};
    // One container "web" publishing port 80 on host port 3000.
    const QByteArray web =
        "[" +
        containerJson("0123456789abcdef", R"(["/web"])",
                      R"([{"IP":"0.0.0.0","PrivatePort":80,"PublicPort":3000,"Type":"tcp"}])") +
        "]";
};

TEST_F(ContainerSourceTest, AsksOnlyWhenTheEngineTellsOfAChange)
{
    FakeEngine engine(socket, FakeEngine::Behaviour::serve);
    ASSERT_TRUE(engine.listening());
    engine.setContainers(web);
    const std::unique_ptr<ContainerSource> containers = source();

    EXPECT_THAT(summaries(containers->scan().containers),
                ElementsAre("docker web 0 3000 TCP | Docker: 0123456789ab"));
    // Waits until the event stream is open and the first change has been reported.
    ASSERT_TRUE(waitUntil([&] { return engine.openStreams() == 1 && changes >= 1; }));
    containers->scan(); // the stream's opening is a change: read once more
    // The number of listings once the source has settled.
    const int listed = engine.requests("/v1.41/containers/json");
    for (int cycle = 0; cycle < 20; ++cycle)
        EXPECT_EQ(containers->scan().containers.size(), 1);
    // Twenty scans with no event must not list again.
    EXPECT_EQ(engine.requests("/v1.41/containers/json"), listed) << "nothing changed, nothing asked";

    // An exec or a health check changes nothing shown; a start does.
    const int before = changes;
    // The exec event must be ignored, so after the die event changes rises by exactly one.
    engine.pushEvent(R"({"Type":"container","Action":"exec_start: sh","id":"0123"})");
    engine.setContainers("[]");
    engine.pushEvent(R"({"Type":"container","Action":"die","id":"0123"})");
    ASSERT_TRUE(waitUntil([&] { return changes == before + 1; }));
    EXPECT_THAT(containers->scan().containers, IsEmpty());
    // Exactly one more listing follows the one change.
    EXPECT_EQ(engine.requests("/v1.41/containers/json"), listed + 1);

    // A stream that ends (the engine went) is a change as well; no client ran at any time.
    engine.closeEvents();
    // Closing the stream counts as a second change.
    ASSERT_TRUE(waitUntil([&] { return changes == before + 2; }));
    EXPECT_EQ(clientRuns(), 0);
}

TEST_F(ContainerSourceTest, NoEngineMeansNoRequestAndNoClient)
{
    // Missing socket: nothing is shown and nothing reported; a dead one (refused) the same.
    const std::unique_ptr<ContainerSource> containers = source();
    for (int cycle = 0; cycle < 3; ++cycle) {
        const DockerScan scan = containers->scan();
        EXPECT_THAT(scan.containers, IsEmpty());
        EXPECT_FALSE(scan.failure);
    }
    // A missing socket is never listed.
    EXPECT_EQ(containers->listings(), 0);
    // Leaves a socket file at the path that refuses connections.
    ASSERT_TRUE(makeDeadSocket(socket));
    for (int cycle = 0; cycle < 3; ++cycle) {
        const DockerScan scan = containers->scan();
        EXPECT_THAT(scan.containers, IsEmpty());
        EXPECT_FALSE(scan.failure);
    }
    EXPECT_EQ(containers->listings(), 1) << "a refused socket is tried once, then watched";
    EXPECT_EQ(clientRuns(), 0);

    // The engine comes up behind the same path: its stream opens and it is asked.
    {
        FakeEngine engine(socket, FakeEngine::Behaviour::serve);
        engine.setContainers(web);
        // This scan gives the source a chance to reach the new engine.
        containers->scan();
        ASSERT_TRUE(waitUntil([&] { return engine.openStreams() == 1; }));
        ASSERT_TRUE(waitUntil([&] { return containers->scan().containers.size() == 1; }));
    }
}

TEST_F(ContainerSourceTest, AHungEngineHitsTheDeadlineWithTheClientsWarning)
{
    FakeEngine engine(socket, FakeEngine::Behaviour::hang);
    ASSERT_TRUE(engine.listening());
    // A one-second deadline against an engine that never answers.
    const std::unique_ptr<ContainerSource> containers = source(true, 1s);
    const DockerScan scan = containers->scan();
    EXPECT_THAT(scan.containers, IsEmpty());
    EXPECT_EQ(scan.failure, QStringLiteral("docker ps did not answer within 1 s"));
    ProcessInfo entry = monitortest::container(QStringLiteral("web"), 3000);
    // Stopping is bounded by its own deadline and reports it in the client's words.
    EXPECT_EQ(containers->stop(entry, 1s).error, QStringLiteral("docker stop did not answer within 1 s"));
    EXPECT_EQ(clientRuns(), 0);
}

TEST_F(ContainerSourceTest, AnEngineErrorGoesToTheClient)
{
    FakeEngine engine(socket, FakeEngine::Behaviour::fail);
    ASSERT_TRUE(engine.listening());
    // The fake client answers "ps" with a one-row table and fails every other command, so the stop
    // made through it fails.
    runner.setResponder([](const ProcessSpec& plan) {
        return RecordingRunner::exited(plan.arguments.value(0) == QStringLiteral("ps") ? 0 : 1,
                                       "CONTAINER ID\tNAMES\tPORTS\nabc\tweb\t0.0.0.0:3000->3000/tcp\n");
    });
    const std::unique_ptr<ContainerSource> containers = source(false);
    EXPECT_THAT(summaries(containers->scan().containers), ElementsAre("docker web 0 3000 TCP | Docker: abc"));
    const StepResult stopped = containers->stop(monitortest::container(QStringLiteral("web"), 3000), 30s);
    EXPECT_EQ(stopped.error, QStringLiteral("Failed to stop Docker container: web"));
    // Once the engine errs, both listing and stopping go through the client, in this order.
    EXPECT_THAT(runner.commandLines(),
                ElementsAre(ElementsAre("/fake/bin/docker", "ps", "--format", QString(dockerPsFormat)),
                            ElementsAre("/fake/bin/docker", "stop", "web")));
}

TEST_F(ContainerSourceTest, StopsThroughTheEngine)
{
    FakeEngine engine(socket, FakeEngine::Behaviour::serve);
    ASSERT_TRUE(engine.listening());
    const std::unique_ptr<ContainerSource> containers = source(false);
    const ProcessInfo entry = monitortest::container(QStringLiteral("web"), 3000);
    const struct
    {
        int status;
        bool ok;
    } cases[] = {{204, true}, {304, true}, {404, false}, {409, false}};
    for (const auto& c : cases) {
        engine.setStopStatus(c.status);
        const StepResult result = containers->stop(entry, 30s);
        EXPECT_EQ(result.ok, c.ok) << c.status;
        EXPECT_EQ(result.error, c.ok ? QString() : QStringLiteral("Failed to stop Docker container: web"))
            << c.status;
    }
    // Each of the four stops reached the engine.
    EXPECT_EQ(engine.requests("/v1.41/containers/web/stop"), 4);
    // With the socket removed, stopping fails with the same message and still does not fall back
    // to the client.
    QFile::remove(socket);
    EXPECT_EQ(containers->stop(entry, 30s).error, QStringLiteral("Failed to stop Docker container: web"));
    EXPECT_EQ(clientRuns(), 0);
}

TEST_F(ContainerSourceTest, OtherEndpointsUseTheClientEveryCycle)
{
    ContainerSource::Settings settings;
    // An ssh endpoint can only be read through the client.
    settings.findEndpoint = [] {
        return DockerEndpoint{DockerEndpoint::Kind::client, {}, QStringLiteral("ssh://box")};
    };
    ContainerSource containers(runner, settings, [] {});
    containers.scan();
    containers.scan();
    // Each scan runs the client once and never lists through the engine.
    EXPECT_EQ(clientRuns(), 2);
    EXPECT_EQ(containers.listings(), 0);
}
