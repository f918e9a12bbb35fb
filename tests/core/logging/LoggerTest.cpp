// SPDX-License-Identifier: MIT
#include "logging/Logger.h"
#include "logging/LogLevel.h"

#include <gtest/gtest.h>

#include <QMutex>
#include <QMutexLocker>

#include <thread>
#include <utility>

namespace {

// Keeps every finished record instead of sending it to the journal.
class CapturingSink final : public LogSink
{
public:
    // Runs on whichever thread logs, so each append happens under the lock; the level is kept
    // beside the finished text so tests can check both.
    void write(LogLevel level, const QString& record) override
    {
        QMutexLocker locker(&m_lock);
        m_records.append({level, record});
    }

    // Returns a copy taken under the lock, so a test can read it while another thread is still
    // writing.
    QList<std::pair<LogLevel, QString>> records() const
    {
        QMutexLocker locker(&m_lock);
        return m_records;
    }

private:
    // Mutable so that the const records() can still lock it.
    mutable QMutex m_lock;
    QList<std::pair<LogLevel, QString>> m_records;
};

// Keeps the location each record was made at.
class LocatingSink final : public LogSink
{
public:
    // Fails the test if the logger ever calls the overload that has no location, so any record
    // reaching this sink proves the location was passed along.
    void write(LogLevel, const QString&) override { ADD_FAILURE() << "the location was dropped"; }
    // No lock here, because the only test using this sink logs from a single thread.
    void write(LogLevel, const QString& record, const LogLocation& location) override
    {
        records.append(record);
        locations.append(location);
    }

    QStringList records;
    QList<LogLocation> locations;
};

// Each test gets a fresh sink and a logger writing to it; the fixture keeps its own shared pointer
// so the test can read what the logger sent.
struct LoggerFixture : ::testing::Test
{
    std::shared_ptr<CapturingSink> sink = std::make_shared<CapturingSink>();
    Logger logger{sink};
};

} // namespace

TEST_F(LoggerFixture, RecordsAtOrAboveTheThresholdPass)
{
    // A new logger starts at info.
    EXPECT_EQ(logger.threshold(), LogLevel::info);
    // Tries every configured level against every asked level; shouldLog must hold exactly when the
    // asked level is not below the configured one, so the enum order debug < info < warning <
    // error is part of the contract.
    for (LogLevel configured : allLogLevels) {
        logger.setThreshold(configured);
        for (LogLevel level : allLogLevels) {
            EXPECT_EQ(logger.shouldLog(level), level >= configured)
                << logLevelName(configured).data() << " / " << logLevelName(level).data();
        }
    }

    logger.setThreshold(LogLevel::warning);
    // Only records written after this point are counted.
    const auto before = sink->records().size();
    logger.log(LogLevel::debug, "d", "a.cpp", "f", 1);
    logger.log(LogLevel::info, "i", "a.cpp", "f", 1);
    logger.log(LogLevel::warning, "w", "a.cpp", "f", 1);
    logger.log(LogLevel::error, "e", "a.cpp", "f", 1);
    const auto records = sink->records().mid(before);
    // At warning, debug and info are dropped, and the two that pass arrive in call order.
    ASSERT_EQ(records.size(), 2);
    EXPECT_EQ(records[0].first, LogLevel::warning);
    EXPECT_EQ(records[1].first, LogLevel::error);
}

TEST_F(LoggerFixture, DebugLetsEveryLevelThrough)
{
    logger.setThreshold(LogLevel::debug);
    for (LogLevel level : allLogLevels)
        logger.log(level, "m", "a.cpp", "f", 1);
    // All four levels pass at debug, so there is one record for each.
    EXPECT_EQ(sink->records().size(), 4);
}

TEST(LoggerRecordTest, TextHasTheExactShape)
{
    struct Case
    {
        LogLevel level;
        const char* file;
        const char* expected;
    };
    // Record text is "[LEVEL] file:line function - message", and only the part of the file after
    // its last slash is kept, so "a/b" gives "b" and "trailing/" gives an empty name, which yields
    // "[ERROR] :42".
    const Case cases[] = {
        {LogLevel::debug, "/home/dev/src/statusbar/Controller.cpp",
         "[DEBUG] Controller.cpp:42 startProjectAtIndex - Started web on :3000"},
        {LogLevel::info, "Controller.cpp",
         "[INFO] Controller.cpp:42 startProjectAtIndex - Started web on :3000"},
        {LogLevel::warning, "a/b", "[WARNING] b:42 startProjectAtIndex - Started web on :3000"},
        {LogLevel::error, "trailing/", "[ERROR] :42 startProjectAtIndex - Started web on :3000"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Logger::recordText(c.level, "Started web on :3000", c.file, "startProjectAtIndex", 42),
                  QString::fromUtf8(c.expected));
    }
}

TEST_F(LoggerFixture, MessageIsSentWholeWithItsLevel)
{
    // Text that looks like format specifiers, non-ASCII characters and a newline pass through
    // untouched, so no formatting or escaping is applied to the message.
    logger.log(LogLevel::error, QString::fromUtf8("naïve – %s {} \n second line"), "/x/y.cpp", "run", 7);
    ASSERT_EQ(sink->records().size(), 1);
    EXPECT_EQ(sink->records()[0].first, LogLevel::error);
    EXPECT_EQ(sink->records()[0].second,
              QString::fromUtf8("[ERROR] y.cpp:7 run - naïve – %s {} \n second line"));
}

TEST_F(LoggerFixture, TheThresholdIsReadOnEveryCall)
{
    // The threshold is switched between calls to show it is checked at each log call and not fixed
    // earlier.
    logger.setThreshold(LogLevel::error);
    logger.log(LogLevel::info, "dropped", "a.cpp", "f", 1);
    logger.setThreshold(LogLevel::info);
    logger.log(LogLevel::info, "kept", "a.cpp", "f", 2);
    logger.setThreshold(LogLevel::error);
    logger.log(LogLevel::info, "dropped again", "a.cpp", "f", 3);
    ASSERT_EQ(sink->records().size(), 1);
    EXPECT_TRUE(sink->records()[0].second.endsWith(" - kept"));
}

TEST_F(LoggerFixture, MacroNamesTheCallerAndSkipsSuppressedMessages)
{
    // Counts how often the message expression is evaluated.
    int built = 0;
    const auto message = [&built] {
        ++built;
        return QStringLiteral("costly");
    };
    logger.setThreshold(LogLevel::warning);
    // Info is below warning, so the macro must not evaluate its message at all: built stays at 0.
    TW_LOG(logger, LogLevel::info, message());
    EXPECT_EQ(built, 0);
    EXPECT_TRUE(sink->records().isEmpty());

    // The macro records its own line, which is the line after this one.
    const int line = __LINE__ + 1;
    TW_LOG(logger, LogLevel::error, message());
    EXPECT_EQ(built, 1);
    ASSERT_EQ(sink->records().size(), 1);
    // __func__ here names the function gtest generates for the test body, the same one the macro
    // records at its call site.
    EXPECT_EQ(
        sink->records()[0].second,
        QStringLiteral("[ERROR] LoggerTest.cpp:%1 %2 - costly").arg(line).arg(QString::fromUtf8(__func__)));
}

TEST_F(LoggerFixture, SinkCanBeSwappedWhileOtherThreadsLog)
{
    auto second = std::make_shared<CapturingSink>();
    // One thread logs 2000 records while this thread swaps the sink, so each record must land in
    // exactly one of the two sinks, with none lost or doubled.
    std::thread writer([this] {
        for (int i = 0; i < 2000; ++i)
            logger.log(LogLevel::error, "m", "a.cpp", "f", i);
    });
    logger.setSink(second);
    writer.join();
    EXPECT_EQ(sink->records().size() + second->records().size(), 2000);
}

TEST_F(LoggerFixture, TheSinkGetsTheCallersLocationBesideTheRecord)
{
    auto locating = std::make_shared<LocatingSink>();
    logger.setSink(locating);
    const int line = __LINE__ + 1;
    TW_LOG(logger, LogLevel::warning, QStringLiteral("w"));
    ASSERT_EQ(locating->locations.size(), 1);
    // The location keeps the full __FILE__ path, while the record text holds only its base name.
    EXPECT_STREQ(locating->locations[0].file, __FILE__);
    EXPECT_EQ(locating->locations[0].line, line);
    EXPECT_STREQ(locating->locations[0].function, __func__);
    EXPECT_TRUE(locating->records[0].startsWith(QStringLiteral("[WARNING] LoggerTest.cpp:%1 ").arg(line)));
}

TEST(LoggerPriorityTest, LevelsUseTheJournalsPriorities)
{
    // warning is 4, so that `journalctl -p warning` lists the program's warnings.
    const std::pair<LogLevel, int> cases[] = {
        {LogLevel::debug, 7}, {LogLevel::info, 6}, {LogLevel::warning, 4}, {LogLevel::error, 3}};
    // These are the standard syslog priorities for debug, info, warning and error; priority 5 is
    // not used by any level.
    for (const auto& [level, priority] : cases)
        EXPECT_EQ(Logger::syslogPriority(level), priority) << logLevelName(level).data();
}
