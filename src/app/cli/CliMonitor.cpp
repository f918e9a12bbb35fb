// SPDX-License-Identifier: MIT
// `tarnwick list` and `tarnwick kill`: the monitor's refresh and termination for terminals
// and scripts, on the same settings as the tray program.
#include "cli/CommandLine.h"
#include "common/SharedInstances.h"

#include "config/Configuration.h"
#include "config/StoredSettings.h"
#include "logging/Logger.h"
#include "monitor/MonitorCallbacks.h"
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
#include <memory>
#include <optional>

#include <pwd.h>
#include <unistd.h>

namespace {

struct Streams
{
    QTextStream out{stdout};
    QTextStream err{stderr};
};

int usageError(Streams& io, const QString& message)
{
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
    MonitorCallbacks callbacks;
    callbacks.updated = [&loop] { loop.quit(); };
    callbacks.failed = [&](const QString& description) {
        error = description;
        loop.quit();
    };
    monitor.setDelegate(&callbacks);
    monitor.refresh();
    loop.exec();
    monitor.setDelegate(nullptr);
    return error;
}

// The user name of a uid, or the uid in decimal when it has none.
QString userName(quint32 uid)
{
    // getpwuid's buffer is its own: one call at a time, on the main thread alone.
    if (const passwd* entry = ::getpwuid(uid); entry != nullptr && entry->pw_name != nullptr)
        return QString::fromUtf8(entry->pw_name);
    return QString::number(uid);
}

// Whether the settings watch the port: inside a range, and not an ignored port.
bool watchesPort(const Configuration& configuration, qint64 port)
{
    const QList<PortRange> ranges = configuration.monitoredPortRanges();
    return std::any_of(ranges.cbegin(), ranges.cend(),
                       [port](const PortRange& r) { return r.contains(port); }) &&
           !configuration.ignoredPorts().contains(port);
}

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
    QString note;
    bool reported = false;
};

// A port as typed: a whole number naming a port.
std::optional<qint64> portArgument(const QString& argument)
{
    const std::optional<qint64> port = text::parseInteger(argument);
    if (!port || !storedsettings::isPort(*port))
        return std::nullopt;
    return port;
}

// Says why a port shows no listed process: nothing listens there; the process is another
// user's and lsof could not see it; or the settings leave the port out.
void reportNothingOn(Streams& io, qint64 port)
{
    QList<ListeningSocket> onPort;
    if (const std::optional<QList<ListeningSocket>> sockets = listeningTcpSockets()) {
        for (const ListeningSocket& socket : *sockets) {
            if (socket.port == port)
                onPort.append(socket);
        }
    }
    if (onPort.isEmpty()) {
        io.err << "No listed process on port " << port << '\n';
        return;
    }
    const auto hidden = std::find_if(onPort.cbegin(), onPort.cend(),
                                     [](const ListeningSocket& s) { return !visibleToThisAccount(s); });
    if (hidden != onPort.cend() && watchesPort(shared::configuration(), port)) {
        io.err << "port " << port << " is held by a process of user " << userName(hidden->uid)
               << " that this account cannot see or end\n";
        return;
    }
    io.err << "port " << port << " is not watched: see `tarnwick settings`\n";
}

// A scan that failed leaves each port asked about unanswered: nothing was ended there.
int reportFailedScan(Streams& io, const QString& error, const QList<qint64>& ports)
{
    io.err << error << '\n';
    for (const qint64 port : ports)
        io.err << "cannot tell who listens on port " << port << ": nothing was ended\n";
    return 1;
}

// The listed entries on the given ports, port by port in the order given, each port's in
// listed order; the ports with none are added to *empty.
QList<ProcessInfo> entriesOnPorts(const QList<ProcessInfo>& listed, const QList<qint64>& ports,
                                  QList<qint64>* empty)
{
    QList<ProcessInfo> found;
    for (const qint64 port : ports) {
        const qsizetype before = found.size();
        for (const ProcessInfo& entry : listed) {
            if (entry.port == port)
                found.append(entry);
        }
        if (found.size() == before)
            empty->append(port);
    }
    return found;
}

// A port argument of `command` is added to `ports` once; any other argument that reached
// here is a usage error, whose exit code is returned.
std::optional<int> takePort(Streams& io, const char* command, const QString& argument, QList<qint64>& ports)
{
    if (const std::optional<qint64> port = portArgument(argument)) {
        if (!ports.contains(*port))
            ports.append(*port);
        return std::nullopt;
    }
    const char* what =
        argument.startsWith(u'-') && !text::parseInteger(argument) ? ": unknown option " : ": not a port: ";
    return usageError(io,
                      QLatin1String("tarnwick ") + QLatin1String(command) + QLatin1String(what) + argument);
}

// The monitor of one command: on the user's settings, whose skipped parts are logged
// first, and the system's tools.
std::unique_ptr<ProcessMonitor> commandMonitor()
{
    auto monitor = std::make_unique<ProcessMonitor>(shared::configuration(), shared::processRunner(),
                                                    shared::processTable(), shared::logger());
    // A command asks the engine once: an event stream would only be opened to be closed.
    monitor->setFollowEngineEvents(false);
    return monitor;
}

// What `kill` was asked to do.
struct KillRequest
{
    bool all = false;
    bool dryRun = false;
    QList<qint64> ports;
};

// Reads and checks every argument of `kill` before anything runs; the exit code of a usage
// error, if one was made.
std::optional<int> readKillArguments(Streams& io, const QStringList& arguments, KillRequest& request)
{
    for (const QString& argument : arguments) {
        if (argument == QStringLiteral("--all")) {
            request.all = true;
        } else if (argument == QStringLiteral("--dry-run")) {
            request.dryRun = true;
        } else if (const std::optional<int> failed = takePort(io, "kill", argument, request.ports)) {
            return failed;
        }
    }
    if (request.all && !request.ports.isEmpty())
        return usageError(io, QStringLiteral("tarnwick kill: --all takes no ports"));
    if (!request.all && request.ports.isEmpty())
        return usageError(io, QStringLiteral("tarnwick kill: no port given"));
    return std::nullopt;
}

void reportWouldEnd(Streams& io, const QList<ProcessInfo>& targets)
{
    for (const ProcessInfo& entry : targets)
        io.out << (entry.isDocker ? "Would stop " : "Would end ") << processLine(entry) << '\n';
}

// Ends the targets side by side and waits for every result, which comes back on this thread.
QList<Outcome> endTargets(ProcessMonitor& monitor, const QList<ProcessInfo>& targets, bool all)
{
    QList<Outcome> finished;
    if (targets.isEmpty())
        return finished;
    QEventLoop loop;
    MonitorCallbacks callbacks;
    callbacks.terminationFinished = [&](const ProcessInfo& entry, bool ok, const QString& error,
                                        const QString& note) {
        finished.append({entry, ok, error, note});
        if (finished.size() == targets.size())
            loop.quit();
    };
    monitor.setDelegate(&callbacks);
    if (all) {
        monitor.terminateAllProcesses();
    } else {
        for (const ProcessInfo& entry : targets)
            monitor.terminateProcess(entry);
    }
    loop.exec();
    monitor.setDelegate(nullptr);
    return finished;
}

// Reports each result in the order the entries were listed, whatever order they finished in;
// whether every one of them ended.
bool reportOutcomes(Streams& io, const QList<ProcessInfo>& targets, QList<Outcome>& finished)
{
    bool allEnded = true;
    for (const ProcessInfo& entry : targets) {
        auto outcome = std::find_if(finished.begin(), finished.end(), [&](const Outcome& o) {
            return !o.reported && sameEntry(o.entry, entry);
        });
        if (outcome == finished.end())
            continue;
        outcome->reported = true;
        if (outcome->ok) {
            io.out << (entry.isDocker ? "Stopped " : "Ended ") << processLine(entry);
            if (!outcome->note.isEmpty())
                io.out << ": " << outcome->note;
            io.out << '\n';
        } else {
            io.err << "Failed to end " << processLine(entry) << ": " << outcome->error << '\n';
            allEnded = false;
        }
    }
    return allEnded;
}

} // namespace

int runListCommand(const QStringList& arguments)
{
    Streams io;
    bool json = false;
    QList<qint64> ports;
    // Every argument is checked before anything runs.
    for (const QString& argument : arguments) {
        if (argument == QStringLiteral("--json")) {
            json = true;
        } else if (const std::optional<int> failed = takePort(io, "list", argument, ports)) {
            return *failed;
        }
    }

    const std::unique_ptr<ProcessMonitor> listing = commandMonitor();
    ProcessMonitor& monitor = *listing;
    if (const std::optional<QString> error = refreshOnce(monitor)) {
        io.err << *error << '\n';
        return 1;
    }
    QList<qint64> empty;
    QList<ProcessInfo> processes = monitor.currentProcesses();
    if (!ports.isEmpty())
        processes = entriesOnPorts(processes, ports, &empty);
    if (json) {
        io.out << QJsonDocument(processesToJson(processes)).toJson(QJsonDocument::Indented);
    } else {
        for (const ProcessInfo& entry : processes)
            io.out << processLine(entry) << '\n';
    }
    // What was found comes first, then the ports that showed nothing.
    io.out.flush();
    for (const qint64 port : std::as_const(empty))
        reportNothingOn(io, port);
    return empty.isEmpty() ? 0 : 1;
}

int runKillCommand(const QStringList& arguments)
{
    Streams io;
    KillRequest request;
    if (const std::optional<int> failed = readKillArguments(io, arguments, request))
        return *failed;

    const std::unique_ptr<ProcessMonitor> killing = commandMonitor();
    ProcessMonitor& monitor = *killing;
    if (const std::optional<QString> error = refreshOnce(monitor))
        return reportFailedScan(io, *error, request.ports);

    // --all takes the whole listing, as "Kill All Processes" does.
    QList<qint64> empty;
    const QList<ProcessInfo> targets =
        request.all ? monitor.currentProcesses()
                    : entriesOnPorts(monitor.currentProcesses(), request.ports, &empty);
    for (const qint64 port : std::as_const(empty))
        reportNothingOn(io, port);
    io.err.flush();

    bool allEnded = empty.isEmpty();
    if (request.dryRun) {
        reportWouldEnd(io, targets);
    } else {
        QList<Outcome> finished = endTargets(monitor, targets, request.all);
        allEnded = reportOutcomes(io, targets, finished) && allEnded;
    }
    return allEnded ? 0 : 1;
}
