// SPDX-License-Identifier: MIT
#pragma once

#include "logging/LogLevel.h"
#include "platform/AppIdentifier.h"
#include "platform/SystemLog.h"

#include <QString>

#include <atomic>
#include <memory>

// Where a record was made (file as the compiler names it, line, function).
using LogLocation = systemlog::SourceLocation;

// Where finished records go: the systemd journal when reachable, else standard error.
class LogSink
{
public:
    virtual ~LogSink() = default;
    virtual void write(LogLevel level, const QString& record) = 0;
    // The record with the place it was made. Sinks that keep structured fields (the
    // journal) override this one; for the others the record text is all there is.
    virtual void write(LogLevel level, const QString& record, const LogLocation& location)
    {
        Q_UNUSED(location);
        write(level, record);
    }
};

// Levelled front end to the platform log. The threshold is read on every call; whoever
// builds the logger keeps it in step with the configured level.
class Logger final
{
public:
    explicit Logger(std::shared_ptr<LogSink> sink = {});

    // Records below the threshold are dropped; info until told otherwise. Any thread.
    void setThreshold(LogLevel level);
    LogLevel threshold() const;

    bool shouldLog(LogLevel level) const;
    // "[LEVEL] file:line function - message"; file is the last path component of file.
    void log(LogLevel level, const QString& message, const char* file, const char* function, int line);

    // The record text, without any level test (also used by tests).
    static QString recordText(LogLevel level, const QString& message, const char* file, const char* function,
                              int line);

    // The syslog priority a level is recorded with: debug 7, info 6, warning 4, error 3.
    static int syslogPriority(LogLevel level);

    // Replaces where records go; an empty pointer restores the platform log.
    void setSink(std::shared_ptr<LogSink> sink);

    // The platform log (the journal when reachable, else standard error).
    static std::shared_ptr<LogSink> systemLogSink();

private:
    // Read by every log call on any thread; an atomic keeps a suppressed record cheap.
    std::atomic<LogLevel> m_threshold = LogLevel::info;
    // Swapped by tests while other threads may be logging.
    std::atomic<std::shared_ptr<LogSink>> m_sink;
};

// Records a message with the caller's file, function and line. The message expression is
// not evaluated when the level is suppressed.
#define TW_LOG(logger, level, message)                                                                       \
    do {                                                                                                     \
        if ((logger).shouldLog(level))                                                                       \
            (logger).log((level), (message), __FILE__, __func__, __LINE__);                                  \
    } while (false)
