// SPDX-License-Identifier: MIT
#pragma once

#include "config/Types.h"

#include <QByteArray>
#include <QLatin1String>
#include <QList>
#include <QString>
#include <QStringList>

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

// The ports a range or an ignored port may name.
inline constexpr qint64 kLowestPort = 1;
inline constexpr qint64 kHighestPort = 65535;
// Where every check of a port number (stored, typed in the settings or on the command line) looks.
inline constexpr bool isPort(qint64 value)
{
    return value >= kLowestPort && value <= kHighestPort;
}

// A stored list read element by element: the usable elements in stored order, and a plain
// line for each element that was skipped ("element 2 ({...}): the upper bound is below the
// lower bound"), or, when the value cannot be read as a list at all, why.
template <typename T>
struct DecodedList
{
    QList<T> values;
    QStringList skipped;
    std::optional<QString> unreadable; // set: values and skipped are empty
};

// Compact JSON: [{"lowerBound":3000,"upperBound":9999}].
QByteArray encodePortRanges(const QList<PortRange>& ranges);
// Both bounds must be JSON integers naming ports, the upper one not below the lower one.
DecodedList<PortRange> decodePortRanges(const QByteArray& json);

// Compact JSON objects with "name", "path", "packageManager", "isRunning" and, only when the
// project has one, "port". The id is never written.
QByteArray encodeProjects(const QList<ProjectConfig>& projects);
// Each project gets a fresh id. Unknown members are ignored; a missing or null "port" means
// no port.
DecodedList<ProjectConfig> decodeProjects(const QByteArray& json);

// A stored value as a message quotes it: cut short when it is long.
QString shortened(const QString& text);
// The line for one skipped element, numbered from 1.
QString skippedElement(qsizetype index, const QString& shown, const QString& reason);

} // namespace storedsettings
