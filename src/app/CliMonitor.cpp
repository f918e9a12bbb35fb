// SPDX-License-Identifier: MIT
// `tarnwick list` and `tarnwick kill`: the monitor's refresh and termination for terminals
// and scripts, on the same settings as the tray program.
#include "app/CommandLine.h"
#include "app/SettingsWarnings.h"

#include "config/Configuration.h"
#include "logging/Logger.h"
#include "monitor/ProcessMonitor.h"
#include "monitor/ProcessText.h"
#include "platform/ChildProcess.h"
#include "platform/ProcessTable.h"
#include "platform/SocketTable.h"
#include "platform/TextRules.h"

#include <QEventLoop>
#include <QJsonDocument>
#include <QTextStream>

#include <algorithm>
#include <optional>

namespace {

// Text streams on stdout and stderr, made anew by each command.
struct Streams
{
    QTextStream out{stdout};
    QTextStream err{stderr};
};

int usageError(Streams& io, const QString& message)
{
    // The message comes first, then the full usage. Exit code 2 is also what runCommandLine
    // returns for an unknown command.
    io.err << message << '\n' << usageText();
    io.err.flush();
    return 2;
}

// Runs one refresh cycle and waits for its result. A command-line run has nothing else to
// do meanwhile, so it waits in a local event loop for the monitor's main-thread publication.
std::optional<QString> refreshOnce(ProcessMonitor& monitor)
{
    QEventLoop loop;
    std::optional<QString> error;
    // Both connections are made before refresh() so that a result cannot arrive unheard. Whichever
    // signal comes first ends the loop.
    QObject::connect(&monitor, &ProcessMonitor::processesUpdated, &loop, &QEventLoop::quit);
    QObject::connect(&monitor, &ProcessMonitor::errorEncountered, &loop, [&](const QString& description) {
        error = description;
        loop.quit();
    });
    monitor.refresh();
    loop.exec();
    // Returns no value on success, or the first error description.
    return error;
}

// Whether something listens on the port although the watched list does not show it.
bool listensUnwatched(qint64 port)
{
    const std::optional<QList<ListeningSocket>> sockets = listeningTcpSockets();
    // When the socket table cannot be read, the answer is false, and the caller reports the port
    // as having no listed process.
    if (!sockets)
        return false;
    return std::any_of(sockets->cbegin(), sockets->cend(),
                       [port](const ListeningSocket& s) { return s.port == port; });
}

// Compares the fields that identify a listed entry. It matches each finished result back to its
// target, since the signal carries the entry.
bool sameEntry(const ProcessInfo& a, const ProcessInfo& b)
{
    return a.pid == b.pid && a.name == b.name && a.port == b.port && a.protocolType == b.protocolType &&
           a.command == b.command && a.isDocker == b.isDocker;
}

struct Outcome
{
    ProcessInfo entry;
    bool ok = false;
    QString error;
    // Set once this result has been matched to a target, so two equal targets each take their own
    // result.
    bool reported = false;
};

} // namespace

int runListCommand(const QStringList& arguments)
{
    Streams io;
    bool json = false;
    for (const QString& argument : arguments) {
        // Any argument other than --json is an error, while a repeated --json is accepted.
        if (argument != QStringLiteral("--json"))
            return usageError(io, QStringLiteral("tarnwick list: unknown argument ") + argument);
        json = true;
    }

    logSettingsWarnings(Logger::shared(), Configuration::shared());
    ProcessMonitor monitor(Configuration::shared(), ProcessRunner::system(), ProcessTable::system(),
                           Logger::shared());
    if (const std::optional<QString> error = refreshOnce(monitor)) {
        io.err << *error << '\n';
        return 1;
    }
    const QList<ProcessInfo> processes = monitor.currentProcesses();
    if (json) {
        io.out << QJsonDocument(processesToJson(processes)).toJson(QJsonDocument::Indented);
    } else {
        for (const ProcessInfo& entry : processes)
            io.out << processLine(entry) << '\n';
    }
    return 0;
}

int runKillCommand(const QStringList& arguments)
{
    Streams io;
    if (arguments.isEmpty())
        return usageError(io, QStringLiteral("tarnwick kill: no port given"));
    // Every argument is checked before anything runs.
    QList<qint64> ports;
    for (const QString& argument : arguments) {
        // Ports must be 1 to 65535, and duplicates are dropped: "kill 3000 3000" targets port 3000
        // once.
        const std::optional<qint64> port = text::parseInteger(argument);
        if (!port || *port < 1 || *port > 65535)
            return usageError(io, QStringLiteral("tarnwick kill: not a port: ") + argument);
        if (!ports.contains(*port))
            ports.append(*port);
    }

    logSettingsWarnings(Logger::shared(), Configuration::shared());
    ProcessMonitor monitor(Configuration::shared(), ProcessRunner::system(), ProcessTable::system(),
                           Logger::shared());
    if (const std::optional<QString> error = refreshOnce(monitor)) {
        io.err << *error << '\n';
        return 1;
    }

    bool allEnded = true;
    QList<ProcessInfo> targets;
    const QList<ProcessInfo> listed = monitor.currentProcesses();
    // Every listed entry on the port is a target, so one port may yield several.
    for (const qint64 port : std::as_const(ports)) {
        const qsizetype before = targets.size();
        for (const ProcessInfo& entry : listed) {
            if (entry.port == port)
                targets.append(entry);
        }
        // An unmatched port does not stop the others from being ended, but it makes the exit code
        // 1.
        if (targets.size() == before) {
            if (listensUnwatched(port))
                io.err << "port " << port << " is not watched: see `tarnwick settings`\n";
            else
                io.err << "No listed process on port " << port << '\n';
            allEnded = false;
        }
    }

    // Terminations run side by side; each result comes back on this thread.
    QList<Outcome> finished;
    if (!targets.isEmpty()) {
        QEventLoop loop;
        QObject::connect(&monitor, &ProcessMonitor::terminationFinished, &loop,
                         [&](const ProcessInfo& entry, bool ok, const QString& error) {
                             finished.append({entry, ok, error});
                             // The loop ends once there are as many results as targets, so it
                             // counts on one terminationFinished per terminateProcess.
                             if (finished.size() == targets.size())
                                 loop.quit();
                         });
        for (const ProcessInfo& entry : std::as_const(targets))
            monitor.terminateProcess(entry);
        // All terminations are started before the loop runs, and their results are delivered while
        // it runs.
        loop.exec();
    }

    // Reported in the order the entries were listed, whatever order they finished in.
    for (const ProcessInfo& entry : std::as_const(targets)) {
        auto outcome = std::find_if(finished.begin(), finished.end(), [&](const Outcome& o) {
            return !o.reported && sameEntry(o.entry, entry);
        });
        // A target with no matching result is left out of the report.
        if (outcome == finished.end())
            continue;
        outcome->reported = true;
        if (outcome->ok) {
            // Docker entries are reported as stopped and the others as ended.
            io.out << (entry.isDocker ? "Stopped " : "Ended ") << processLine(entry) << '\n';
        } else {
            io.err << "Failed to end " << processLine(entry) << ": " << outcome->error << '\n';
            allEnded = false;
        }
    }
    // Returns 1 if any port had no target or any termination failed.
    return allEnded ? 0 : 1;
}
