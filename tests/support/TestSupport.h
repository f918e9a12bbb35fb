// SPDX-License-Identifier: MIT
#pragma once

#include "platform/ChildProcess.h"
#include "platform/ProcessTable.h"

#include <QByteArray>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>

// Lets GoogleTest print QString values (and lists of them) as text in failure messages.
inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

// The real child-process facility and process table, one each per test program (the
// programs' own are theirs alone: a library never reaches them).
ProcessRunner& systemRunner();
ProcessTable& systemTable();

// Helpers shared by the tests of every subsystem.
namespace testsupport {

// A TCP port on 127.0.0.1 that was free a moment ago (bound to port 0, read back, closed).
quint16 freeLoopbackPort();

// Whether a TCP connection to address:port (IPv4 or IPv6 literal) succeeds right now.
bool canConnect(const QString& address, quint16 port);

// Spins the Qt event loop (queued calls and timers run) with short sleeps until predicate
// holds or timeout passes; returns the predicate's last value. Generous default: tests
// wait for conditions, never for fixed times.
bool waitUntil(const std::function<bool()>& predicate,
               std::chrono::milliseconds timeout = std::chrono::seconds(30));

// Writes a script anyone may run, for a fake tool; false when it cannot be written.
bool writeScript(const QString& path, const QByteArray& text);

// Whether pid names a process that has not exited. Zombies count as gone: on some machines
// nobody reaps orphans, so an ended process can linger as a zombie indefinitely.
bool processAlive(qint64 pid);

// Whether process pid holds a TCP socket listening on port (IPv4 or IPv6), read from /proc.
// Unlike a test connection, this tells which process owns the port.
bool processListensOn(qint64 pid, quint16 port);

// Sets (or, with no value, unsets) an environment variable and restores the old state
// when it goes out of scope. Use only while no other thread starts children.
class ScopedEnvironmentVariable final
{
public:
    ScopedEnvironmentVariable(const char* name, const std::optional<QByteArray>& value);
    ~ScopedEnvironmentVariable();
    ScopedEnvironmentVariable(const ScopedEnvironmentVariable&) = delete;
    ScopedEnvironmentVariable& operator=(const ScopedEnvironmentVariable&) = delete;

private:
    QByteArray m_name;
    std::optional<QByteArray> m_saved;
};

// A real test_listener (path in TARNWICK_TEST_LISTENER) listening on address:port, started
// through systemRunner(). The constructor returns once that child listens on the
// port (or it failed, for instance because the port was taken: see ready() and error()). The destructor kills
// it (its whole group with newProcessGroup) and reaps it.
//   testsupport::StartedListener listener(testsupport::freeLoopbackPort());
//   ASSERT_TRUE(listener.ready()) << qPrintable(listener.error());
class StartedListener final
{
public:
    struct Options
    {
        QString address = QStringLiteral("127.0.0.1");
        bool ignoreTerm = false;      // the listener ignores SIGTERM
        bool newProcessGroup = false; // the listener leads its own process group
        bool forkChild = false;       // a child shares the socket and outlives the listener
        QString workingDirectory;     // where it runs; empty: ours
        QString program;              // a link to the listener, whose name it then has; empty: it
    };

    explicit StartedListener(quint16 port);
    StartedListener(quint16 port, const Options& options);
    ~StartedListener();
    StartedListener(const StartedListener&) = delete;
    StartedListener& operator=(const StartedListener&) = delete;

    bool ready() const { return m_ready; }
    const QString& error() const { return m_error; }
    quint16 port() const { return m_port; }
    qint64 pid() const { return m_child ? m_child->pid() : -1; }
    // The child itself, for tests that signal or wait for it.
    RunningChild* child() const { return m_child.get(); }

private:
    quint16 m_port;
    std::shared_ptr<RunningChild> m_child;
    bool m_ready = false;
    QString m_error;
};

// The node program, or empty where node is not installed.
QString nodeProgram();

// A real node HTTP server on 127.0.0.1:port, started from `folder` (where it writes its
// server.js), like a developer's dev server. With `asNobody` it runs as the user nobody
// (through setpriv: root only); the folder is then opened to every user. The constructor
// returns once the server listens (or it failed: see ready() and error()); the destructor
// kills and reaps it.
class StartedNodeServer final
{
public:
    StartedNodeServer(const QString& folder, quint16 port, bool asNobody = false);
    ~StartedNodeServer();
    StartedNodeServer(const StartedNodeServer&) = delete;
    StartedNodeServer& operator=(const StartedNodeServer&) = delete;

    bool ready() const { return m_ready; }
    const QString& error() const { return m_error; }
    quint16 port() const { return m_port; }
    qint64 pid() const { return m_child ? m_child->pid() : -1; }
    // The command line it runs with, as /proc shows it: "/usr/bin/node /tmp/.../server.js 3000".
    QString commandLine() const { return m_commandLine; }

private:
    quint16 m_port;
    std::shared_ptr<RunningChild> m_child;
    bool m_ready = false;
    QString m_error;
    QString m_commandLine;
};

} // namespace testsupport
