// SPDX-License-Identifier: MIT
#pragma once

#include "support/RecordingLogSink.h"

#include "config/Configuration.h"
#include "logging/Logger.h"
#include "monitor/ProcessMonitor.h"
#include "platform/ChildProcess.h"
#include "platform/Dispatch.h"
#include "platform/ProcessTable.h"
#include "projects/ProjectLauncher.h"
#include "statusbar/StatusBarController.h"
#include "statusbar/StatusBarProjectActions.h"
#include "support/TestSupport.h"

#include <chrono>
#include <memory>

// What a controller works with, built as the tray program's main builds it: a logger that
// keeps its records here, the given monitor (a real one on the system's tools when none is
// given), a launcher on the system's tools and the actions the settings window gets.
class ControllerParts
{
public:
    ControllerParts(Configuration& configuration, ErrorPresenter& errors,
                    std::unique_ptr<ProcessMonitor> monitor = nullptr, ProcessTable& table = systemTable())
        : m_configuration(configuration)
        , m_errors(errors)
        , logger(log)
        , monitor(monitor ? std::move(monitor)
                          : std::make_unique<ProcessMonitor>(configuration, systemRunner(), table, logger))
        , launcher(configuration, *this->monitor, systemRunner(), table, logger)
        , actions(launcher)
    {
        followLogLevel(logger, configuration);
    }

    // A cycle or kill still on a worker reaches the configuration, the logger and the
    // runner; in a test they go when the test ends, so their work ends first.
    ~ControllerParts() { dispatch::waitForWorkers(std::chrono::seconds(30)); }

    ControllerParts(const ControllerParts&) = delete;
    ControllerParts& operator=(const ControllerParts&) = delete;

    StatusBarController::Parts parts()
    {
        return {m_configuration, logger, *monitor, launcher, m_errors, &actions};
    }

private:
    Configuration& m_configuration;
    ErrorPresenter& m_errors;

public:
    std::shared_ptr<RecordingLogSink> log = std::make_shared<RecordingLogSink>();
    Logger logger;
    std::unique_ptr<ProcessMonitor> monitor;
    ProjectLauncher launcher;
    StatusBarProjectActions actions;
};
