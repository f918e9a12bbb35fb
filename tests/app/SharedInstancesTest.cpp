// SPDX-License-Identifier: MIT
// The programs' class-level instances, as their mains reach them.
#include "common/SharedInstances.h"

#include <QThread>

#include <gtest/gtest.h>

#include <thread>

TEST(SharedInstances, CreatedOnceFromRacingThreadsOwnedByTheMainThreadAndTheLoggerFollows)
{
    // The shared configuration reads the user's real store; CTest points that at a private
    // folder.
    if (qEnvironmentVariableIsEmpty("XDG_CONFIG_HOME"))
        GTEST_SKIP() << "needs XDG_CONFIG_HOME pointing at a scratch folder";
    Configuration* seen[4] = {};
    std::thread threads[4];
    for (int i = 0; i < 4; ++i)
        threads[i] = std::thread([&seen, i] { seen[i] = &shared::configuration(); });
    for (std::thread& thread : threads)
        thread.join();
    for (Configuration* configuration : seen)
        EXPECT_EQ(configuration, &shared::configuration());
    Configuration& configuration = shared::configuration();
    EXPECT_EQ(configuration.thread(), QThread::currentThread());

    // The logger's threshold is the configured level, and follows it.
    const LogLevel before = configuration.logLevel();
    EXPECT_EQ(shared::logger().threshold(), before);
    for (const LogLevel level : {LogLevel::error, LogLevel::debug}) {
        configuration.setLogLevel(level);
        EXPECT_EQ(shared::logger().threshold(), level);
    }
    configuration.setLogLevel(before);
}
