// SPDX-License-Identifier: MIT
#include "logging/Logger.h"

#include "platform/SystemLog.h"

#include <QStringBuilder>

#include <cstring>

namespace {

// The level's name in upper case, as records show it; made for each record, since a static
// table could be gone when a record is logged while the program exits.
QString recordLevelName(LogLevel level)
{
    return QString(logLevelName(level)).toUpper();
}

class SystemLogSink final : public LogSink
{
public:
    void write(LogLevel level, const QString& record) override
    {
        systemlog::write(Logger::syslogPriority(level), record, kAppIdentifier, "general");
    }

    void write(LogLevel level, const QString& record, const LogLocation& location) override
    {
        systemlog::write(Logger::syslogPriority(level), record, kAppIdentifier, "general", location);
    }
};

} // namespace

std::shared_ptr<LogSink> Logger::systemLogSink()
{
    // Stateless: one sink serves every logger.
    static const std::shared_ptr<LogSink> sink = std::make_shared<SystemLogSink>();
    return sink;
}

Logger::Logger(std::shared_ptr<LogSink> sink)
    : m_sink(sink ? std::move(sink) : systemLogSink())
{}

void Logger::setThreshold(LogLevel level)
{
    m_threshold.store(level, std::memory_order_relaxed);
}

LogLevel Logger::threshold() const
{
    return m_threshold.load(std::memory_order_relaxed);
}

bool Logger::shouldLog(LogLevel level) const
{
    return level >= threshold();
}

void Logger::log(LogLevel level, const QString& message, const char* file, const char* function, int line)
{
    if (!shouldLog(level))
        return;
    const std::shared_ptr<LogSink> sink = m_sink.load();
    sink->write(level, recordText(level, message, file, function, line), LogLocation{file, line, function});
}

QString Logger::recordText(LogLevel level, const QString& message, const char* file, const char* function,
                           int line)
{
    const char* slash = std::strrchr(file, '/');
    const char* fileName = slash ? slash + 1 : file;
    return u'[' % recordLevelName(level) % QLatin1String("] ") % QString::fromUtf8(fileName) % u':' %
           QString::number(line) % u' ' % QString::fromUtf8(function) % QLatin1String(" - ") % message;
}

int Logger::syslogPriority(LogLevel level)
{
    // The journal's own meaning of each level, so that `journalctl -p warning` shows the
    // warnings.
    switch (level) {
    case LogLevel::debug:
        return 7;
    case LogLevel::info:
        return 6;
    case LogLevel::warning:
        return 4;
    case LogLevel::error:
        return 3;
    }
    return 4;
}

void Logger::setSink(std::shared_ptr<LogSink> sink)
{
    m_sink.store(sink ? std::move(sink) : systemLogSink());
}
