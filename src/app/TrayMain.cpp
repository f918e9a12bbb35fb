// SPDX-License-Identifier: MIT
#include "app/AppDelegate.h"
#include "app/AppIdentity.h"
#include "app/SettingsWarnings.h"
#include "app/SingleInstance.h"
#include "config/Configuration.h"
#include "platform/ChildProcess.h"
#include "statusbar/StatusBarProjectActions.h"
#include "statusbar/StatusImage.h"

#include <QApplication>
#include <QTimer>

#include <cstdio>

namespace {

// The tray program: one per user session, a regular application with a window icon that
// keeps running when its last window closes.
int runTrayProgram(int argc, char** argv)
{
    QApplication app(argc, argv);
    QGuiApplication::setDesktopFileName(QStringLiteral("tarnwick"));
    QApplication::setWindowIcon(applicationIcon());
    QApplication::setQuitOnLastWindowClosed(false);

    SingleInstance instance;
    if (!instance.claim()) {
        std::fprintf(stderr, "Tarnwick+ is already running; asked it to come to the front.\n");
        return 0;
    }

    Configuration& configuration = Configuration::shared();
    Logger& logger = Logger::shared();
    logSettingsWarnings(logger, configuration);
    // The status bar shows a failed save as an alert; the log keeps it too.
    QObject::connect(&configuration, &Configuration::saveFailed, &app, [&logger](const QString& description) {
        TW_LOG(logger, LogLevel::warning, description);
    });

    StatusBarProjectActions projectActions(configuration, ProcessRunner::system());
    ProjectActions::setShared(&projectActions);

    AppDelegate delegate;
    QObject::connect(&instance, &SingleInstance::activateRequested, &delegate,
                     &AppDelegate::activateRequested);
    QObject::connect(&app, &QCoreApplication::aboutToQuit, &delegate, &AppDelegate::applicationWillTerminate);
    // Launching has finished once the event loop runs; the settings window opens alongside.
    QTimer::singleShot(0, &delegate, &AppDelegate::applicationDidFinishLaunching);
    delegate.openLaunchWindow();
    QApplication::exec();
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    setApplicationIdentity();
    return runTrayProgram(argc, argv);
}
