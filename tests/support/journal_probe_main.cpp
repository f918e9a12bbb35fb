// SPDX-License-Identifier: MIT
// Writes one warning through the program's logger to the platform log and prints the line
// it was made at, for tests that read it back from a real journal.
//   test_journal_probe <text>
#include "logging/Logger.h"

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <text>\n", argv[0]);
        return 2;
    }
    Logger logger;
    const int line = __LINE__ + 1;
    TW_LOG(logger, LogLevel::warning, QString::fromLocal8Bit(argv[1]));
    std::printf("%d\n", line);
    return systemlog::journalReachable() ? 0 : 3;
}
