// SPDX-License-Identifier: MIT
#include "statusbar/StatusBarProjectActions.h"

#include "projects/PortDetection.h"
#include "projects/ProjectLauncher.h"
#include "statusbar/StatusBarController.h"

StatusBarProjectActions::StatusBarProjectActions(Configuration& configuration, ProcessRunner& runner)
    : m_configuration(configuration)
    , m_runner(runner)
{}

bool StatusBarProjectActions::startProject(qsizetype index)
{
    const QPointer<StatusBarController> controller = StatusBarController::shared();
    if (!controller)
        return false;
    controller->startProjectAtIndex(index);
    return true;
}

void StatusBarProjectActions::scheduleDetection(qsizetype index, const QUuid& id)
{
    // With a controller, detection only counts listeners of the server it started.
    const QPointer<StatusBarController> controller = StatusBarController::shared();
    ProjectLauncher* launcher = controller ? &controller->projectLauncher() : nullptr;
    scheduleProjectPortDetection(m_configuration, m_runner, index, id, launcher);
}
