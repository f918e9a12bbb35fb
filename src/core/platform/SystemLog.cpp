// SPDX-License-Identifier: MIT
#include "platform/SystemLog.h"

#include <QByteArray>

#include <cerrno>

#include <unistd.h>

#ifdef TARNWICK_HAVE_JOURNAL
// The call site inside this file says nothing useful; the caller's own location is sent.
#define SD_JOURNAL_SUPPRESS_LOCATION
#include <sys/uio.h>
#include <systemd/sd-journal.h>
#endif

#include <vector>

namespace systemlog {

namespace {

// Appends the newline, then loops until every byte of the line is written. A short write moves the
// data pointer past the bytes already sent; EINTR retries the same call. Any other error drops the
// rest of the line without reporting it.
void writeToStandardError(const QString& message)
{
    // One write per record, so records from concurrent threads never interleave.
    QByteArray line = message.toUtf8();
    line.append('\n');
    const char* data = line.constData();
    qsizetype left = line.size();
    while (left > 0) {
        const ssize_t written = ::write(STDERR_FILENO, data, static_cast<size_t>(left));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        data += written;
        left -= written;
    }
}

} // namespace

bool journalReachable()
{
#ifdef TARNWICK_HAVE_JOURNAL
    // Held in a function-local static, so the check runs on the first call only. A journal socket
    // that appears or goes away later does not change where records go.
    static const bool reachable = ::access("/run/systemd/journal/socket", F_OK) == 0;
    return reachable;
#else
    return false;
#endif
}

QList<QByteArray> journalFields(int priority, const QString& message, const char* subsystem,
                                const char* category, const SourceLocation& location)
{
    QList<QByteArray> fields;
    fields.append("MESSAGE=" + message.toUtf8());
    fields.append("PRIORITY=" + QByteArray::number(priority));
    // A null file skips all CODE_ fields, even when a line or function was given; CODE_FUNC also
    // needs a non-null function.
    if (location.file != nullptr) {
        fields.append(QByteArray("CODE_FILE=") + location.file);
        fields.append("CODE_LINE=" + QByteArray::number(location.line));
        if (location.function != nullptr)
            fields.append(QByteArray("CODE_FUNC=") + location.function);
    }
    fields.append(QByteArray("SUBSYSTEM=") + subsystem);
    fields.append(QByteArray("CATEGORY=") + category);
    fields.append("SYSLOG_IDENTIFIER=tarnwick");
    return fields;
}

void write(int priority, const QString& message, const char* subsystem, const char* category,
           const SourceLocation& location)
{
#ifdef TARNWICK_HAVE_JOURNAL
    // When the journal is unreachable, or sd_journal_sendv returns a negative value, control falls
    // through to standard error.
    if (journalReachable()) {
        // Field by field, so a message with line breaks or any other bytes arrives whole.
        const QList<QByteArray> fields = journalFields(priority, message, subsystem, category, location);
        // Each iovec points into the buffer of a QByteArray in fields. That list outlives the
        // sd_journal_sendv call, so the pointers stay valid while the record is sent.
        std::vector<iovec> parts;
        parts.reserve(static_cast<size_t>(fields.size()));
        for (const QByteArray& field : fields)
            parts.push_back({const_cast<char*>(field.constData()), static_cast<size_t>(field.size())});
        if (sd_journal_sendv(parts.data(), static_cast<int>(parts.size())) >= 0)
            return;
    }
#else
    Q_UNUSED(priority);
    Q_UNUSED(subsystem);
    Q_UNUSED(category);
    Q_UNUSED(location);
#endif
    // Standard error gets the bare message, with no priority, subsystem, category or location.
    writeToStandardError(message);
}

} // namespace systemlog
