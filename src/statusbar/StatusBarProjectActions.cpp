// SPDX-License-Identifier: MIT
#include "statusbar/StatusBarProjectActions.h"

#include "projects/PortDetection.h"
#include "statusbar/StatusBarController.h"

StatusBarProjectActions::StatusBarProjectActions(Configuration& configuration, ProcessRunner& runner,
                                                 Logger& logger)
    : m_configuration(configuration)
    , m_runner(runner)
    , m_logger(logger)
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
    // With a controller the start itself looks for the port once the server has launched
    // (and a launch that failed has no port to find): scheduling here too would look twice.
    if (StatusBarController::shared())
        return;
    scheduleProjectPortDetection(m_configuration, m_runner, m_logger, index, id);
}
