// SPDX-License-Identifier: MIT
#include "monitor/ProcessFilter.h"

#include <algorithm>

QList<ProcessInfo> filterProcesses(const QList<ProcessInfo>& processes, const QList<PortRange>& ranges,
                                   const QSet<QString>& ignoredProcesses, const QSet<qint64>& ignoredPorts)
{
    QList<ProcessInfo> kept;
    for (const ProcessInfo& entry : processes) {
        const bool inRange =
            ranges.isEmpty() || std::any_of(ranges.begin(), ranges.end(),
                                            [&](const PortRange& r) { return r.contains(entry.port); });
        if (!inRange)
            continue;
        // Members are compared as stored: the settings keep them lower-cased already.
        if (!ignoredProcesses.isEmpty() && ignoredProcesses.contains(entry.name.toLower()))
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
