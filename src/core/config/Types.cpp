// SPDX-License-Identifier: MIT
#include "config/Types.h"

#include <QStringList>

namespace {

template <typename Enum, std::size_t N>
std::optional<Enum> fromRawText(const std::array<Enum, N>& cases, const QString& text)
{
    // A linear search comparing each case's raw text exactly, so "Dark" or an empty text reads as
    // nothing, and the first match wins.
    for (Enum value : cases) {
        if (rawText(value) == text)
            return value;
    }
    return std::nullopt;
}

} // namespace

QString rawText(LogLevel level)
{
    // The lower-case name from logLevelNames, so a stored logLevel and a record's upper-case tag
    // share one spelling.
    return logLevelName(level);
}

QString rawText(AppearanceMode mode)
{
    switch (mode) {
    case AppearanceMode::light:
        return QStringLiteral("light");
    case AppearanceMode::dark:
        return QStringLiteral("dark");
    case AppearanceMode::system:
        return QStringLiteral("system");
    }
    // Reached only by a value outside the listed cases, which gives an empty text; the same holds
    // for the switches below.
    return {};
}

QString rawText(PackageManager manager)
{
    switch (manager) {
    case PackageManager::npm:
        return QStringLiteral("npm");
    case PackageManager::yarn:
        return QStringLiteral("yarn");
    case PackageManager::pnpm:
        return QStringLiteral("pnpm");
    case PackageManager::bun:
        return QStringLiteral("bun");
    }
    return {};
}

std::optional<LogLevel> logLevelFromText(const QString& text)
{
    return fromRawText(allLogLevels, text);
}

std::optional<AppearanceMode> appearanceModeFromText(const QString& text)
{
    return fromRawText(allAppearanceModes, text);
}

std::optional<PackageManager> packageManagerFromText(const QString& text)
{
    return fromRawText(allPackageManagers, text);
}

QString launchCommand(PackageManager manager)
{
    // launchArguments splits these texts into argument words, so the words are separated by single
    // spaces.
    switch (manager) {
    case PackageManager::npm:
        return QStringLiteral("npm run dev");
    case PackageManager::yarn:
        return QStringLiteral("yarn dev");
    case PackageManager::pnpm:
        return QStringLiteral("pnpm dev");
    case PackageManager::bun:
        return QStringLiteral("bun dev");
    }
    return {};
}

QStringList launchArguments(PackageManager manager)
{
    // Splits on single spaces: "npm run dev" gives npm, run, dev, and "yarn dev" gives yarn, dev.
    return launchCommand(manager).split(u' ');
}

QString packageManagerIconName(PackageManager manager)
{
    switch (manager) {
    case PackageManager::npm:
        return QStringLiteral("cube.box");
    case PackageManager::yarn:
        return QStringLiteral("yarn");
    case PackageManager::pnpm:
        return QStringLiteral("speedometer");
    case PackageManager::bun:
        return QStringLiteral("bolt");
    }
    return {};
}
