// SPDX-License-Identifier: MIT
// Real engines, each in a network namespace of its own (dockerd, and podman's
// Docker-compatible service as root and rootless): the engine's API gives the records the docker client
// gives, stops as it does, and a started container reaches the monitor's list through the event stream
// without another refresh being asked for.
#include "support/RealEngine.h"
#include "MonitorTestSupport.h"
#include "support/FakeProcessTable.h"
#include "support/MemorySettingsStore.h"
#include "support/RecordingLogSink.h"
#include "support/TestSupport.h"

#include "config/Configuration.h"
#include "monitor/ContainerSource.h"
#include "monitor/EngineApi.h"
#include "monitor/MonitorCallbacks.h"
#include "monitor/ProcessMonitor.h"
#include "platform/ChildProcess.h"
#include "platform/Dispatch.h"

#include <gmock/gmock.h>

using namespace std::chrono_literals;
using monitortest::summaries;
using testing::IsEmpty;
using testsupport::waitUntil;

namespace {

#define START_ENGINE(engine)                                                                                 \
    RealEngine engine(GetParam());                                                                           \
    if (engine.unavailable())                                                                                \
        GTEST_SKIP() << "no such engine can run here: " << engine.error().toStdString();                     \
    ASSERT_TRUE(engine.running()) << engine.error().toStdString()

// busybox's web server in a container of the image imported from busybox-static, with the
// given options (-p, --expose).
QStringList webServer(const QString& name, const QStringList& options)
{
    // Limits that the sandboxes of some machines allow; podman would ask for more by default.
    const QStringList limits{QStringLiteral("--ulimit"), QStringLiteral("nofile=1024:1024"),
                             QStringLiteral("--ulimit"), QStringLiteral("nproc=1024:1024")};
    return QStringList{QStringLiteral("run"), QStringLiteral("-d"), QStringLiteral("--name"), name} + limits +
           options +
           QStringList{QStringLiteral("local/busybox"),
                       QStringLiteral("busybox"),
                       QStringLiteral("httpd"),
                       QStringLiteral("-f"),
                       QStringLiteral("-p"),
                       QStringLiteral("80")};
}

DockerEndpoint endpointOf(const RealEngine& engine)
{
    return {DockerEndpoint::Kind::engineSocket, {engine.socket()}, engine.host()};
}

class RealEngineTest : public testing::TestWithParam<RealEngine::Kind>
{};

std::string engineName(const testing::TestParamInfo<RealEngine::Kind>& info)
{
    const char* names[] = {"dockerd", "podman", "rootless_podman"};
    return names[int(info.param)];
}

} // namespace

INSTANTIATE_TEST_SUITE_P(Engines, RealEngineTest,
                         testing::Values(RealEngine::Kind::docker, RealEngine::Kind::podman,
                                         RealEngine::Kind::rootlessPodman),
                         engineName);

TEST_P(RealEngineTest, ApiAndClientGiveTheSameRecordsAndStopAlike)
{
    START_ENGINE(engine);
    // Published on loopback, on every address (IPv4 and IPv6), to other numbers in a range,
    // neighbours on their own numbers (a range to the client), exposed only: every kind of
    // mapping the client's table shows.
    ASSERT_TRUE(engine.docker(
        webServer(QStringLiteral("web"), {QStringLiteral("-p"), QStringLiteral("127.0.0.1:41001:80"),
                                          QStringLiteral("-p"), QStringLiteral("41002:81")})));
    ASSERT_TRUE(engine.docker(
        webServer(QStringLiteral("api"), {QStringLiteral("-p"), QStringLiteral("127.0.0.1:41010-41011:90-91"),
                                          QStringLiteral("--expose"), QStringLiteral("7000")})));
    ASSERT_TRUE(engine.docker(
        webServer(QStringLiteral("pair"), {QStringLiteral("-p"), QStringLiteral("127.0.0.1:41020:41020"),
                                           QStringLiteral("-p"), QStringLiteral("127.0.0.1:41021:41021")})));
    ASSERT_TRUE(engine.docker(webServer(QStringLiteral("quiet"), {})));

    const EngineListing listing = listEngineContainers(engine.socket(), 10s);
    ASSERT_EQ(listing.outcome, EngineListing::Outcome::listed) << listing.failure.toStdString();
    const testsupport::ScopedEnvironmentVariable host("DOCKER_HOST", engine.host().toUtf8());
    const DockerScan client = scanDockerContainers(systemRunner(), 30s);
    ASSERT_FALSE(client.failure) << client.failure->toStdString();
    EXPECT_FALSE(listing.containers.isEmpty());
    EXPECT_EQ(summaries(listing.containers), summaries(client.containers));
    // podman 4.3 describes some mappings its own way (a port published on every address
    // without its address, a range as its first port): both ways still agree, as above.
    if (GetParam() == RealEngine::Kind::docker) {
        std::vector<std::string> names;
        for (const ProcessInfo& record : listing.containers)
            names.push_back(record.name.toStdString() + ':' + std::to_string(record.port));
        // Neighbours on their own numbers are a range to the client, which gives no port.
        EXPECT_THAT(names, testing::IsSupersetOf({"web:41001", "api:7000", "api:41010", "api:41011"}));
        EXPECT_THAT(names, testing::Not(testing::Contains(testing::StartsWith("pair:"))));
    }

    // Stopping by name through the engine; a name it does not know fails as the client does.
    ContainerSource::Settings settings;
    settings.findEndpoint = [&engine] { return endpointOf(engine); };
    settings.followEvents = false;
    ContainerSource source(systemRunner(), settings, [] {});
    const ProcessInfo web = monitortest::container(QStringLiteral("web"), 41001);
    const StepResult stopped = source.stop(web, 30s);
    EXPECT_TRUE(stopped.ok) << stopped.error.toStdString();
    QByteArray running;
    ASSERT_TRUE(engine.docker(
        {QStringLiteral("ps"), QStringLiteral("--format"), QStringLiteral("{{.Names}}")}, &running));
    EXPECT_FALSE(running.split('\n').contains("web")) << running.toStdString();
    const ProcessInfo unknown = monitortest::container(QStringLiteral("nosuch"), 41001);
    EXPECT_EQ(source.stop(unknown, 30s).error, QStringLiteral("Failed to stop Docker container: nosuch"));
    EXPECT_EQ(stopDockerContainer(systemRunner(), unknown, 30s).error,
              QStringLiteral("Failed to stop Docker container: nosuch"));
}

TEST_P(RealEngineTest, AStartedContainerReachesTheListWithoutAnotherRefresh)
{
    START_ENGINE(engine);
    auto store = std::make_shared<MemorySettingsStore>();
    Configuration configuration{store};
    configuration.setMonitoredPortRanges({{41000, 41999}});
    auto log = std::make_shared<RecordingLogSink>();
    Logger logger{log};
    FakeProcessTable table;
    int published = 0;
    MonitorCallbacks callbacks;
    callbacks.updated = [&] { ++published; };
    {
        ProcessMonitor monitor(configuration, systemRunner(), table, logger);
        monitor.setDockerEndpoint([&engine] { return endpointOf(engine); });
        monitor.setDelegate(&callbacks);
        monitor.refresh();
        ASSERT_TRUE(waitUntil([&] { return published >= 1; }));
        // No timer runs here: only the engine's events can bring the container in.
        ASSERT_TRUE(engine.docker(
            webServer(QStringLiteral("late"), {QStringLiteral("-p"), QStringLiteral("127.0.0.1:41500:80")})));
        const auto lateShown = [&] {
            const QList<ProcessInfo> shown = monitor.currentProcesses();
            return std::any_of(shown.cbegin(), shown.cend(), [](const ProcessInfo& p) {
                return p.isDocker && p.name == QStringLiteral("late") && p.port == 41500;
            });
        };
        ASSERT_TRUE(waitUntil(lateShown));

        // Stopped through the monitor, it leaves the list the same way.
        const ProcessInfo late = monitor.currentProcesses().constLast();
        monitor.terminateProcess(late);
        ASSERT_TRUE(waitUntil([&] { return !lateShown(); }));
    }
    EXPECT_TRUE(dispatch::waitForWorkers(30s));
}
