// SPDX-License-Identifier: MIT
#pragma once

#include "settings/ProjectActions.h"

class ProjectLauncher;

// What the Projects tab's add sets in motion in the tray program: the launcher starts the
// server, and its start looks for the port once the server has launched (a launch that
// failed has no port to find), so scheduling does nothing more.
class StatusBarProjectActions final : public ProjectActions
{
public:
    explicit StatusBarProjectActions(ProjectLauncher& launcher);

    bool startProject(const QUuid& id) override;
    void scheduleDetection(const QUuid& id) override;

private:
    ProjectLauncher& m_launcher;
};
