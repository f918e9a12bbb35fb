// SPDX-License-Identifier: MIT
#include "projects/PortDetection.h"

#include "config/Configuration.h"
#include "logging/Logger.h"
#include "monitor/LsofLine.h"
#include "monitor/LsofScanner.h"
#include "platform/ChildProcess.h"
#include "platform/Dispatch.h"
#include "platform/TextRules.h"
#include "projects/ServerProcesses.h"

#include <QPointer>
#include <QSet>

#include <algorithm>

namespace {

// The longest detection waits for its listing.
constexpr std::chrono::milliseconds kDetectionDeadline{20'000};

bool isDevServerName(QStringView command)
{
    const QString lowered = command.toString().toLower();
    for (const std::string_view fragment : devServerNameFragments) {
        if (lowered.contains(QLatin1StringView(fragment.data(), qsizetype(fragment.size()))))
            return true;
    }
    return false;
}

// The main-thread half of detection.
void applyDetectedPorts(Configuration& configuration, Logger& logger, const QUuid& id, const PortScan& scan)
{
    if (scan.error) {
        TW_LOG(logger, LogLevel::warning, QStringLiteral("Failed to detect project port: ") + *scan.error);
        return;
    }
    for (const DetectedListener& listener : scan.listeners) {
        QList<PortRange> ranges = configuration.monitoredPortRanges();
        const bool covered = std::any_of(ranges.cbegin(), ranges.cend(),
                                         [&](const PortRange& r) { return r.contains(listener.port); });
        if (!covered) {
            ranges.append({listener.port, listener.port});
            configuration.setMonitoredPortRanges(ranges);
            configuration.saveSettings();
        }
        configuration.updateProjectStatus(id, true, listener.port);
    }
}

} // namespace

std::optional<ProcessSpec> portDetectionSpec(const ProcessRunner& runner, QString* error)
{
    // The monitor's own full listing, so both always run lsof the same way.
    return lsofCommand(runner, {}, kDetectionDeadline, error);
}

QList<DetectedListener> parseDetectedListeners(const QByteArray& output)
{
    QList<DetectedListener> listeners;
    const QString text = text::decodeUtf8(output);
    for (const QStringView line : text::splitLines(text)) {
        const std::optional<LsofLine> fields = parseLsofLine(line);
        if (!fields || !isDevServerName(fields->command))
            continue;
        // The pid column only serves the process-group filter; a line without one still
        // names a port, so it is kept with pid 0.
        listeners.append({fields->pid.value_or(0), fields->port});
    }
    return listeners;
}

PortScan scanProjectPorts(ProcessRunner& runner, const std::optional<ProcessSpec>& plan,
                          const QString& planError, ServerProcesses* server)
{
    PortScan scan;
    // A launch of ours that never started, or whose processes have all ended, has no port;
    // anybody else's listener is not it.
    if (server && server->refresh().isEmpty())
        return scan;

    ProcessResult result;
    if (plan)
        result = runner.run(*plan);
    else
        result.error = planError;
    if (!result.completed()) {
        scan.error = result.error;
        return scan;
    }

    scan.listeners = parseDetectedListeners(result.output);
    if (server) {
        // Looked up after the listing, so that a process started meanwhile is known.
        const QList<ProcessIdentity> ours = server->refresh();
        QSet<qint64> pids;
        for (const ProcessIdentity& process : ours)
            pids.insert(process.pid);
        scan.listeners.removeIf(
            [&](const DetectedListener& listener) { return !pids.contains(listener.pid); });
    }
    return scan;
}

void detectProjectPort(Configuration& configuration, ProcessRunner& runner, Logger& logger, const QUuid& id,
                       std::shared_ptr<ServerProcesses> server, std::function<void()> finished)
{
    if (!configuration.project(id)) {
        if (finished)
            finished();
        return;
    }
    QString planError;
    std::optional<ProcessSpec> plan = portDetectionSpec(runner, &planError);
    // lsof may take up to its deadline: never on the main thread.
    dispatch::onWorker([weakConfiguration = QPointer<Configuration>(&configuration), runner = &runner,
                        logger = &logger, plan = std::move(plan), planError, server = std::move(server), id,
                        finished = std::move(finished)] {
        PortScan scan = scanProjectPorts(*runner, plan, planError, server.get());
        dispatch::onMain(weakConfiguration,
                         [weakConfiguration, logger, scan = std::move(scan), id, finished] {
                             applyDetectedPorts(*weakConfiguration, *logger, id, scan);
                             if (finished)
                                 finished();
                         });
    });
}
