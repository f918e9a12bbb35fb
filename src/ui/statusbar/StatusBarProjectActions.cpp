// SPDX-License-Identifier: MIT
#include "statusbar/StatusBarProjectActions.h"

#include "projects/ProjectLauncher.h"

StatusBarProjectActions::StatusBarProjectActions(ProjectLauncher& launcher)
    : m_launcher(launcher)
{}

bool StatusBarProjectActions::startProject(const QUuid& id)
{
    m_launcher.startProject(id);
    return true;
}

void StatusBarProjectActions::scheduleDetection(const QUuid&)
{
    // The start itself looks for the port: scheduling here too would look twice.
}
