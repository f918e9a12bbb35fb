// SPDX-License-Identifier: MIT
#pragma once

// Compiles where the configuration is linked.
#include "config/Types.h"

#include <QString>

#include <optional>

// A project in a folder named after it under /home/dev.
inline ProjectConfig makeProject(const QString& name, PackageManager manager = PackageManager::npm,
                                 std::optional<qint64> port = std::nullopt, bool running = false)
{
    ProjectConfig project;
    project.name = name;
    project.path = QStringLiteral("/home/dev/") + name;
    project.packageManager = manager;
    project.isRunning = running;
    project.port = port;
    return project;
}
