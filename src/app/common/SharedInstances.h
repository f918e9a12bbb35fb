// SPDX-License-Identifier: MIT
#pragma once

#include "config/Configuration.h"
#include "logging/Logger.h"
#include "platform/ChildProcess.h"
#include "platform/ProcessTable.h"

// The class-level instances of the two programs. Only their mains and commands (app/) reach
// them; every library is handed what it uses by constructor. Each is created on first use,
// from any thread, and never deleted: workers may still log or run tools while the program
// exits.
namespace shared {

// On the user's settings file; what its load skipped is logged through logger(). Owned by
// the main thread, whichever thread asked first.
Configuration& configuration();
// The platform log, its threshold kept at the configured level.
Logger& logger();
// The system's child-process facility and process table.
ProcessRunner& processRunner();
ProcessTable& processTable();

} // namespace shared
