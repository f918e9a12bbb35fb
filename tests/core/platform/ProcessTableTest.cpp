// SPDX-License-Identifier: MIT
// The process and socket tables against this machine's real /proc.
#include "platform/ProcessTable.h"
#include "platform/ChildProcess.h"
#include "platform/SocketTable.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gmock/gmock.h>

#include <csignal>

#include <pwd.h>
#include <unistd.h>

using namespace std::chrono_literals;

namespace {

std::shared_ptr<RunningChild> startChild(const QString& program, const QStringList& arguments)
{
    ProcessSpec plan;
    plan.executable = program;
    plan.arguments = arguments;
    QString error;
    std::shared_ptr<RunningChild> child = systemRunner().start(plan, &error);
    EXPECT_TRUE(child) << qPrintable(error);
    return child;
}

} // namespace

TEST(ProcessTable, ReadsStartTimeNameAndGroupOfALiveProcess)
{
    const ProcessTable& table = systemTable();
    const std::shared_ptr<RunningChild> child =
        startChild(QStringLiteral("/bin/sleep"), {QStringLiteral("1000")});
    ASSERT_TRUE(child);
    const std::optional<ProcessStatus> status = table.status(child->pid());
    ASSERT_TRUE(status);
    EXPECT_GT(status->startTime, 0u);
    EXPECT_EQ(status->parent, ::getpid());
    EXPECT_FALSE(status->ended());
    EXPECT_EQ(table.commandName(child->pid()), QStringLiteral("sleep"));
    EXPECT_TRUE(table.isLive(child->pid(), status->startTime));
    EXPECT_FALSE(table.isLive(child->pid(), status->startTime + 1)); // another process's start
    EXPECT_EQ(table.signalRefusal(child->pid()), std::nullopt);

    // Ending it: a zombie has ended already, before anyone collects it.
    child->kill();
    EXPECT_TRUE(table.waitUntilEnded(child->pid(), status->startTime, 30s));
    child->waitForExit();
    EXPECT_FALSE(table.status(child->pid()) && !table.status(child->pid())->ended());
    EXPECT_EQ(table.commandName(-1), std::nullopt);
    EXPECT_EQ(table.status(0), std::nullopt);
}

// "Now" on the clock of the start times: this process started before it, and a child started
// after it does not start before it.
TEST(ProcessTable, TellsNowOnTheClockOfTheStartTimes)
{
    const ProcessTable& table = systemTable();
    const quint64 now = table.startTimeNow();
    EXPECT_LE(table.status(::getpid()).value_or(ProcessStatus{}).startTime, now);
    const std::shared_ptr<RunningChild> child =
        startChild(QStringLiteral("/bin/sleep"), {QStringLiteral("1000")});
    ASSERT_TRUE(child);
    const quint64 started = table.status(child->pid()).value_or(ProcessStatus{}).startTime;
    EXPECT_GE(started, now);
    EXPECT_LE(started, table.startTimeNow());
    child->kill();
    child->waitForExit();
}

TEST(ProcessTable, WaitingForAProcessThatStaysTimesOut)
{
    const std::shared_ptr<RunningChild> child =
        startChild(QStringLiteral("/bin/sleep"), {QStringLiteral("1000")});
    ASSERT_TRUE(child);
    const quint64 started = systemTable().status(child->pid())->startTime;
    EXPECT_FALSE(systemTable().waitUntilEnded(child->pid(), started, 50ms));
    child->kill();
    child->waitForExit();
}

TEST(ProcessTable, ListsProcessesReadsTheirEnvironmentAndSignalsOnlyTheOneThatStarted)
{
    const ProcessTable& table = systemTable();
    ProcessSpec plan;
    plan.executable = QStringLiteral("/bin/sleep");
    plan.arguments = {QStringLiteral("1000")};
    plan.extraEnvironment = {QStringLiteral("TARNWICK_TABLE_TEST=a=b c")};
    QString error;
    const std::shared_ptr<RunningChild> child = systemRunner().start(plan, &error);
    ASSERT_TRUE(child) << qPrintable(error);
    const quint64 started = table.status(child->pid())->startTime;

    const QList<ListedProcess> all = table.processes();
    EXPECT_TRUE(std::any_of(all.cbegin(), all.cend(), [&](const ListedProcess& p) {
        return p.pid == child->pid() && p.status.parent == ::getpid() && p.status.startTime == started;
    }));
    EXPECT_TRUE(
        std::any_of(all.cbegin(), all.cend(), [](const ListedProcess& p) { return p.pid == ::getpid(); }));
    EXPECT_EQ(table.environmentValue(child->pid(), "TARNWICK_TABLE_TEST"), QByteArray("a=b c"));
    EXPECT_EQ(table.environmentValue(child->pid(), "TARNWICK_TABLE"), std::nullopt);

    // A start time that differs names another process: nothing is sent.
    EXPECT_FALSE(table.sendSignal(child->pid(), started + 1, SIGKILL));
    EXPECT_TRUE(child->isRunning());
    EXPECT_TRUE(table.sendSignal(child->pid(), started, SIGKILL));
    EXPECT_EQ(child->waitForExit(), 128 + SIGKILL);
    EXPECT_FALSE(table.sendSignal(child->pid(), started, SIGKILL));
}

TEST(ProcessTable, ReadsTheCommandLineFolderAndOwner)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    ProcessSpec plan;
    plan.executable = QStringLiteral("/bin/sh");
    // The shell stays (it does not exec the last command), with words holding a space, a tab
    // and a newline.
    plan.arguments = {QStringLiteral("-c"), QStringLiteral("sleep 1000; true"), QStringLiteral("two words"),
                      QStringLiteral("tab\there"), QStringLiteral("new\nline")};
    plan.workingDirectory = folder.path();
    plan.newProcessGroup = true; // so that killing it ends its sleep as well
    QString error;
    const std::shared_ptr<RunningChild> child = systemRunner().start(plan, &error);
    ASSERT_TRUE(child) << qPrintable(error);
    const ProcessTable& table = systemTable();
    // The kernel lets the spawner go on before the new program's arguments are in place.
    const auto commandLineOf = [&table](qint64 pid) {
        testsupport::waitUntil([&] { return table.commandLine(pid).has_value(); });
        return table.commandLine(pid);
    };

    EXPECT_EQ(commandLineOf(child->pid()),
              QStringLiteral("/bin/sh -c sleep 1000; true two words tab here new line"));
    EXPECT_EQ(table.workingFolder(child->pid()), QDir(folder.path()).canonicalPath());
    // Checked without stopping the test: its children must be ended below.
    const ProcessOwner owner = table.owner(child->pid()).value_or(ProcessOwner{});
    EXPECT_EQ(owner.name, QString::fromUtf8(::getpwuid(::geteuid())->pw_name));
    EXPECT_TRUE(owner.isCurrentUser);

    // A huge command line is read only as far as anyone would look.
    plan.arguments = {QStringLiteral("-c"), QStringLiteral("sleep 1000; true"), QString(20000, u'x')};
    const std::shared_ptr<RunningChild> huge = systemRunner().start(plan, &error);
    ASSERT_TRUE(huge) << qPrintable(error);
    const std::optional<QString> read = commandLineOf(huge->pid());
    for (const auto& running : {child, huge}) {
        running->kill();
        running->waitForExit();
    }
    ASSERT_TRUE(read);
    EXPECT_TRUE(read->startsWith(QStringLiteral("/bin/sh -c sleep 1000; true xxx")));
    EXPECT_LE(read->size(), 4096);
    // Gone: nothing to read.
    EXPECT_EQ(table.commandLine(child->pid()), std::nullopt);
    EXPECT_EQ(table.workingFolder(child->pid()), std::nullopt);
    EXPECT_FALSE(table.owner(child->pid()).has_value());
    EXPECT_EQ(table.commandLine(0), std::nullopt);
}

// Needs root, to start a process as the user nobody.
TEST(ProcessTable, NamesTheOwnerOfAnotherUsersProcess)
{
    if (::geteuid() != 0 || !QFile::exists(QStringLiteral("/usr/bin/setpriv")))
        GTEST_SKIP() << "needs root and setpriv to start a process as nobody";
    const std::shared_ptr<RunningChild> child =
        startChild(QStringLiteral("/usr/bin/setpriv"),
                   {QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
                    QStringLiteral("--clear-groups"), QStringLiteral("/bin/sleep"), QStringLiteral("1000")});
    ASSERT_TRUE(child);
    const ProcessTable& table = systemTable();
    // setpriv execs sleep: wait for the exec to show.
    EXPECT_TRUE(testsupport::waitUntil(
        [&] { return table.commandLine(child->pid()) == QStringLiteral("/bin/sleep 1000"); }));
    const ProcessOwner owner = table.owner(child->pid()).value_or(ProcessOwner{});
    EXPECT_EQ(owner.name, QString::fromUtf8(::getpwuid(65534)->pw_name));
    EXPECT_FALSE(owner.isCurrentUser);
    child->kill();
    child->waitForExit();
}

TEST(SocketTable, ParsesListeningRowsOnly)
{
    const QByteArray table =
        "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  timeout inode\n"
        "   0: 0100007F:0BB8 00000000:0000 0A 00000000:00000000 00:00000000 00000000     0        0 41231 1 "
        "0\n"
        "   1: 0100007F:0BB9 0100007F:D431 01 00000000:00000000 00:00000000 00000000     0        0 41299 1 "
        "0\n"
        "   2: 00000000000000000000000001000000:1F90 00000000000000000000000000000000:0000 0A 0:0 0:0 0 1000 "
        "0 "
        "51007 1\n";
    EXPECT_EQ(parseTcpTable(table), (QList<ListeningSocket>{{41231, 3000, 0}, {51007, 8080, 1000}}));
}

// Both ways of asking the kernel see a real listener under the same inode (other tests may
// open and close listeners meanwhile, so the lists as a whole may differ).
TEST(SocketTable, SeesARealListenerEitherWay)
{
    testsupport::StartedListener listener(testsupport::freeLoopbackPort());
    ASSERT_TRUE(listener.ready()) << qPrintable(listener.error());
    const auto inodeOf = [&](const std::optional<QList<ListeningSocket>>& sockets) -> quint64 {
        if (!sockets)
            return 0;
        for (const ListeningSocket& socket : *sockets) {
            if (socket.port == listener.port())
                return socket.inode;
        }
        return 0;
    };
    const quint64 inode = inodeOf(listeningTcpSocketsFromSockDiag());
    EXPECT_GT(inode, 0U);
    EXPECT_EQ(inodeOf(listeningTcpSocketsFromProc()), inode);
    EXPECT_EQ(inodeOf(listeningTcpSockets()), inode);
    // Both name its owner: us.
    for (const auto& sockets : {listeningTcpSocketsFromSockDiag(), listeningTcpSocketsFromProc()}) {
        for (const ListeningSocket& socket : sockets.value_or(QList<ListeningSocket>{})) {
            if (socket.inode == inode) {
                EXPECT_EQ(socket.uid, ::geteuid());
            }
        }
    }
}

// A listener's socket is found among its open files and no other process's; a signal meant for
// the listener on the port reaches only the process that holds it, and only while it is the
// process that started at the given time.
TEST(ProcessTable, SignalsOnlyTheProcessThatHoldsTheListeningSocket)
{
    testsupport::StartedListener listener(testsupport::freeLoopbackPort());
    ASSERT_TRUE(listener.ready()) << qPrintable(listener.error());
    const std::shared_ptr<RunningChild> sleeper =
        startChild(QStringLiteral("/bin/sleep"), {QStringLiteral("1000")});
    ASSERT_TRUE(sleeper);
    const ProcessTable& table = systemTable();
    const quint16 port = listener.port();
    const quint64 listenerStart = table.status(listener.pid())->startTime;
    const quint64 sleeperStart = table.status(sleeper->pid())->startTime;

    EXPECT_EQ(table.holdsListeningSocket(listener.pid(), port), SocketHolding::holds);
    EXPECT_EQ(table.holdsListeningSocket(sleeper->pid(), port), SocketHolding::holdsNot);
    EXPECT_EQ(table.holdsListeningSocket(listener.pid(), testsupport::freeLoopbackPort()),
              SocketHolding::holdsNot);
    quint64 inode = 0;
    for (const ListeningSocket& socket : table.listeningSockets().value_or(QList<ListeningSocket>{})) {
        if (socket.port == port)
            inode = socket.inode;
    }
    ASSERT_NE(inode, 0u);
    EXPECT_EQ(table.socketHolder(inode, ::getpid()), listener.pid()); // among our children
    EXPECT_EQ(table.socketHolder(inode, 0), listener.pid());          // among every process

    EXPECT_EQ(table.signalListener(sleeper->pid(), sleeperStart, port, SIGTERM).outcome,
              ListenerSignal::notListening);
    EXPECT_EQ(table.signalListener(listener.pid(), listenerStart + 1, port, SIGTERM).outcome,
              ListenerSignal::notListening);
    EXPECT_TRUE(sleeper->isRunning());
    EXPECT_TRUE(listener.child()->isRunning());
    EXPECT_EQ(table.signalListener(listener.pid(), listenerStart, port, SIGTERM).outcome,
              ListenerSignal::sent);
    EXPECT_EQ(listener.child()->waitForExit(), 128 + SIGTERM);
    EXPECT_EQ(table.signalListener(listener.pid(), listenerStart, port, SIGTERM).outcome,
              ListenerSignal::notListening);
    sleeper->kill();
    sleeper->waitForExit();
}

// A listener in a network namespace of its own (as in a container) holds a socket the host's
// table does not show; its own table does, so it is still the listener on its port. Needs root.
TEST(ProcessTable, AListenerInItsOwnNetworkIsStillFound)
{
    if (::geteuid() != 0 || QProcess::execute(QStringLiteral("/usr/bin/unshare"),
                                              {QStringLiteral("-n"), QStringLiteral("/bin/true")}) != 0)
        GTEST_SKIP() << "needs root and unshare to make a network namespace";
    const quint16 port = testsupport::freeLoopbackPort();
    const std::shared_ptr<RunningChild> listener =
        startChild(QStringLiteral("/usr/bin/unshare"),
                   {QStringLiteral("-n"), QStringLiteral("/bin/sh"), QStringLiteral("-c"),
                    QStringLiteral("ip link set lo up && exec \"$0\" 127.0.0.1 \"$1\" >/dev/null"),
                    qEnvironmentVariable("TARNWICK_TEST_LISTENER"), QString::number(port)});
    ASSERT_TRUE(listener);
    const ProcessTable& table = systemTable();
    // unshare execs the shell, which execs the listener: the child's pid ends up listening.
    EXPECT_TRUE(testsupport::waitUntil(
        [&] { return table.holdsListeningSocket(listener->pid(), port) == SocketHolding::holds; }));
    EXPECT_FALSE(testsupport::canConnect(QStringLiteral("127.0.0.1"), port)); // not in our network
    const quint64 started = table.status(listener->pid())->startTime;
    EXPECT_EQ(table.signalListener(listener->pid(), started, port, SIGTERM).outcome, ListenerSignal::sent);
    EXPECT_EQ(listener->waitForExit(), 128 + SIGTERM);
}
