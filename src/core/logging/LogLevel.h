// SPDX-License-Identifier: MIT
#pragma once

#include <QLatin1String>

#include <array>
#include <cstddef>

// How much a record matters; the logger passes those at or above its threshold.
enum class LogLevel { debug, info, warning, error }; // ordered by severity

// Every level with its name: the stored setting's value, and (in upper case) the tag of a
// record. Least severe first.
struct LogLevelName
{
    LogLevel level;
    QLatin1String name;
};
inline constexpr std::array<LogLevelName, 4> logLevelNames{{
    {LogLevel::debug, QLatin1String("debug")},
    {LogLevel::info, QLatin1String("info")},
    {LogLevel::warning, QLatin1String("warning")},
    {LogLevel::error, QLatin1String("error")},
}};

// Every level, least severe first.
inline constexpr std::array<LogLevel, logLevelNames.size()> allLogLevels = [] {
    std::array<LogLevel, logLevelNames.size()> levels{};
    for (std::size_t i = 0; i < levels.size(); ++i)
        levels[i] = logLevelNames[i].level;
    return levels;
}();

// The level's name from the table above.
constexpr QLatin1String logLevelName(LogLevel level)
{
    for (const LogLevelName& entry : logLevelNames) {
        if (entry.level == level)
            return entry.name;
    }
    return QLatin1String("");
}
