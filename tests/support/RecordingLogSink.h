// SPDX-License-Identifier: MIT
#pragma once

#include "logging/Logger.h"

#include <QMutex>
#include <QMutexLocker>
#include <QStringList>

#include <string>
#include <vector>

// Keeps every record a Logger writes, from any thread, instead of sending it to the journal.
class RecordingLogSink final : public LogSink
{
public:
    void write(LogLevel level, const QString& record) override
    {
        QMutexLocker lock(&m_mutex);
        m_records.append({level, record});
    }

    // The records of one level, in order.
    QStringList records(LogLevel level) const
    {
        QMutexLocker lock(&m_mutex);
        QStringList texts;
        for (const auto& [recordLevel, text] : m_records) {
            if (recordLevel == level)
                texts.append(text);
        }
        return texts;
    }

    // The same as standard strings, for matchers.
    std::vector<std::string> recordStrings(LogLevel level) const
    {
        std::vector<std::string> texts;
        for (const QString& text : records(level))
            texts.push_back(text.toStdString());
        return texts;
    }

private:
    mutable QMutex m_mutex;
    QList<std::pair<LogLevel, QString>> m_records;
};
