// SPDX-License-Identifier: MIT
#pragma once

#include "monitor/ScanResult.h"

#include <chrono>
#include <functional>

class ProcessRunner;
class ProcessTable;

// How long each step of ending a process may take: for the kill path and Stop Server alike.
struct KillTiming
{
    std::chrono::milliseconds grace{2000};        // after TERM, the longest wait for the process to end
    std::chrono::milliseconds afterKill{1000};    // after KILL, the longest wait before calling it a failure
    std::chrono::milliseconds toolDeadline{5000}; // each run of kill or ps (the kill path's tools)
};

// What the caller's step of sending one signal came to.
enum class SignalStep {
    sent,
    notSent, // not needed: the sequence goes on without waiting for it
    stop,    // the caller has its answer: the sequence ends here
};

// How far the sequence went.
enum class Ending {
    stopped,        // a step said stop
    endedAfterTerm, // ended within the grace period
    killed,         // KILL sent, and up to afterKill waited for the end (which may not have come)
    notKilled,      // the KILL step sent nothing
};

// The one sequence of ending something: TERM, up to timing.grace for it to end, then KILL and up
// to timing.afterKill for it to end. `signal` sends SIGTERM or SIGKILL to whatever the caller ends;
// `waitUntilEnded` waits at most the time it is given and says whether everything has ended.
// Blocks: for a worker.
Ending endGracefully(const std::function<SignalStep(int signal)>& signal,
                     const std::function<bool(std::chrono::milliseconds)>& waitUntilEnded,
                     const KillTiming& timing);

// Ends the process (pid, startTime) that listens on port, politely: TERM, a wait of at most
// grace for it to end, then ps -p and KILL only when it is still there. Each signal goes only to
// that process while it still holds a socket listening on the port, pinned with a pidfd where
// the system has them (else kill runs after a start-time and socket check): a pid that has
// passed to another process, or no longer listens there, is not signalled and counts as ended
// ("no longer listening"). A success notes a port that listens again, by another process, before
// the grace period after the TERM is over ("port 3000 is listening again (PID 815)").
// Fails when a tool cannot run, or at once, without any child, for a pid of 0 or below
// (kill would read those as a whole process group or every process we may signal), and
// when the process still exists at the end, with the reason ("Operation not permitted",
// "still running after SIGKILL"). startTime 0 means unknown: the pid alone is trusted.
// The tools' own messages are captured, never passed on. onEnded, when given, is called as soon
// as the process has ended, before the port is watched.
StepResult killPid(ProcessRunner& runner, const ProcessTable& table, qint64 pid, quint64 startTime,
                   qint64 port, const KillTiming& timing, const std::function<void()>& onEnded = {});

// "lsof is not installed (Debian package: lsof)".
QString missingToolMessage(const QString& tool, const QString& package);
