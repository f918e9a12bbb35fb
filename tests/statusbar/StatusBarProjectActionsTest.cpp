// SPDX-License-Identifier: MIT
#include "projects/ProjectTestSupport.h"
#include "support/RecordingLogSink.h"
#include "support/RecordingRunner.h"
#include "support/TestSupport.h"

#include "config/Configuration.h"
#include "platform/Dispatch.h"
#include "projects/ProjectLauncher.h"
#include "statusbar/ErrorPresenter.h"
#include "statusbar/StatusBarController.h"
#include "statusbar/StatusBarProjectActions.h"

#include <gmock/gmock.h>

using namespace std::chrono_literals;

// Adding a project while no status-bar controller exists: nothing starts, but the port is
// still looked for (here in canned lsof output, since no server runs).
TEST(StatusBarProjectActions, WithoutAControllerNothingStartsButDetectionStillRuns)
{
    ASSERT_TRUE(StatusBarController::shared().isNull());
    Configuration configuration(std::make_shared<MemorySettingsStore>());
    configuration.setMonitoredPortRanges({PortRange{3000, 3999}});
    ProjectConfig project;
    project.name = QStringLiteral("web");
    project.path = QStringLiteral("/srv/web");
    configuration.setProjects({project});

    RecordingRunner runner;
    runner.setResponder([](const ProcessSpec&) {
        return RecordingRunner::exited(0, "COMMAND PID USER FD TYPE DEVICE SIZE/OFF NODE NAME\n"
                                          "node 812 dev 23u IPv4 0x1 0t0 TCP 127.0.0.1:5173 (LISTEN)\n");
    });
    Logger logger(configuration, std::make_shared<RecordingLogSink>());
    StatusBarProjectActions actions(configuration, runner, logger);

    EXPECT_FALSE(actions.startProject(0));
    actions.scheduleDetection(0, project.id);
    ASSERT_TRUE(testsupport::waitUntil([&] { return configuration.projects().at(0).isRunning; }, 30s));
    EXPECT_EQ(configuration.projects().at(0).port, 5173);
    EXPECT_EQ(configuration.monitoredPortRanges().last(), (PortRange{5173, 5173}));
    EXPECT_EQ(runner.runs().size(), 1);
}

namespace {

class RecordingPresenter final : public ErrorPresenter
{
public:
    void showError(const QString& description) override { shown.append(description); }
    QStringList shown;
};

} // namespace

// Adding a project while the tray runs, as the Projects tab does: the controller's start
// finds the port once the server has launched, and the add looks no second time.
TEST(StatusBarProjectActions, WithAControllerTheStartAloneLooksForThePort)
{
    Configuration configuration(std::make_shared<MemorySettingsStore>());
    configuration.setMonitoredPortRanges({PortRange{1, 2}});
    const quint16 port = testsupport::freeLoopbackPort();
    ProjectFolder folder(port);
    appendProject(configuration, QStringLiteral("web"), folder.path());
    const QUuid id = configuration.projects().at(0).id;
    RecordingPresenter presenter;
    StatusBarController controller(configuration, nullptr, &presenter);
    int launcherDetections = 0;
    QObject::connect(&controller.projectLauncher(), &ProjectLauncher::portDetectionFinished,
                     [&] { ++launcherDetections; });
    // A look scheduled by the add itself would run through this runner.
    RecordingRunner runner{ProcessRunner::system()};
    Logger logger(configuration, std::make_shared<RecordingLogSink>());
    StatusBarProjectActions actions(configuration, runner, logger);

    EXPECT_TRUE(actions.startProject(0));
    actions.scheduleDetection(0, id);

    ASSERT_TRUE(testsupport::waitUntil([&] { return configuration.projects().at(0).port.has_value(); }, 30s));
    EXPECT_EQ(configuration.projects().at(0).port, port);
    EXPECT_TRUE(configuration.projects().at(0).isRunning);
    // The add's look, had it been scheduled, came due about when the launcher's did.
    testsupport::waitUntil([] { return false; }, 1s);
    EXPECT_TRUE(dispatch::waitForWorkers(30s));
    EXPECT_EQ(launcherDetections, 1);
    EXPECT_TRUE(runner.runs().isEmpty());

    controller.stopProjectAtIndex(0);
    EXPECT_TRUE(testsupport::waitUntil([&] {
        return !testsupport::canConnect(QStringLiteral("127.0.0.1"), port) &&
               controller.projectLauncher().runningProjects().isEmpty() &&
               !configuration.projects().at(0).isRunning;
    }));
    EXPECT_TRUE(dispatch::waitForWorkers(30s));
}
