// SPDX-License-Identifier: MIT
#include "ControllerParts.h"
#include "core/projects/ProjectTestSupport.h"
#include "support/MemorySettingsStore.h"
#include "support/TestSupport.h"

#include "config/Configuration.h"
#include "platform/Dispatch.h"
#include "projects/ProjectLauncher.h"
#include "statusbar/ErrorPresenter.h"

#include <gmock/gmock.h>

using namespace std::chrono_literals;

namespace {

class RecordingPresenter final : public ErrorPresenter
{
public:
    void showError(const QString& description) override { shown.append(description); }
    QStringList shown;
};

} // namespace

// Adding a project while the tray runs, as the Projects tab does: the launcher starts the
// project named by its id, its start finds the port once the server has launched, and the
// add looks no second time.
TEST(StatusBarProjectActions, TheLauncherStartsTheProjectAndAloneLooksForThePort)
{
    Configuration configuration(std::make_shared<MemorySettingsStore>());
    configuration.setMonitoredPortRanges({PortRange{1, 2}});
    const quint16 port = testsupport::freeLoopbackPort();
    ProjectFolder folder(port);
    appendProject(configuration, QStringLiteral("other"), QStringLiteral("/nonexistent/other"));
    const QUuid id = appendProject(configuration, QStringLiteral("web"), folder.path());
    RecordingPresenter presenter;
    ControllerParts parts(configuration, presenter);
    int detections = 0;
    QObject::connect(&parts.launcher, &ProjectLauncher::portDetectionFinished, [&] { ++detections; });

    EXPECT_TRUE(parts.actions.startProject(id));
    parts.actions.scheduleDetection(id);

    ASSERT_TRUE(testsupport::waitUntil([&] { return configuration.projects().at(1).port.has_value(); }, 30s));
    EXPECT_EQ(configuration.projects().at(1).port, port);
    EXPECT_TRUE(configuration.projects().at(1).isRunning);
    EXPECT_FALSE(configuration.projects().at(0).isRunning);
    // A second look, had the add scheduled one, would have come due about when the first did.
    testsupport::waitUntil([] { return false; }, 1s);
    EXPECT_TRUE(dispatch::waitForWorkers(30s));
    EXPECT_EQ(detections, 1);

    parts.launcher.stopProject(id);
    EXPECT_TRUE(testsupport::waitUntil([&] {
        return !testsupport::canConnect(QStringLiteral("127.0.0.1"), port) &&
               parts.launcher.runningProjects().isEmpty() && !configuration.projects().at(1).isRunning;
    }));
    EXPECT_TRUE(dispatch::waitForWorkers(30s));
}
