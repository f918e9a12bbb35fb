// SPDX-License-Identifier: MIT
#include "platform/SystemLog.h"

#include <QByteArray>

#include <cerrno>

#include <unistd.h>

#ifdef TARNWICK_HAVE_JOURNAL
// The call site inside this file says nothing useful; the record text names its origin.
#define SD_JOURNAL_SUPPRESS_LOCATION
#include <systemd/sd-journal.h>
#endif

namespace systemlog {

namespace {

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
    static const bool reachable = ::access("/run/systemd/journal/socket", F_OK) == 0;
    return reachable;
#else
    return false;
#endif
}

void write(int priority, const QString& message, const char* subsystem, const char* category)
{
#ifdef TARNWICK_HAVE_JOURNAL
    if (journalReachable()) {
        const QByteArray text = message.toUtf8();
        const int rc =
            sd_journal_send("MESSAGE=%s", text.constData(), "PRIORITY=%i", priority, "SUBSYSTEM=%s",
                            subsystem, "CATEGORY=%s", category, "SYSLOG_IDENTIFIER=tarnwick", nullptr);
        if (rc >= 0)
            return;
    }
#else
    Q_UNUSED(priority);
    Q_UNUSED(subsystem);
    Q_UNUSED(category);
#endif
    writeToStandardError(message);
}

} // namespace systemlog
