// SPDX-License-Identifier: MIT
#pragma once

#include "monitor/ScanResult.h"

#include <chrono>

class ProcessRunner;

// Ends a process politely: kill -TERM, a pause of grace, then ps -p, and kill -KILL only
// when ps still finds it. Blocks for at least grace. Fails only when a child cannot start,
// or at once, without any child, for a pid of 0 or below: kill would read those as a whole
// process group or as every process we may signal.
StepResult killPid(ProcessRunner& runner, qint64 pid, std::chrono::milliseconds grace);
