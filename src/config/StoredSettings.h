// SPDX-License-Identifier: MIT
#pragma once

#include "config/Types.h"

#include <QByteArray>
#include <QLatin1String>
#include <QList>

#include <optional>

// The stored form of the settings: one key per field, named after the field, and the JSON
// encoding of the two list fields that the store keeps as data.
namespace storedsettings {

inline constexpr QLatin1String kMonitoredPortRanges{"monitoredPortRanges"};
inline constexpr QLatin1String kIgnoredProcesses{"ignoredProcesses"};
inline constexpr QLatin1String kIgnoredPorts{"ignoredPorts"};
inline constexpr QLatin1String kScanInterval{"scanInterval"};
inline constexpr QLatin1String kEnableNotifications{"enableNotifications"};
inline constexpr QLatin1String kEnableDockerIntegration{"enableDockerIntegration"};
inline constexpr QLatin1String kLogLevel{"logLevel"};
inline constexpr QLatin1String kAppearanceMode{"appearanceMode"};
inline constexpr QLatin1String kProjects{"projects"};

// Compact JSON: [{"lowerBound":3000,"upperBound":9999}].
QByteArray encodePortRanges(const QList<PortRange>& ranges);
// The ranges in stored order, or nothing when any part does not decode. Both bounds must be
// JSON integers and the upper bound must not be below the lower one.
std::optional<QList<PortRange>> decodePortRanges(const QByteArray& json);

// Compact JSON objects with "name", "path", "packageManager", "isRunning" and, only when the
// project has one, "port". The id is never written.
QByteArray encodeProjects(const QList<ProjectConfig>& projects);
// The projects in stored order, each with a fresh id, or nothing when any object does not
// decode. Unknown members are ignored; a missing or null "port" means no port.
std::optional<QList<ProjectConfig>> decodeProjects(const QByteArray& json);

} // namespace storedsettings
