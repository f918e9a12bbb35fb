// SPDX-License-Identifier: MIT
#pragma once

#include "monitor/ScanResult.h"

#include <chrono>

class ProcessRunner;
class ProcessTable;

// How long each step of ending a process may take.
struct KillTiming
{
    std::chrono::milliseconds grace{2000};        // after TERM, the longest wait for the process to end
    std::chrono::milliseconds afterKill{1000};    // after KILL, the longest wait before calling it a failure
    std::chrono::milliseconds toolDeadline{5000}; // each run of kill or ps
};

// Ends the process (pid, startTime) politely: kill -TERM, a wait of at most grace for it to
// end, then ps -p and kill -KILL only when it is still there. Never signals a pid that now
// belongs to another process (a start time that differs): that entry has already ended.
// Fails when a tool cannot run, or at once, without any child, for a pid of 0 or below
// (kill would read those as a whole process group or every process we may signal), and
// when the process still exists at the end, with the reason ("Operation not permitted",
// "still running after SIGKILL"). startTime 0 means unknown: the pid alone is trusted.
StepResult killPid(ProcessRunner& runner, const ProcessTable& table, qint64 pid, quint64 startTime,
                   const KillTiming& timing);

// "lsof is not installed (Debian package: lsof)".
QString missingToolMessage(const QString& tool, const QString& package);
