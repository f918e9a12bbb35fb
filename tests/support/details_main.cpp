// SPDX-License-Identifier: MIT
// Reads what one process tells about itself as the program does during a scan, so that a test
// can do it as another user:   test_details <pid>
// Prints the entry's detail lines, one per line, as the menu's tooltip shows them.
#include "monitor/ProcessDetails.h"
#include "monitor/ProcessText.h"
#include "platform/ProcessTable.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <pid>\n", argv[0]);
        return 2;
    }
    ProcessInfo entry;
    entry.pid = QByteArray(argv[1]).toLongLong();
    QList<ProcessInfo> records{entry};
    readProcessDetails(records, *newSystemProcessTable());
    for (const QString& line : processDetailLines(records.first(), QString()))
        std::printf("%s\n", qPrintable(line));
    return 0;
}
