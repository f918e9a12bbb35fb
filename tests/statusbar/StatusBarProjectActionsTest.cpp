// SPDX-License-Identifier: MIT
#include "support/RecordingRunner.h"
#include "support/TestSupport.h"

#include "config/Configuration.h"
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
    StatusBarProjectActions actions(configuration, runner);

    EXPECT_FALSE(actions.startProject(0));
    actions.scheduleDetection(0, project.id);
    ASSERT_TRUE(testsupport::waitUntil([&] { return configuration.projects().at(0).isRunning; }, 30s));
    EXPECT_EQ(configuration.projects().at(0).port, 5173);
    EXPECT_EQ(configuration.monitoredPortRanges().last(), (PortRange{5173, 5173}));
    EXPECT_EQ(runner.runs().size(), 1);
}
