// SPDX-License-Identifier: MIT
#include "monitor/ProcessFilter.h"

#include <algorithm>

namespace {

// The kernel keeps at most this many bytes of a process's name.
constexpr qsizetype kKernelNameLength = 15;

} // namespace

QList<ProcessInfo> filterProcesses(const QList<ProcessInfo>& processes, const QList<PortRange>& ranges,
                                   const QSet<QString>& ignoredProcesses, const QSet<qint64>& ignoredPorts)
{
    // Entries are compared as typed, whatever their case: a hand-edited file keeps capitals.
    QSet<QString> names;
    QSet<QString> longNames; // too long for the kernel's name: matched against the full names
    for (const QString& name : ignoredProcesses) {
        names.insert(name.toCaseFolded());
        if (name.toUtf8().size() > kKernelNameLength)
            longNames.insert(name.toCaseFolded());
    }
    const auto isIgnored = [&](const ProcessInfo& entry) {
        if (names.contains(entry.name.toCaseFolded()))
            return true;
        return !longNames.isEmpty() &&
               std::any_of(entry.fullNames.begin(), entry.fullNames.end(),
                           [&](const QString& full) { return longNames.contains(full.toCaseFolded()); });
    };

    QList<ProcessInfo> kept;
    for (const ProcessInfo& entry : processes) {
        const bool inRange =
            ranges.isEmpty() || std::any_of(ranges.begin(), ranges.end(),
                                            [&](const PortRange& r) { return r.contains(entry.port); });
        if (!inRange)
            continue;
        if (!names.isEmpty() && isIgnored(entry))
            continue;
        if (ignoredPorts.contains(entry.port))
            continue;
        kept.append(entry);
    }
    return kept;
}

QList<ProcessInfo> withoutDockerProxies(const QList<ProcessInfo>& listeners,
                                        const QList<ProcessInfo>& containers)
{
    if (containers.isEmpty())
        return listeners;
    QSet<qint64> publishedPorts;
    for (const ProcessInfo& container : containers)
        publishedPorts.insert(container.port);

    QList<ProcessInfo> kept;
    kept.reserve(listeners.size());
    for (const ProcessInfo& listener : listeners) {
        // lsof cuts command names to nine characters, so docker-proxy shows as docker-pr;
        // podman's rootlessport forwards a rootless container's port the same way.
        const bool isProxy = listener.name.startsWith(QLatin1StringView("docker-pr")) ||
                             listener.name.startsWith(QLatin1StringView("rootlessp"));
        if (isProxy && publishedPorts.contains(listener.port))
            continue;
        kept.append(listener);
    }
    return kept;
}
