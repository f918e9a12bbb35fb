// SPDX-License-Identifier: MIT
#pragma once

#include "logging/LogLevel.h"

#include <QList>
#include <QString>
#include <QUuid>

#include <array>
#include <optional>

// The three enumerations convert to and from their raw texts, case-sensitively.

enum class AppearanceMode { light, dark, system };
enum class PackageManager { npm, yarn, pnpm, bun };

inline constexpr std::array allAppearanceModes{AppearanceMode::light, AppearanceMode::dark,
                                               AppearanceMode::system};
inline constexpr std::array allPackageManagers{PackageManager::npm, PackageManager::yarn,
                                               PackageManager::pnpm, PackageManager::bun};

QString rawText(LogLevel level);
QString rawText(AppearanceMode mode);
QString rawText(PackageManager manager);

std::optional<LogLevel> logLevelFromText(const QString& text);
std::optional<AppearanceMode> appearanceModeFromText(const QString& text);
std::optional<PackageManager> packageManagerFromText(const QString& text);

// A closed range of ports, both bounds included. Also the stored form of one range.
struct PortRange
{
    qint64 lowerBound = 0;
    qint64 upperBound = 0;

    bool contains(qint64 port) const { return lowerBound <= port && port <= upperBound; }
    friend bool operator==(const PortRange&, const PortRange&) = default;
};

// The canonical 36-character text of a project id, the key of its running server.
inline QString projectKey(const QUuid& id)
{
    return id.toString(QUuid::WithoutBraces);
}

// One configured project. The id is made afresh whenever a project is created or loaded.
struct ProjectConfig
{
    QUuid id = QUuid::createUuid();
    QString name;
    QString path;
    PackageManager packageManager = PackageManager::npm;
    bool isRunning = false;
    std::optional<qint64> port;

    // The canonical 36-character form of the id, used as a key for running servers.
    QString idText() const { return projectKey(id); }
    friend bool operator==(const ProjectConfig&, const ProjectConfig&) = default;
};

// The command that starts a project's development server, e.g. "npm run dev".
QString launchCommand(PackageManager manager);
// Its words, as passed after /usr/bin/env.
QStringList launchArguments(PackageManager manager);
// The symbol name shown for a package manager.
QString packageManagerIconName(PackageManager manager);
