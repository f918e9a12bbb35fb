// SPDX-License-Identifier: MIT
// `tarnwick list` and `tarnwick kill` where something goes wrong around them: lsof failing or
// slow (fakes of our own bind-mounted over the real one in a private mount namespace), a pid
// reused during the scan (a private pid namespace), another user's listener, a server that
// comes back, two kills at once. Every listener is the test's own, on a free port.
#include "CliTestSupport.h"
#include "core/monitor/MonitorTestSupport.h"

#include <QFile>

#include <csignal>
#include <future>

#include <pwd.h>

using clitest::CliRun;
using testsupport::StartedListener;

namespace {

using CliFaults = clitest::CliTest;

} // namespace

// lsof that complains and exits non-zero, or prints what yields no record while the kernel
// shows the listeners: the scan fails, in words naming lsof, and nothing is ended.
TEST_F(CliFaults, AFailingLsofIsAFailedScan)
{
    if (!canReplaceTools())
        GTEST_SKIP() << "needs root and unshare to put a failing lsof in place";
    const StartedListener* first = startListener();
    const StartedListener* second = startListener();
    ASSERT_TRUE(first && second);
    monitor(rangesOf({first, second}));

    const struct
    {
        const char* name;
        QByteArray script;
        QString error;
    } fakes[] = {
        {"lsof-complains", "#!/bin/sh\necho 'lsof: unsupported TCP/TPI info selection: X' >&2\nexit 1\n",
         QStringLiteral("lsof failed (exit status 1): lsof: unsupported TCP/TPI info selection: X")},
        {"lsof-garbage", "#!/bin/sh\necho 'garbage where the listing should be'\n",
         QStringLiteral("lsof listed no listener, but 2 listening sockets are on watched ports")},
    };
    for (const auto& fake : fakes) {
        const QString tool = writeTool(QString::fromLatin1(fake.name), fake.script);
        const QString lines = fake.error + u'\n';
        const struct
        {
            QStringList arguments;
            QString err;
        } commands[] = {
            {{"list"}, lines},
            {{"kill", "--all"}, lines},
            {{"kill", QString::number(first->port())},
             lines + QStringLiteral("cannot tell who listens on port %1: nothing was ended\n")
                         .arg(first->port())},
        };
        for (const auto& command : commands) {
            SCOPED_TRACE(std::string(fake.name) + ": " + command.arguments.join(u' ').toStdString());
            const CliRun result = runWith({{tool, QStringLiteral("lsof")}}, command.arguments);
            EXPECT_EQ(result.exitCode, 1);
            EXPECT_EQ(result.out, QString());
            EXPECT_EQ(result.err, command.err);
        }
    }
    EXPECT_TRUE(first->child()->isRunning());
    EXPECT_TRUE(second->child()->isRunning());
}

TEST_F(CliFaults, LsofThatMayNotBeRunSaysSo)
{
    if (!canReplaceTools())
        GTEST_SKIP() << "needs root and unshare to put an lsof without execute permission in place";
    ASSERT_TRUE(startWatchedListener());
    const QString tool = writeTool(QStringLiteral("lsof-unrunnable"), "#!/bin/sh\nexit 0\n");
    ASSERT_TRUE(QFile::setPermissions(tool, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther));

    const CliRun result = runWith({{tool, QStringLiteral("lsof")}}, {QStringLiteral("list")});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.out, QString());
    EXPECT_EQ(result.err, QStringLiteral("lsof cannot be run: Permission denied\n"));
}

// A listener of the user nobody, the command run as another unprivileged user: lsof cannot see
// the process, the kernel names its owner.
TEST_F(CliFaults, AListenerThisAccountCannotSeeIsNamedWithItsUser)
{
    if (!canRunAsOthers())
        GTEST_SKIP() << "needs root and setpriv to listen and look as other users";
    const quint16 port = testsupport::freeLoopbackPort();
    ProcessSpec plan;
    plan.executable = QStringLiteral("/usr/bin/setpriv");
    plan.arguments = {QStringLiteral("--reuid=65534"),  QStringLiteral("--regid=65534"),
                      QStringLiteral("--clear-groups"), qEnvironmentVariable("TARNWICK_TEST_LISTENER"),
                      QStringLiteral("127.0.0.1"),      QString::number(port)};
    QString error;
    const std::shared_ptr<RunningChild> listener = systemRunner().start(plan, &error);
    ASSERT_TRUE(listener) << qPrintable(error);
    const bool listening =
        testsupport::waitUntil([&] { return testsupport::processListensOn(listener->pid(), port); });
    monitor({{port, port}});

    const QString expected =
        QStringLiteral("port %1 is held by a process of user %2 that this account cannot see or end\n")
            .arg(port)
            .arg(QString::fromUtf8(::getpwuid(65534)->pw_name));
    for (const QString& command : {QStringLiteral("list"), QStringLiteral("kill")}) {
        SCOPED_TRACE(command.toStdString());
        const CliRun result = runAs(65533, {command, QString::number(port)});
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_EQ(result.out, QString());
        EXPECT_EQ(result.err, expected);
    }
    EXPECT_TRUE(listening);
    EXPECT_TRUE(listener->isRunning());
    listener->kill();
    listener->waitForExit();
}

// A parent that starts its server again as soon as it ends: the kill ends the listener it was
// asked to, and says that the port listens again, by which process.
TEST_F(CliFaults, APortThatComesBackIsReported)
{
    const quint16 port = testsupport::freeLoopbackPort();
    const monitortest::RespawningListener supervised(port);
    const qint64 first = supervised.listener();
    ASSERT_NE(first, 0);
    monitor({{port, port}});

    const CliRun result = run({QStringLiteral("kill"), QString::number(port)});
    const qint64 again = supervised.listener(first);
    ASSERT_NE(again, 0);
    EXPECT_EQ(result.exitCode, 0) << result.err.toStdString();
    EXPECT_EQ(result.out,
              QStringLiteral("Ended test_listener (PID: %1, Port: %2): port %2 is listening again (PID %3)\n")
                  .arg(first)
                  .arg(port)
                  .arg(again));
    // Where there is no journal, the log's warning about it comes on standard error as well.
    EXPECT_THAT(result.err.toStdString(), testing::Not(testing::HasSubstr("Failed")));
}

// Two `kill --all` at once race for the same listeners: whichever comes second finds them gone,
// and says so in its result lines; no tool's own complaint reaches standard error.
TEST_F(CliFaults, TwoKillAllAtOnceSayWhatHappenedAndNothingElse)
{
    QList<const StartedListener*> listeners;
    std::vector<std::future<int>> exits;
    for (int i = 0; i < 4; ++i) {
        listeners.append(startListener());
        ASSERT_TRUE(listeners.back());
        exits.push_back(reapWhenItEnds(*listeners.back()));
    }
    monitor(rangesOf(listeners));

    std::future<CliRun> other = std::async(std::launch::async, [this] {
        return run({QStringLiteral("kill"), QStringLiteral("--all")});
    });
    const CliRun one = run({QStringLiteral("kill"), QStringLiteral("--all")});
    const CliRun two = other.get();
    for (const CliRun* result : {&one, &two}) {
        EXPECT_EQ(result->exitCode, 0) << result->err.toStdString();
        EXPECT_EQ(result->err, QString());
        for (const QString& line : result->out.split(u'\n', Qt::SkipEmptyParts))
            EXPECT_TRUE(line.startsWith(QStringLiteral("Ended test_listener (PID: "))) << line.toStdString();
    }
    for (std::future<int>& exited : exits)
        expectEndedByTerm(exited);
}

// The race as it was found: a listener ends while lsof is still reading the machine, and its pid
// passes at once to a process that never listened. lsof here is the real one, whose answer is
// held back until the pid has been handed on (ns_last_pid, in a pid namespace of the test's own).
TEST_F(CliFaults, APidReusedDuringTheScanIsNeverSignalled)
{
    if (!canMakePidNamespaces())
        GTEST_SKIP() << "needs root and unshare to make a private pid namespace";
    const QString realLsof =
        findExecutable(QStringLiteral("lsof"), QStringLiteral("/usr/sbin:/usr/bin:/bin:"))
            .value_or(QString());
    ASSERT_FALSE(realLsof.isEmpty()) << "lsof is not installed";
    const quint16 port = testsupport::freeLoopbackPort();
    monitor({{port, port}});
    const QString tools = toolFolder();
    const QString slowLsof =
        writeTool(QStringLiteral("lsof-slow"),
                  QStringLiteral("#!/bin/sh\n"
                                 "# The real lsof, whose answer comes late.\n"
                                 "out=$('%1/real-lsof' \"$@\"); status=$?\n"
                                 ": > '%1/scanned'\n"
                                 "i=0\n"
                                 "while [ ! -e '%1/go' ] && [ $i -lt 600 ]; do sleep 0.1; i=$((i+1)); done\n"
                                 "printf '%s\\n' \"$out\"\n"
                                 "exit $status\n")
                      .arg(tools)
                      .toUtf8());
    const QString script = QStringLiteral(R"(
tarnwick=$1 listener=$2 port=$3 tools=$4 real=$5 slow=$6
: > "$tools/real-lsof"
mount --bind "$real" "$tools/real-lsof" || exit 2
for d in /usr/local/bin /usr/sbin /usr/bin /sbin /bin; do
    if [ -e "$d/lsof" ]; then mount --bind "$slow" "$d/lsof" || exit 2; fi
done
"$listener" 127.0.0.1 "$port" > /dev/null &
listening=$!
for i in $(seq 300); do (exec 3<> "/dev/tcp/127.0.0.1/$port") 2> /dev/null && break; sleep 0.1; done
"$tarnwick" kill "$port" > "$tools/out" 2> "$tools/err" &
killing=$!
for i in $(seq 600); do [ -e "$tools/scanned" ] && break; sleep 0.1; done
[ -e "$tools/scanned" ] || { echo "lsof never ran"; exit 2; }
kill -KILL $listening
wait $listening
# Hand the listener's pid to a process that never listened; another fork may win the race.
for try in $(seq 50); do
    echo $((listening - 1)) > /proc/sys/kernel/ns_last_pid
    sleep 1000 &
    victim=$!
    [ $victim = $listening ] && break
    kill $victim; wait $victim
done
[ $victim = $listening ] || { echo "the pid was never reused"; exit 2; }
touch "$tools/go"
wait $killing
echo "status $?"
state=$(sed 's/.*) //' /proc/$victim/stat | cut -c1)
echo "victim $state"
kill $victim
)");
    const CliRun inside = runIn(
        {QStringLiteral("/usr/bin/unshare"), QStringLiteral("-m"), QStringLiteral("-p"), QStringLiteral("-f"),
         QStringLiteral("--mount-proc"), QStringLiteral("/bin/bash"), QStringLiteral("-c"), script,
         QStringLiteral("bash")},
        {qEnvironmentVariable("TARNWICK_TEST_LISTENER"), QString::number(port), tools, realLsof, slowLsof});
    ASSERT_EQ(inside.exitCode, 0) << inside.out.toStdString() << inside.err.toStdString();
    const auto fileText = [&](const char* name) {
        QFile file(tools + u'/' + QLatin1String(name));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    };
    // The sleep lives on (S: sleeping); the listener it replaced is gone, and the port with it.
    EXPECT_EQ(inside.out, QStringLiteral("status 1\nvictim S\n")) << inside.err.toStdString();
    EXPECT_EQ(fileText("out"), QString());
    EXPECT_EQ(fileText("err"), QStringLiteral("No listed process on port %1\n").arg(port));
}
