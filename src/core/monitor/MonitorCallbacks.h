// SPDX-License-Identifier: MIT
#pragma once

#include "monitor/ProcessMonitor.h"

#include <QObject>

#include <functional>

// A monitor delegate made of functions, for a user that waits on the monitor in a local event
// loop (the command line, tests, tools): each one that is set is called as the delegate is.
class MonitorCallbacks final : public QObject, public ProcessMonitorDelegate
{
public:
    using Termination =
        std::function<void(const ProcessInfo& entry, bool ok, const QString& error, const QString& note)>;

    std::function<void()> updated;
    std::function<void(const QString& description)> failed;
    Termination terminationFinished;

    void didUpdateProcesses() override
    {
        if (updated)
            updated();
    }
    void didEncounterError(const QString& description) override
    {
        if (failed)
            failed(description);
    }
    void didFinishTermination(const ProcessInfo& entry, bool ok, const QString& error,
                              const QString& note) override
    {
        if (terminationFinished)
            terminationFinished(entry, ok, error, note);
    }
};
