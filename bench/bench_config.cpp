// SPDX-License-Identifier: MIT
#include "config/Configuration.h"
#include "logging/Logger.h"
#include "support/MemorySettingsStore.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

// A large but believable configuration: 100 projects and 100 ranges.
void fill(Configuration& configuration)
{
    // Ranges step by ten ports and span six each, so i = 0 gives 3000-3005 and i = 99 gives
    // 3990-3995, with no two ranges overlapping.
    QList<PortRange> ranges;
    QList<ProjectConfig> projects;
    for (int i = 0; i < 100; ++i) {
        ranges.append(PortRange{3000 + i * 10, 3005 + i * 10});
        ProjectConfig project;
        project.name = QStringLiteral("project-%1").arg(i);
        project.path = QStringLiteral("/home/dev/code/project-%1").arg(i);
        // The package manager cycles through allPackageManagers by index modulo its size, so every
        // kind appears.
        project.packageManager = allPackageManagers[std::size_t(i) % allPackageManagers.size()];
        // Every third project is running (34 of the 100) and every even one has a port (50 of
        // them), so both set and unset fields get saved.
        project.isRunning = i % 3 == 0;
        if (i % 2 == 0)
            project.port = 5000 + i;
        projects.append(project);
    }
    configuration.setMonitoredPortRanges(ranges);
    configuration.setProjects(projects);
}

void BM_SaveSettings_MemoryStore(benchmark::State& state)
{
    // The memory store leaves out any file, so this times only turning the configuration into
    // settings values.
    Configuration configuration(std::make_shared<MemorySettingsStore>());
    fill(configuration);
    // Each iteration saves the same unchanged configuration.
    for (auto _ : state)
        configuration.saveSettings();
}
BENCHMARK(BM_SaveSettings_MemoryStore)->Unit(benchmark::kMicrosecond);

// Includes the write of the whole file through a temporary and its rename.
void BM_SaveSettings_SettingsFile(benchmark::State& state)
{
    QTemporaryDir folder;
    // The settings file lives inside the temporary folder, which QTemporaryDir removes when the
    // function returns.
    Configuration configuration(std::make_shared<QSettingsStore>(folder.filePath("tarnwick.conf")));
    fill(configuration);
    for (auto _ : state)
        configuration.saveSettings();
}
BENCHMARK(BM_SaveSettings_SettingsFile)->Unit(benchmark::kMicrosecond);

class NullSink final : public LogSink
{
public:
    // DoNotOptimize on the record's data keeps the compiler from dropping the formatting work that
    // produced it.
    void write(LogLevel, const QString& record) override { benchmark::DoNotOptimize(record.constData()); }
};

void BM_Log_Suppressed(benchmark::State& state)
{
    Logger logger(std::make_shared<NullSink>());
    // A debug record against a warning threshold, timed next to BM_Log_Written's error record with
    // no threshold set.
    logger.setThreshold(LogLevel::warning);
    for (auto _ : state)
        TW_LOG(logger, LogLevel::debug,
               QStringLiteral("Started %1 on port %2").arg(QStringLiteral("web")).arg(3000));
}
BENCHMARK(BM_Log_Suppressed);

void BM_Log_Written(benchmark::State& state)
{
    Logger logger(std::make_shared<NullSink>());
    for (auto _ : state)
        TW_LOG(logger, LogLevel::error,
               QStringLiteral("Started %1 on port %2").arg(QStringLiteral("web")).arg(3000));
}
BENCHMARK(BM_Log_Written);

} // namespace
