// SPDX-License-Identifier: MIT
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QStandardPaths>
#include <QThread>

#include <cstdlib>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

// The pointer is leaked on purpose, so no destructor runs at exit.
ProcessRunner& systemRunner()
{
    // Never destroyed: workers may still be finishing a run while the test program exits.
    static ProcessRunner* const runner = newSystemProcessRunner().release();
    return *runner;
}

ProcessTable& systemTable()
{
    // Released and never deleted, like the runner above.
    static ProcessTable* const table = newSystemProcessTable().release();
    return *table;
}

namespace testsupport {

quint16 freeLoopbackPort()
{
    // Binding to port 0 lets the kernel choose a free port; 0 is returned on any failure.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return 0;
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    socklen_t length = sizeof address;
    quint16 port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    ::close(fd);
    return port;
}

bool canConnect(const QString& address, quint16 port)
{
    const QByteArray text = address.toLatin1();
    sockaddr_storage storage = {};
    socklen_t length = 0;
    auto* v4 = reinterpret_cast<sockaddr_in*>(&storage);
    auto* v6 = reinterpret_cast<sockaddr_in6*>(&storage);
    // Only IPv4 and then IPv6 literals are accepted; a host name is not resolved and yields false.
    if (::inet_pton(AF_INET, text.constData(), &v4->sin_addr) == 1) {
        v4->sin_family = AF_INET;
        v4->sin_port = htons(port);
        length = sizeof *v4;
    } else if (::inet_pton(AF_INET6, text.constData(), &v6->sin6_addr) == 1) {
        v6->sin6_family = AF_INET6;
        v6->sin6_port = htons(port);
        length = sizeof *v6;
    } else {
        return false;
    }
    // ss_family was set by whichever branch parsed the address.
    const int fd = ::socket(storage.ss_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    // A blocking connect, so a refused or unreachable port returns false at once or after the
    // kernel gives up.
    const bool connected = ::connect(fd, reinterpret_cast<sockaddr*>(&storage), length) == 0;
    ::close(fd);
    return connected;
}

bool waitUntil(const std::function<bool()>& predicate, std::chrono::milliseconds timeout)
{
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        // Queued calls and timers run before each check. After the timeout it returns false
        // without checking again.
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        if (predicate())
            return true;
        if (clock.elapsed() > timeout.count())
            return false;
        QThread::msleep(10);
    }
}

bool writeScript(const QString& path, const QByteArray& text)
{
    QFile file(path);
    // A short write counts as failure too.
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size())
        return false;
    file.close();
    // The owner gets read, write and execute, others read and execute, and the group gets nothing.
    return file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadOther |
                               QFile::ExeOther);
}

bool processAlive(qint64 pid)
{
    // A pid with no /proc entry counts as not alive.
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray line = stat.readAll();
    // "pid (comm) state ...": comm may contain anything, so look after the last ')'.
    const qsizetype close = line.lastIndexOf(')');
    // The state letter sits two bytes after the last ')', past one space; a line too short to hold
    // it gives false.
    if (close < 0 || close + 2 >= line.size())
        return false;
    const char state = line.at(close + 2);
    return state != 'Z' && state != 'X';
}

namespace {

// Inodes of the sockets listening on port, from a /proc/net/tcp or tcp6 table.
QSet<QByteArray> listeningInodes(const QString& table, quint16 port)
{
    QSet<QByteArray> inodes;
    QFile file(table);
    if (!file.open(QIODevice::ReadOnly))
        return inodes;
    // The table writes ports as four upper-case hex digits, so port 3000 becomes ":0BB8" and port
    // 80 ":0050".
    const QByteArray portSuffix = ':' + QByteArray::number(port, 16).toUpper().rightJustified(4, '0');
    file.readLine(); // header
    // readLine returns an empty array at end of file, which ends the loop.
    for (QByteArray line = file.readLine(); !line.isEmpty(); line = file.readLine()) {
        // simplified drops the leading padding, so field 0 is the slot number.
        const QList<QByteArray> fields = line.simplified().split(' ');
        // sl local_address rem_address st tx:rx tr:when retrnsmt uid timeout inode
        constexpr qsizetype local = 1, state = 3, inode = 9;
        // State 0A is LISTEN; lines with too few fields are skipped.
        if (fields.size() > inode && fields[local].endsWith(portSuffix) && fields[state] == "0A")
            inodes.insert(fields[inode]);
    }
    return inodes;
}

} // namespace

bool processListensOn(qint64 pid, quint16 port)
{
    // A listener may be in either table, so their inodes are united.
    const QSet<QByteArray> inodes = listeningInodes(QStringLiteral("/proc/net/tcp"), port) |
                                    listeningInodes(QStringLiteral("/proc/net/tcp6"), port);
    if (inodes.isEmpty())
        return false;
    const QString fdFolder = QStringLiteral("/proc/%1/fd/").arg(pid);
    // QDir::System is needed because socket links point at no real file and would otherwise be
    // left out.
    const QStringList fds = QDir(fdFolder).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot);
    for (const QString& fd : fds) {
        char target[128];
        // readlink does not null-terminate; n is the length, and one byte is kept spare.
        // Descriptors that cannot be read, such as another user's, are skipped.
        const ssize_t n = ::readlink(QFile::encodeName(fdFolder + fd).constData(), target, sizeof target - 1);
        if (n <= 0)
            continue;
        // A socket's link reads "socket:[inode]".
        const QByteArray link(target, n);
        // For "socket:[12345]" (14 bytes), mid(8, 5) gives "12345".
        if (link.startsWith("socket:[") && inodes.contains(link.mid(8, link.size() - 9)))
            return true;
    }
    return false;
}

ScopedEnvironmentVariable::ScopedEnvironmentVariable(const char* name, const std::optional<QByteArray>& value)
    : m_name(name)
{
    // A variable set to empty is saved as empty, which differs from unset.
    if (const char* old = std::getenv(name))
        m_saved = QByteArray(old);
    if (value)
        ::setenv(name, value->constData(), 1);
    else
        ::unsetenv(name);
}

ScopedEnvironmentVariable::~ScopedEnvironmentVariable()
{
    if (m_saved)
        ::setenv(m_name.constData(), m_saved->constData(), 1);
    else
        ::unsetenv(m_name.constData());
}

StartedListener::StartedListener(quint16 port)
    : StartedListener(port, Options())
{}

namespace {

// Starts the plan and waits until the child listens on port; the child, or none with *error set.
std::shared_ptr<RunningChild> startListening(const ProcessSpec& plan, quint16 port, QString* error)
{
    // On failure the runner has already filled *error.
    std::shared_ptr<RunningChild> child = systemRunner().start(plan, error);
    if (!child)
        return nullptr;

    // Readiness is read from /proc, which also tells a listener of ours from another one
    // holding the port. Plain sleeps rather than waitUntil: starting a listener must not run
    // the test's queued main-thread work behind its back.
    const qint64 pid = child->pid();
    const QString name = QFileInfo(plan.executable).fileName();
    QElapsedTimer clock;
    clock.start();
    // Polls every 10 ms until the child listens, exits, or 30 seconds pass.
    while (!processListensOn(pid, port) && child->isRunning() && clock.elapsed() < 30'000)
        QThread::msleep(10);
    if (!child->isRunning()) {
        *error = QStringLiteral("%1 exited with status %2").arg(name).arg(child->waitForExit());
        return nullptr;
    }
    if (!processListensOn(pid, port)) {
        *error = QStringLiteral("%1 did not listen on port %2 in time").arg(name).arg(port);
        // A child that never listened is killed and reaped, so no orphan holds the port later.
        child->kill();
        child->waitForExit();
        return nullptr;
    }
    return child;
}

} // namespace

StartedListener::StartedListener(quint16 port, const Options& options)
    : m_port(port)
{
    // The variable must be set even when options.program names another path.
    const QByteArray program = qgetenv("TARNWICK_TEST_LISTENER");
    if (program.isEmpty()) {
        m_error = QStringLiteral("TARNWICK_TEST_LISTENER is not set");
        return;
    }
    ProcessSpec plan;
    plan.executable = options.program.isEmpty() ? QFile::decodeName(program) : options.program;
    // The order matches test_listener: address, port, then optional flags.
    plan.arguments = {options.address, QString::number(port)};
    if (options.ignoreTerm)
        plan.arguments.append(QStringLiteral("--ignore-term"));
    if (options.forkChild)
        plan.arguments.append(QStringLiteral("--fork"));
    plan.newProcessGroup = options.newProcessGroup;
    plan.workingDirectory = options.workingDirectory;
    // The listener prints "ready" on its inherited output; readiness is read from /proc.
    m_child = startListening(plan, port, &m_error);
    // ready is true exactly when a listening child was kept.
    m_ready = m_child != nullptr;
}

StartedListener::~StartedListener()
{
    if (!m_child)
        return;
    // Killed and then reaped, so its pid does not linger as a zombie.
    m_child->kill();
    m_child->waitForExit();
}

QString nodeProgram()
{
    // Searches PATH and returns an empty string when node is not found.
    return QStandardPaths::findExecutable(QStringLiteral("node"));
}

StartedNodeServer::StartedNodeServer(const QString& folder, quint16 port, bool asNobody)
    : m_port(port)
{
    const QString node = nodeProgram();
    if (node.isEmpty()) {
        m_error = QStringLiteral("node is not installed");
        return;
    }
    const QString script = QDir(folder).filePath(QStringLiteral("server.js"));
    QFile file(script);
    if (!file.open(QIODevice::WriteOnly)) {
        m_error = QStringLiteral("cannot write ") + script;
        return;
    }
    file.write("// A development server as small as it gets.\n"
               "require('http')\n"
               "  .createServer((request, response) => response.end('ok'))\n"
               "  .listen(Number(process.argv[2]), '127.0.0.1');\n");
    // Closed before the start, so node reads the complete file.
    file.close();

    ProcessSpec plan;
    plan.executable = node;
    plan.arguments = {script, QString::number(port)};
    plan.workingDirectory = folder;
    if (asNobody) {
        // nobody must reach the script through every folder above it up to the temporary
        // folder (which everyone may enter; its sticky bit must stay).
        for (QDir dir(folder); !dir.isRoot() && dir.path() != QDir::tempPath(); dir.cdUp()) {
            QFile entry(dir.path());
            entry.setPermissions(entry.permissions() | QFile::ExeOther | QFile::ReadOther);
        }
        file.setPermissions(file.permissions() | QFile::ReadOther);
        plan.arguments.prepend(node);
        // This builds setpriv --reuid=65534 --regid=65534 --clear-groups node script port.
        plan.arguments = QStringList{QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
                                     QStringLiteral("--clear-groups")} +
                         plan.arguments;
        plan.executable = QStringLiteral("/usr/bin/setpriv");
    }
    // setpriv is left out because it replaces itself with node, so /proc shows only node's command
    // line.
    m_commandLine = node + u' ' + script + u' ' + QString::number(port);
    m_child = startListening(plan, port, &m_error);
    m_ready = m_child != nullptr;
}

StartedNodeServer::~StartedNodeServer()
{
    if (!m_child)
        return;
    // Killed and reaped as with StartedListener.
    m_child->kill();
    m_child->waitForExit();
}

} // namespace testsupport
