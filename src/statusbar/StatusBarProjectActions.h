// SPDX-License-Identifier: MIT
#pragma once

#include "settings/ProjectActions.h"

class Configuration;
class Logger;
class ProcessRunner;

// What the Projects tab's add sets in motion in the running program: the server starts
// through the status-bar controller when one exists, whose launcher looks for its port 3.0 s
// after the launch; without a controller, port detection is scheduled 3.0 s later here.
class StatusBarProjectActions final : public ProjectActions
{
public:
    StatusBarProjectActions(Configuration& configuration, ProcessRunner& runner, Logger& logger);

    bool startProject(qsizetype index) override;
    void scheduleDetection(qsizetype index, const QUuid& id) override;

private:
    Configuration& m_configuration;
    ProcessRunner& m_runner;
    Logger& m_logger;
};
