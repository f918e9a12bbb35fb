// SPDX-License-Identifier: MIT
#include "app/AppIdentity.h"
#include "app/CommandLine.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unistd.h>

// `tarnwick` is the command line and needs QtCore only, so a subcommand starts without
// loading any widget library. With no command it hands over to the tray program, which
// sits next to it.
int main(int argc, char** argv)
{
    setApplicationIdentity();
    QCoreApplication app(argc, argv);
    if (argc > 1)
        return runCommandLine(QCoreApplication::arguments().mid(1));

    const QByteArray tray = QFile::encodeName(
        QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("tarnwick-tray")));
    char* const trayArguments[] = {const_cast<char*>(tray.constData()), nullptr};
    execv(tray.constData(), trayArguments);
    std::fprintf(stderr, "Could not start the tray program %s: %s\n", tray.constData(), std::strerror(errno));
    return 1;
}
