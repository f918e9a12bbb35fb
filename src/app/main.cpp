// SPDX-License-Identifier: MIT
#include "app/CommandLine.h"

#include <QCoreApplication>

int main(int argc, char** argv)
{
    if (argc > 1) {
        // The command-line front end needs no display.
        QCoreApplication app(argc, argv);
        return runCommandLine(QCoreApplication::arguments().mid(1));
    }
    QCoreApplication app(argc, argv);
    return 0;
}
