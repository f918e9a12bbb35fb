// SPDX-License-Identifier: MIT
#pragma once

#include "config/Configuration.h"
#include "logging/Logger.h"
#include "platform/SystemLog.h"

// Logs, one warning each, what loading the stored settings skipped; each program calls it
// once, right after its logger exists (the configuration sits below the logger and cannot
// log by itself). Returns whether the warnings reached standard error that way, which they
// do when no journal is reachable.
inline bool logSettingsWarnings(Logger& logger, const Configuration& configuration)
{
    for (const QString& warning : configuration.loadWarnings())
        TW_LOG(logger, LogLevel::warning, warning);
    return logger.shouldLog(LogLevel::warning) && !systemlog::journalReachable();
}
