// SPDX-License-Identifier: MIT
// Ends one process with the program's own kill sequence, so that a test can run it as
// another user:   test_killpid <pid> <start time> <port>
// Prints "ok" (exit 0) or "failed: <reason>" (exit 1).
#include "monitor/Termination.h"
#include "platform/ChildProcess.h"
#include "platform/ProcessTable.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s <pid> <start time> <port>\n", argv[0]);
        return 2;
    }
    const StepResult result =
        killPid(*newSystemProcessRunner(), *newSystemProcessTable(), QByteArray(argv[1]).toLongLong(),
                QByteArray(argv[2]).toULongLong(), QByteArray(argv[3]).toLongLong(), KillTiming{});
    if (result.ok) {
        std::puts("ok");
        return 0;
    }
    std::printf("failed: %s\n", qPrintable(result.error));
    return 1;
}
