// SPDX-License-Identifier: MIT
#include "app/AppDelegate.h"
#include "app/AppIdentity.h"
#include "app/DisplayCheck.h"
#include "app/ProgramText.h"
#include "app/SingleInstance.h"
#include "app/TrayOptions.h"
#include "config/Configuration.h"
#include "platform/AppIdentifier.h"
#include "platform/ChildProcess.h"
#include "statusbar/StatusBarProjectActions.h"
#include "statusbar/StatusImage.h"

#include <QApplication>
#include <QTextStream>
#include <QTimer>

#include <cstdio>

namespace {

// The tray program: one per user session, a regular application with a window icon that
// keeps running when its last window closes.
int runTrayProgram(int argc, char** argv, const TrayOptions& options)
{
    QApplication app(argc, argv);
    // Qt's StatusNotifierItem sends the application name as the item's Title. Nothing else
    // here depends on it: the settings file and the instance socket have names of their
    // own, and titled windows keep their titles (only the X11 window class shows it).
    QCoreApplication::setApplicationName(QStringLiteral("Tarnwick+"));
    QGuiApplication::setDesktopFileName(QString::fromLatin1(kAppIdentifier));
    QApplication::setWindowIcon(applicationIcon());
    QApplication::setQuitOnLastWindowClosed(false);

    SingleInstance instance;
    if (!instance.claim()) {
        std::fprintf(stderr, "Tarnwick+ is already running; asked it to come to the front.\n");
        return 0;
    }

    StatusBarProjectActions projectActions(Configuration::shared(), ProcessRunner::system());
    ProjectActions::setShared(&projectActions);

    AppDelegate delegate;
    QObject::connect(&instance, &SingleInstance::activateRequested, &delegate,
                     &AppDelegate::activateRequested);
    QObject::connect(&app, &QCoreApplication::aboutToQuit, &delegate, &AppDelegate::applicationWillTerminate);
    // Launching has finished once the event loop runs; the settings window opens alongside,
    // except at a start at login, which must not put a window in front of the user.
    QTimer::singleShot(0, &delegate, &AppDelegate::applicationDidFinishLaunching);
    if (!options.background)
        delegate.openLaunchWindow();
    QApplication::exec();
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    setApplicationIdentity();
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    const TrayOptions options = parseTrayOptions(arguments);
    switch (options.action) {
    case TrayOptions::Action::help:
        QTextStream(stdout) << trayUsageText();
        return 0;
    case TrayOptions::Action::version:
        QTextStream(stdout) << versionText();
        return 0;
    case TrayOptions::Action::usageError:
        QTextStream(stderr) << "tarnwick-tray: unknown option '" << options.unknown << "'\n"
                            << trayUsageText();
        return 2;
    case TrayOptions::Action::run:
        break;
    }
    // Checked before Qt gets the chance to abort with advice meant for its own developers.
    if (!displayAvailable(options.platform)) {
        std::fprintf(stderr, "%s\n", kNoDisplayText);
        return 1;
    }
    return runTrayProgram(argc, argv, options);
}
