// SPDX-License-Identifier: MIT
#pragma once

#include "Printers.h"
#include "config/Configuration.h"
#include "support/ProjectConfigs.h"
#include "support/RecordingLogSink.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <vector>

// Loads configurations that each log into a recording of their own, so that a test reads
// back what a given load skipped. Keeps the loggers for as long as it lives.
class LoggedLoads
{
public:
    std::unique_ptr<Configuration> load(std::shared_ptr<SettingsStore> store)
    {
        auto sink = std::make_shared<RecordingLogSink>();
        m_loggers.push_back(std::make_unique<Logger>(sink));
        auto configuration = std::make_unique<Configuration>(std::move(store), *m_loggers.back());
        m_sinks[configuration.get()] = sink;
        return configuration;
    }

    // The messages of the warnings the configuration's load logged, in order.
    QStringList warnings(const Configuration& configuration) const
    {
        QStringList messages;
        for (const QString& record : m_sinks.at(&configuration)->records(LogLevel::warning))
            messages.append(record.section(QLatin1String(" - "), 1));
        return messages;
    }

private:
    std::vector<std::unique_ptr<Logger>> m_loggers;
    std::map<const Configuration*, std::shared_ptr<RecordingLogSink>> m_sinks;
};

// Checks every field against the values a first launch must show: the defaults, with the
// two switches false because a missing truth value loads as false.
inline void expectFirstLaunchValues(const Configuration& configuration)
{
    EXPECT_EQ(configuration.monitoredPortRanges(), (QList<PortRange>{{3000, 9999}}));
    EXPECT_EQ(configuration.ignoredProcesses(), (QSet<QString>{"system", "kernel", "launchd"}));
    EXPECT_EQ(configuration.ignoredPorts(), (QSet<qint64>{22, 80, 443, 53}));
    EXPECT_EQ(configuration.scanInterval(), 5.0);
    EXPECT_FALSE(configuration.enableNotifications());
    EXPECT_FALSE(configuration.enableDockerIntegration());
    EXPECT_EQ(configuration.logLevel(), LogLevel::info);
    EXPECT_EQ(configuration.appearanceMode(), AppearanceMode::system);
    EXPECT_TRUE(configuration.projects().isEmpty());
}

// Projects compare equal apart from their ids, which are made afresh on every load.
inline void expectSameProjectsIgnoringIds(const QList<ProjectConfig>& actual,
                                          const QList<ProjectConfig>& expected)
{
    ASSERT_EQ(actual.size(), expected.size());
    for (qsizetype i = 0; i < actual.size(); ++i) {
        ProjectConfig withExpectedId = actual[i];
        withExpectedId.id = expected[i].id;
        EXPECT_TRUE(withExpectedId == expected[i]) << "project " << i;
        EXPECT_NE(actual[i].id, expected[i].id) << "project " << i << " kept its id";
    }
}
