// SPDX-License-Identifier: MIT
#include "cli/CommandLine.h"
#include "common/AppIdentity.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace {

// The tray program sits next to this one (a build, or an install into bin/), or in
// libexec/tarnwick/ of the same prefix when a packager keeps it off the PATH.
QByteArray trayProgramPath()
{
    const QDir here(QCoreApplication::applicationDirPath());
    QByteArray beside = QFile::encodeName(here.filePath(QStringLiteral("tarnwick-tray")));
    QByteArray libexec = QFile::encodeName(
        QDir::cleanPath(here.filePath(QStringLiteral("../libexec/tarnwick/tarnwick-tray"))));
    if (::access(beside.constData(), X_OK) != 0 && ::access(libexec.constData(), X_OK) == 0)
        return libexec;
    return beside;
}

} // namespace

// `tarnwick` is the command line and needs QtCore only, so a subcommand starts without
// loading any widget library. With no command it hands over to the tray program.
int main(int argc, char** argv)
{
    setApplicationIdentity();
    QCoreApplication app(argc, argv);
    if (argc > 1)
        return runCommandLine(QCoreApplication::arguments().mid(1));

    const QByteArray tray = trayProgramPath();
    char* const trayArguments[] = {const_cast<char*>(tray.constData()), nullptr};
    execv(tray.constData(), trayArguments);
    std::fprintf(stderr, "Could not start the tray program %s: %s\n", tray.constData(), std::strerror(errno));
    return 1;
}
