// SPDX-License-Identifier: MIT
#include "projects/PortDetection.h"

#include "config/Configuration.h"
#include "monitor/LsofScanner.h"
#include "platform/ChildProcess.h"
#include "platform/Dispatch.h"
#include "platform/TextRules.h"
#include "projects/ProjectLauncher.h"

#include <QPointer>

#include <algorithm>
#include <cstdio>
#include <sys/types.h>
#include <unistd.h>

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

// The project's position now: where it was scheduled if it is still there, else wherever
// it moved; -1 when it is gone. Never another project's position.
qsizetype currentPosition(const Configuration& configuration, qsizetype index, const QUuid& id)
{
    const QList<ProjectConfig> projects = configuration.projects();
    if (index >= 0 && index < projects.size() && projects.at(index).id == id)
        return index;
    return configuration.indexOfProject(id);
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
        const QList<QStringView> fields = text::splitFields(line);
        if (fields.size() < 9)
            continue;
        if (!isDevServerName(fields.at(0)))
            continue;
        const QStringView socketName = fields.at(8);
        const qsizetype colon = socketName.lastIndexOf(u':');
        if (colon < 0)
            continue;
        const std::optional<qint64> port = text::parseInteger(socketName.mid(colon + 1));
        if (!port)
            continue;
        // The pid column only serves the process-group filter; a line without one still
        // names a port, so it is kept with pid 0.
        listeners.append({text::parseInteger(fields.at(1)).value_or(0), *port});
    }
    return listeners;
}

QList<DetectedListener> listenersInProcessGroup(const QList<DetectedListener>& listeners, qint64 processGroup)
{
    QList<DetectedListener> kept;
    for (const DetectedListener& listener : listeners) {
        if (listener.pid <= 0)
            continue;
        const pid_t group = ::getpgid(pid_t(listener.pid));
        if (group > 0 && qint64(group) == processGroup)
            kept.append(listener);
    }
    return kept;
}

void detectProjectPortAtIndex(Configuration& configuration, ProcessRunner& runner, qsizetype index,
                              const QUuid& id, const ProjectLauncher* launcher)
{
    if (currentPosition(configuration, index, id) < 0)
        return;

    QString error;
    const std::optional<ProcessSpec> plan = portDetectionSpec(runner, &error);
    ProcessResult result;
    if (plan)
        result = runner.run(*plan);
    else
        result.error = error;
    if (!result.completed()) {
        const QByteArray line =
            QStringLiteral("Failed to detect project port: %1\n").arg(result.error).toUtf8();
        std::fputs(line.constData(), stdout);
        std::fflush(stdout);
        return;
    }

    QList<DetectedListener> listeners = parseDetectedListeners(result.output);
    // Any listener named like a server would otherwise do, an editor's language server
    // included; when we run this project's server, only its own processes can be it.
    if (launcher) {
        if (const std::optional<qint64> group = launcher->serverProcessGroup(id))
            listeners = listenersInProcessGroup(listeners, *group);
    }

    for (const DetectedListener& listener : listeners) {
        QList<PortRange> ranges = configuration.monitoredPortRanges();
        const bool covered = std::any_of(ranges.cbegin(), ranges.cend(),
                                         [&](const PortRange& r) { return r.contains(listener.port); });
        if (!covered) {
            ranges.append({listener.port, listener.port});
            configuration.setMonitoredPortRanges(ranges);
            configuration.saveSettings();
        }
        const qsizetype position = currentPosition(configuration, index, id);
        if (position >= 0)
            configuration.updateProjectStatus(position, true, listener.port);
    }
}

void scheduleProjectPortDetection(Configuration& configuration, ProcessRunner& runner, qsizetype index,
                                  const QUuid& id, ProjectLauncher* launcher, std::chrono::milliseconds delay)
{
    QPointer<ProjectLauncher> weakLauncher(launcher);
    dispatch::onMainAfter(delay, &configuration, [&configuration, &runner, index, id, weakLauncher] {
        detectProjectPortAtIndex(configuration, runner, index, id, weakLauncher.data());
    });
}
