// SPDX-License-Identifier: MIT
#include "monitor/ProcessDetails.h"

#include "platform/ProcessTable.h"

#include <QHash>

void readProcessDetails(QList<ProcessInfo>& records, const ProcessTable& table)
{
    struct Details
    {
        quint64 startTime = 0;
        std::optional<QString> name;
    };
    // A server listening on several sockets is read once.
    QHash<qint64, Details> seen;
    for (ProcessInfo& record : records) {
        // Docker entries and pids of zero or below keep what the scan gave them; the table is
        // never asked about them.
        if (record.isDocker || record.pid <= 0)
            continue;
        auto found = seen.find(record.pid);
        if (found == seen.end()) {
            Details details;
            // An unreadable status leaves startTime 0, and that 0 is cached and copied onto every
            // record of the pid like a real value.
            if (const std::optional<ProcessStatus> status = table.status(record.pid))
                details.startTime = status->startTime;
            details.name = table.commandName(record.pid);
            found = seen.insert(record.pid, details);
        }
        record.startTime = found->startTime;
        // Without a readable name, the record keeps the name lsof gave.
        if (found->name)
            record.name = *found->name;
    }
}
