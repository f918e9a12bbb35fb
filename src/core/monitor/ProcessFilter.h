// SPDX-License-Identifier: MIT
#pragma once

#include "config/Types.h"
#include "monitor/ProcessInfo.h"

#include <QSet>

// Keeps the entries the user wants to see, in input order: the port must lie in one of the
// ranges (any port when there are none), the name must not be an ignored one (compared
// without regard to case; an ignored name longer than the kernel's 15 bytes also matches the
// entry's full names), and the port must not be ignored.
QList<ProcessInfo> filterProcesses(const QList<ProcessInfo>& processes, const QList<PortRange>& ranges,
                                   const QSet<QString>& ignoredProcesses, const QSet<qint64>& ignoredPorts);

// Drops the docker-proxy (and podman rootlessport) listeners that sit on a port a container publishes. The
// container's own entry stands for that port: ending the proxy would leave the container running with its
// port still taken, while stopping the container frees it.
QList<ProcessInfo> withoutDockerProxies(const QList<ProcessInfo>& listeners,
                                        const QList<ProcessInfo>& containers);
