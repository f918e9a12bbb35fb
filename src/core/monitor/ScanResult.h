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
};

// The outcome of a blocking step that either succeeds or fails with readable text.
struct StepResult
{
    bool ok = true;
    QString error;
    bool survived = false; // the process outlived every signal; error says why

    static StepResult success() { return {}; }
    static StepResult failure(const QString& error) { return {false, error}; }
    static StepResult stillRunning(const QString& reason) { return {false, reason, true}; }
};
