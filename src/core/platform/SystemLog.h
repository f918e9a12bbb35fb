// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// The platform log: the systemd journal when one is reachable, else standard error.
namespace systemlog {

// Where a record was made: the caller's source file (as the compiler names it), line and
// function. A null file means unknown; the journal then gets no CODE_ fields.
struct SourceLocation
{
    const char* file = nullptr;
    int line = 0;
    const char* function = nullptr;
};

// priority: syslog priority (debug 7, info 6, warning 4, error 3).
void write(int priority, const QString& message, const char* subsystem, const char* category,
           const SourceLocation& location = {});

// The journal fields of one record, each "NAME=value", in the order they are sent: MESSAGE,
// PRIORITY, the CODE_FILE, CODE_LINE and CODE_FUNC of the location, then SUBSYSTEM,
// CATEGORY and SYSLOG_IDENTIFIER.
QList<QByteArray> journalFields(int priority, const QString& message, const char* subsystem,
                                const char* category, const SourceLocation& location);

// Whether records go to the journal (false: standard error).
bool journalReachable();

} // namespace systemlog
