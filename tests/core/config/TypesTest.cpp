// SPDX-License-Identifier: MIT
#include "config/Types.h"

#include <gtest/gtest.h>

// Each text list is indexed by position in the matching all* array, so the list must follow the
// array's order, and the test checks both directions: enum to text and text back to the same enum.
TEST(TypesTest, RawTextsRoundTripInCaseOrder)
{
    const QStringList levels{"debug", "info", "warning", "error"};
    for (std::size_t i = 0; i < allLogLevels.size(); ++i) {
        EXPECT_EQ(rawText(allLogLevels[i]), levels[qsizetype(i)]);
        EXPECT_EQ(logLevelFromText(levels[qsizetype(i)]), allLogLevels[i]);
    }
    const QStringList modes{"light", "dark", "system"};
    for (std::size_t i = 0; i < allAppearanceModes.size(); ++i) {
        EXPECT_EQ(rawText(allAppearanceModes[i]), modes[qsizetype(i)]);
        EXPECT_EQ(appearanceModeFromText(modes[qsizetype(i)]), allAppearanceModes[i]);
    }
    const QStringList managers{"npm", "yarn", "pnpm", "bun"};
    for (std::size_t i = 0; i < allPackageManagers.size(); ++i) {
        EXPECT_EQ(rawText(allPackageManagers[i]), managers[qsizetype(i)]);
        EXPECT_EQ(packageManagerFromText(managers[qsizetype(i)]), allPackageManagers[i]);
    }
}

// Parsing accepts only the exact lowercase words, so changed case, surrounding spaces, empty text
// and short forms such as "warn" all give nullopt.
TEST(TypesTest, TextConversionIsExactAndCaseSensitive)
{
    for (const char* text : {"Debug", "DEBUG", "WARNING", " info", "info ", "", "warn"})
        EXPECT_EQ(logLevelFromText(QString::fromLatin1(text)), std::nullopt) << text;
    EXPECT_EQ(appearanceModeFromText(QStringLiteral("System")), std::nullopt);
    EXPECT_EQ(packageManagerFromText(QStringLiteral("NPM")), std::nullopt);
    EXPECT_EQ(packageManagerFromText(QStringLiteral("deno")), std::nullopt);
}

// The enum order itself carries severity, so reordering the values would change these comparisons.
TEST(TypesTest, LogLevelsAreOrderedBySeverity)
{
    EXPECT_LT(LogLevel::debug, LogLevel::info);
    EXPECT_LT(LogLevel::info, LogLevel::warning);
    EXPECT_LT(LogLevel::warning, LogLevel::error);
}

TEST(TypesTest, LaunchCommandsAndTheirWords)
{
    // Each case ties a manager to its shell command, that command split on spaces, and an icon
    // name.
    struct Case
    {
        PackageManager manager;
        const char* command;
        QStringList words;
        const char* icon;
    };
    const Case cases[] = {
        {PackageManager::npm, "npm run dev", {"npm", "run", "dev"}, "cube.box"},
        {PackageManager::yarn, "yarn dev", {"yarn", "dev"}, "yarn"},
        {PackageManager::pnpm, "pnpm dev", {"pnpm", "dev"}, "speedometer"},
        {PackageManager::bun, "bun dev", {"bun", "dev"}, "bolt"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(launchCommand(c.manager), QString::fromLatin1(c.command));
        // The words match the command split on spaces: "npm run dev" gives three words, "yarn dev"
        // gives two.
        EXPECT_EQ(launchArguments(c.manager), c.words);
        EXPECT_EQ(packageManagerIconName(c.manager), QString::fromLatin1(c.icon));
    }
}

// Default construction must give each project its own non-null id; 36 characters is the hyphenated
// UUID form without braces.
TEST(TypesTest, NewProjectsGetDistinctIds)
{
    const ProjectConfig first;
    const ProjectConfig second;
    EXPECT_FALSE(first.id.isNull());
    EXPECT_NE(first.id, second.id);
    EXPECT_EQ(first.idText().size(), 36);
    EXPECT_FALSE(first.isRunning);
    EXPECT_EQ(first.port, std::nullopt);
}
