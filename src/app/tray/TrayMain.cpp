// SPDX-License-Identifier: MIT
#include "common/AppIdentity.h"
#include "common/ProgramText.h"
#include "common/SharedInstances.h"
#include "config/Configuration.h"
#include "platform/AppIdentifier.h"
#include "platform/ChildProcess.h"
#include "platform/Dispatch.h"
#include "platform/ProcessTable.h"
#include "projects/ProjectLauncher.h"
#include "statusbar/ErrorPresenter.h"
#include "statusbar/StatusBarProjectActions.h"
#include "statusbar/StatusImage.h"
#include "tray/AppDelegate.h"
#include "tray/DisplayCheck.h"
#include "tray/SingleInstance.h"
#include "tray/TrayOptions.h"

#include <QApplication>
#include <QSocketNotifier>
#include <QTextStream>
#include <QTimer>

#include <csignal>
#include <cstdio>
#include <cstdlib>

#include <sys/socket.h>
#include <unistd.h>

namespace {

// The end of a session sends TERM (or HUP); that is a Quit like the menu's, not a crash.
int quitSignalSocket[2] = {-1, -1};

void requestQuit(int)
{
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(quitSignalSocket[0], &byte, 1);
}

void quitOnTerminationSignals(QObject* context)
{
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, quitSignalSocket) != 0)
        return;
    auto* notifier = new QSocketNotifier(quitSignalSocket[1], QSocketNotifier::Read, context);
    QObject::connect(notifier, &QSocketNotifier::activated, context, [] { QCoreApplication::quit(); });
    struct sigaction action = {};
    action.sa_handler = requestQuit;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signal : {SIGTERM, SIGINT, SIGHUP})
        ::sigaction(signal, &action, nullptr);
}

// Quit must end the process promptly whatever its children do: scan children still running
// are killed, and a worker that is still busy (a kill in its grace period) is not waited for.
// Project servers are left running.
void finishQuitting()
{
    shared::processRunner().abandonRuns();
    if (!dispatch::waitForWorkers(std::chrono::milliseconds(300))) {
        std::fflush(nullptr);
        std::_Exit(0);
    }
}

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
    QApplication::setQuitOnLastWindowClosed(false);

    // The configuration logs what its load skipped as it is first reached.
    Configuration& configuration = shared::configuration();
    Logger& logger = shared::logger();
    SingleInstance instance(logger);
    if (!instance.claim()) {
        std::fprintf(stderr, "Tarnwick+ is already running; asked it to come to the front.\n");
        return 0;
    }
    // The status bar shows a failed save as an alert; the log keeps it too.
    QObject::connect(&configuration, &Configuration::saveFailed, &app, [&logger](const QString& description) {
        TW_LOG(logger, LogLevel::warning, description);
    });

    // The one object graph of the tray program, handed down from here: delegate, controller,
    // settings window, its view and tabs take what they use by constructor.
    ProcessRunner& runner = shared::processRunner();
    ProcessTable& table = shared::processTable();
    ProcessMonitor monitor(configuration, runner, table, logger);
    ProjectLauncher launcher(configuration, monitor, runner, table, logger);
    StatusBarProjectActions projectActions(launcher);
    MessageBoxErrorPresenter errors;
    AppDelegate delegate(
        StatusBarController::Parts{configuration, logger, monitor, launcher, errors, &projectActions});
    QObject::connect(&instance, &SingleInstance::activateRequested, &delegate,
                     &AppDelegate::activateRequested);
    QObject::connect(&app, &QCoreApplication::aboutToQuit, &delegate, &AppDelegate::applicationWillTerminate);
    // Launching has finished once the event loop runs; the settings window opens alongside,
    // except at a start at login, which must not put a window in front of the user.
    QTimer::singleShot(0, &delegate, [&delegate, background = options.background] {
        delegate.applicationDidFinishLaunching();
        // The status item comes first: the six-tab window (and the fonts it loads) takes far
        // longer to build than the icon takes to show, so it waits for the next turn of the
        // event loop, after the icon's requests have gone out to the display.
        QGuiApplication::sync();
        QTimer::singleShot(0, &delegate, [&delegate, background] {
            // Windows get the application's icon, drawn at every size: not needed before.
            QApplication::setWindowIcon(applicationIcon());
            if (!background)
                delegate.openLaunchWindow();
        });
    });
    quitOnTerminationSignals(&app);
    QApplication::exec();
    finishQuitting();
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
    // What a project server detaches (setsid, a double fork) is re-parented to us rather
    // than to init, so "Stop Server" can still reach it; each is reaped as it ends (every
    // other child of ours is a ProcessRunner's, which this leaves to its owner). Where this
    // is refused, a server's helpers are still found through their parents, as long as
    // those live.
    if (setChildSubreaper(true))
        reapAdoptedChildrenAsTheyEnd(true);
    return runTrayProgram(argc, argv, options);
}
