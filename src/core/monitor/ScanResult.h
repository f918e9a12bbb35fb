// SPDX-License-Identifier: MIT
#pragma once

#include "monitor/ProcessInfo.h"

#include <QList>
#include <QString>

#include <optional>

// The outcome of a scan: the records found, or the error that stopped it.
struct ScanResult
{
    QList<ProcessInfo> processes;
    std::optional<QString> error;
    // A record was left out because its process ended, or its pid may have passed to another
    // process, while lsof ran: the next run reads afresh rather than reuse this one.
    bool leftOutRecords = false;
};

// The outcome of a blocking step that either succeeds or fails with readable text.
struct StepResult
{
    bool ok = true;
    QString error;
    bool survived = false; // the process outlived every signal; error says why
    // What the user should also know of a success: "no longer listening" (nothing was signalled),
    // or "port 3000 is listening again (PID 815)".
    QString note;
    bool listeningAgain = false; // the note says the port listens again

    static StepResult success() { return {}; }
    static StepResult failure(const QString& error)
    {
        StepResult result;
        result.ok = false;
        result.error = error;
        return result;
    }
    static StepResult stillRunning(const QString& reason)
    {
        StepResult result = failure(reason);
        result.survived = true;
        return result;
    }
};
