// SPDX-License-Identifier: MIT
// `tarnwick list` and `tarnwick kill` end to end: the real binary, real lsof, kill and ps,
// against a listener started here, with settings in a private config folder.
#include "CliTestSupport.h"
#include "support/FakeEngine.h"
#include "support/RealEngine.h"

#include <QTemporaryDir>

#include <csignal>
#include <future>

#include <pwd.h>
#include <unistd.h>

#include <gmock/gmock.h>

using testsupport::StartedListener;
using testsupport::StartedNodeServer;

using clitest::CliRun;
using clitest::CliTest;

// The list command in text and in JSON, with one listener inside the watched ranges and one
// outside them.
TEST_F(CliTest, ListPrintsTheMonitoredListeners)
{
    const StartedListener* listener = startWatchedListener();
    // Its port is outside the ranges that startWatchedListener wrote, so a listing with exactly
    // one entry shows that the ranges filter what is listed.
    const StartedListener* unmonitored = startListener();
    ASSERT_TRUE(listener && unmonitored);

    // The docker client on the test machines finds no engine: it contributes nothing.
    const CliRun text = run({QStringLiteral("list")});
    EXPECT_EQ(text.exitCode, 0) << text.err.toStdString();
    // Exactly one line: the title built from the full process name, then a newline, and nothing
    // else.
    EXPECT_EQ(text.out, title(*listener) + u'\n');

    const CliRun json = run({QStringLiteral("list"), QStringLiteral("--json")});
    EXPECT_EQ(json.exitCode, 0) << json.err.toStdString();
    // Output that does not parse gives an empty array, so the size check below also fails on text
    // that is not JSON.
    const QJsonArray entries = QJsonDocument::fromJson(json.out.toUtf8()).array();
    ASSERT_EQ(entries.size(), 1) << json.out.toStdString();
    const QJsonObject entry = entries.first().toObject();
    EXPECT_EQ(entry.value(QStringLiteral("pid")).toInteger(), listener->pid());
    EXPECT_EQ(entry.value(QStringLiteral("name")).toString(), QStringLiteral("test_listener"));
    EXPECT_EQ(entry.value(QStringLiteral("port")).toInteger(), listener->port());
    EXPECT_EQ(entry.value(QStringLiteral("protocol")).toString(), QStringLiteral("TCP"));
    EXPECT_THAT(entry.value(QStringLiteral("command")).toString().toStdString(),
                testing::HasSubstr("127.0.0.1:" + std::to_string(listener->port()) + " (LISTEN)"));
    // Comparing with QJsonValue(false) also fails when the key is missing, because a missing key
    // reads back as undefined, not false.
    EXPECT_EQ(entry.value(QStringLiteral("docker")), QJsonValue(false));
}

TEST_F(CliTest, KillEndsTheListenerOnThePort)
{
    const StartedListener* listener = startListener();
    ASSERT_TRUE(listener);
    // The reaper starts before the kill, so the ended child is collected at once and its exit
    // status can be checked below.
    std::future<int> exited = reapWhenItEnds(*listener);
    // A port that was free when asked for, put in the ranges so that it is watched but nothing
    // listens on it.
    const quint16 idle = testsupport::freeLoopbackPort();
    // Each range is a single port, {p, p}: here the listener's port and the idle one.
    monitor(rangesOf({listener}) << PortRange{idle, idle});

    const CliRun killed = run({QStringLiteral("kill"), QString::number(listener->port())});
    EXPECT_EQ(killed.exitCode, 0) << killed.err.toStdString();
    EXPECT_EQ(killed.out, QStringLiteral("Ended ") + title(*listener) + u'\n');
    // Waits up to 30 s for the reaper and expects an exit status of 128 + SIGTERM.
    expectEndedByTerm(exited);

    // A watched port with nothing on it gives exit 1, nothing on standard output and one line on
    // standard error; a port that is not watched gives a different message.
    const CliRun nothing = run({QStringLiteral("kill"), QString::number(idle)});
    EXPECT_EQ(nothing.exitCode, 1);
    EXPECT_EQ(nothing.out, QString());
    EXPECT_EQ(nothing.err, QStringLiteral("No listed process on port %1\n").arg(idle));
}

// Each malformed command line must exit 2 with the usage text, and the listener it names must
// survive.
TEST_F(CliTest, BadArgumentsAreUsageErrorsBeforeAnythingRuns)
{
    const StartedListener* listener = startWatchedListener();
    ASSERT_TRUE(listener);
    const QString port = QString::number(listener->port());

    // The cases cover a missing port, ports 0 and 65536, a name or an empty string where a port
    // belongs, --all mixed with ports, --dry-run with nothing to act on, an unknown flag, an
    // unknown format and an unknown command.
    const QList<QStringList> cases{
        {"kill"},
        {"kill", port, "0"},
        {"kill", port, "65536"},
        {"kill", port, "http"},
        {"kill", port, ""},
        {"kill", "--all", port},
        {"kill", port, "--all", "--dry-run"},
        {"kill", "--dry-run"},
        {"kill", "--force", port},
        {"list", "--yaml"},
        {"list", port, "0"},
        {"list", "http"},
        {"frobnicate"},
    };
    for (const QStringList& arguments : cases) {
        const CliRun result = run(arguments);
        // The joined arguments label a failure, so the message shows which case broke.
        EXPECT_EQ(result.exitCode, 2) << arguments.join(u' ').toStdString();
        EXPECT_EQ(result.out, QString()) << arguments.join(u' ').toStdString();
        // Each case must also print the usage text on standard error, not only exit with 2.
        EXPECT_THAT(result.err.toStdString(), testing::HasSubstr("Usage: tarnwick"));
    }
    // The listener is still up, so no case, including those that name its port, reached the point
    // of signalling it.
    EXPECT_TRUE(listener->child()->isRunning());
}

// A port outside the ranges, and a port inside them but ignored, give the same not-watched
// message, and the listener survives both.
TEST_F(CliTest, KillOfAListenerThatIsNotWatchedSaysSo)
{
    const StartedListener* listener = startListener();
    ASSERT_TRUE(listener);
    const quint16 idle = testsupport::freeLoopbackPort();
    const QString port = QString::number(listener->port());
    const QString notWatched = QStringLiteral("port %1 is not watched: see `tarnwick settings`\n").arg(port);

    // The only range is the idle port, so the listener's port lies outside every range.
    monitor({{idle, idle}}); // outside the ranges
    CliRun result = run({QStringLiteral("kill"), port});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.err, notWatched);

    // The second argument is the ignored-ports set: the range now covers the port, but ignoring
    // the port still leaves it unwatched.
    monitor(rangesOf({listener}), {listener->port()}); // ignored
    result = run({QStringLiteral("kill"), port});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.err, notWatched);
    EXPECT_TRUE(listener->child()->isRunning());
}

// Needs root and a working `unshare -m`, which canReplaceTools checks; without them the test is
// skipped, not failed.
TEST_F(CliTest, AMissingLsofIsNamedWithItsPackage)
{
    if (!canReplaceTools())
        GTEST_SKIP() << "needs root and unshare to hide lsof";
    const StartedListener* listener = startWatchedListener();
    ASSERT_TRUE(listener);
    // Each pair is (file, tool name): /dev/null is bind-mounted over each lsof in the usual tool
    // folders, inside a private mount namespace, so the host keeps its lsof.
    const QList<std::pair<QString, QString>> noLsof{{QStringLiteral("/dev/null"), QStringLiteral("lsof")}};
    // Both list and kill must report the missing tool.
    for (const QStringList& arguments :
         {QStringList{"list"}, QStringList{"kill", QString::number(listener->port())}}) {
        const CliRun result = runWith(noLsof, arguments);
        EXPECT_EQ(result.exitCode, 1) << arguments.join(u' ').toStdString();
        EXPECT_EQ(result.out, QString());
        // A kill of a port also says what became of that port.
        const QString unanswered =
            arguments.first() == QStringLiteral("kill")
                ? QStringLiteral("cannot tell who listens on port %1: nothing was ended\n")
                      .arg(listener->port())
                : QString();
        // The missing-tool line comes first; for kill it is followed by the line about the port,
        // while list adds nothing after it.
        EXPECT_EQ(result.err, QStringLiteral("lsof is not installed (Debian package: lsof)\n") + unanswered);
    }
    // A failed lookup must never end the process.
    EXPECT_TRUE(listener->child()->isRunning());
}

// Kill exits 1 when the process outlives TERM and the program cannot go on to KILL.
TEST_F(CliTest, AKillThatDidNotHappenExitsOne)
{
    if (!canReplaceTools())
        GTEST_SKIP() << "needs root and unshare to hide ps";
    StartedListener::Options deaf;
    deaf.ignoreTerm = true;
    // The option makes the listener ignore TERM, so the first signal alone cannot end it.
    const StartedListener* listener = startWatchedListener(deaf);
    ASSERT_TRUE(listener);

    // TERM is ignored and ps, needed before a KILL, is missing: nothing ended it.
    const CliRun result = runWith({{QStringLiteral("/dev/null"), QStringLiteral("ps")}},
                                  {QStringLiteral("kill"), QString::number(listener->port())});
    // Exit 1, and no "Ended" line on standard output, since the process is still alive.
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.out, QString());
    // The failure has the form "Failed to end <title>: <reason>", and here the reason names the
    // missing ps and its package.
    EXPECT_EQ(result.err, QStringLiteral("Failed to end ") + title(*listener) +
                              QStringLiteral(": ps is not installed (Debian package: procps)\n"));
    // Neither TERM nor the missing KILL step ended the listener.
    EXPECT_TRUE(listener->child()->isRunning());
}

// A docker client that never answers: list still returns, with the listeners, once docker
// ps has used up its deadline.
TEST_F(CliTest, ListReturnsWithTheListenersWhenDockerHangs)
{
    // Needs root and unshare, like the other tests that replace tools.
    if (!canReplaceTools())
        GTEST_SKIP() << "needs root and unshare to put a hanging docker in place";
    const StartedListener* listener = startWatchedListener();
    ASSERT_TRUE(listener);
    // writeTool puts the script in the test's tool folder. runWith then binds it over every docker
    // in the usual folders, and runIn's PATH prefix reaches it where no docker is installed.
    const QString hanging = writeTool(QStringLiteral("docker"), "#!/bin/sh\nexec /bin/sleep 100000\n");
    // An engine over tcp is reached through the client alone.
    m_environment.insert(QStringLiteral("DOCKER_HOST"), QStringLiteral("tcp://127.0.0.1:9"));

    // The fake docker sleeps far longer than runIn's 60 s cap, so a run that finishes at all shows
    // that a deadline cut docker ps short.
    const CliRun result = runWith({{hanging, QStringLiteral("docker")}}, {QStringLiteral("list")});
    EXPECT_EQ(result.exitCode, 0) << result.err.toStdString();
    // The timed-out docker query still leaves the listener listed, with exit 0.
    EXPECT_EQ(result.out, title(*listener) + u'\n');
    // The warning goes to the journal where there is one, else to standard error.
    if (!QFile::exists(QStringLiteral("/run/systemd/journal/socket"))) {
        // The warning names the 10 s deadline.
        EXPECT_THAT(result.err.toStdString(), testing::HasSubstr("docker ps did not answer within 10 s"));
    }
}

// An engine whose socket accepts and never answers: list returns as with a hung client,
// after the same deadline and with the same warning. (The engine is a fake of ours: a real
// one cannot be made to hang.)
TEST_F(CliTest, ListReturnsWithTheListenersWhenTheEngineHangs)
{
    // The same as the hung-client test, but without root: the hang sits in a fake engine behind a
    // unix socket, not in a replaced tool.
    const StartedListener* listener = startWatchedListener();
    ASSERT_TRUE(listener);
    // The socket lives in a temporary folder that is removed when the test ends.
    QTemporaryDir folder;
    const QString socket = folder.filePath(QStringLiteral("engine.sock"));
    FakeEngine engine(socket, FakeEngine::Behaviour::hang);
    // Checked before DOCKER_HOST points at the socket, so a failure here is the fake's and not the
    // program's.
    ASSERT_TRUE(engine.listening());
    m_environment.insert(QStringLiteral("DOCKER_HOST"), QStringLiteral("unix://") + socket);

    const CliRun result = run({QStringLiteral("list")});
    EXPECT_EQ(result.exitCode, 0) << result.err.toStdString();
    EXPECT_EQ(result.out, title(*listener) + u'\n');
    if (!QFile::exists(QStringLiteral("/run/systemd/journal/socket"))) {
        EXPECT_THAT(result.err.toStdString(), testing::HasSubstr("docker ps did not answer within 10 s"));
    }
}

// A real engine in a network namespace of its own, and the program run in that namespace:
// the containers' published ports are listed once each, by container, and the engine's
// proxies that hold those ports are not listed beside them. Kill stops the container.
TEST_F(CliTest, ListAndKillOnARealEngine)
{
    // Starts an engine in a network namespace of its own; if no engine can run on this machine,
    // the test is skipped.
    RealEngine engine;
    if (engine.unavailable())
        GTEST_SKIP() << "no Docker engine can run here: " << engine.error().toStdString();
    // Once the engine is known to be possible here, failing to start it is a test failure.
    ASSERT_TRUE(engine.running()) << engine.error().toStdString();
    for (const auto& [name, publish] :
         {std::pair{"web", "127.0.0.1:42001:80"}, std::pair{"api", "42002:80"}}) {
        // busybox httpd with -f stays in the foreground, so the detached container keeps running
        // and holds the published port.
        ASSERT_TRUE(engine.docker({QStringLiteral("run"), QStringLiteral("-d"), QStringLiteral("--name"),
                                   QLatin1StringView(name), QStringLiteral("-p"), QLatin1StringView(publish),
                                   QStringLiteral("local/busybox"), QStringLiteral("busybox"),
                                   QStringLiteral("httpd"), QStringLiteral("-f"), QStringLiteral("-p"),
                                   QStringLiteral("80")}));
    }
    // One range, 42000 to 42999, covers both published ports.
    monitor({{42000, 42999}});
    m_environment.insert(QStringLiteral("DOCKER_HOST"), engine.host());
    // runIn puts these wrapper words before the binary, so the program sees the engine's network
    // namespace and its listeners.
    const QStringList inside{QStringLiteral("nsenter"), QStringLiteral("--net=") + engine.networkNamespace()};
    // The published port answers inside the engine's namespace (busybox's server: 404 for /).
    QProcess fetch;
    fetch.start(QStringLiteral("nsenter"),
                {QStringLiteral("--net=") + engine.networkNamespace(), QStringLiteral("busybox"),
                 QStringLiteral("wget"), QStringLiteral("-S"), QStringLiteral("-O-"),
                 QStringLiteral("http://127.0.0.1:42001/")});
    // At most 30 s for the fetch, so a dead forwarder fails here rather than hanging the test.
    ASSERT_TRUE(fetch.waitForFinished(30'000));
    // wget -S prints the response headers to standard error; any HTTP answer, here a 404, shows
    // that the port is reachable.
    EXPECT_THAT(fetch.readAllStandardError().toStdString(), testing::HasSubstr("HTTP/1.1 404"));

    const CliRun listed = runIn(inside, {QStringLiteral("list")});
    EXPECT_EQ(listed.exitCode, 0) << listed.err.toStdString();
    // Each published port appears exactly once, in either order, as a docker entry with PID 0 and
    // no row for the proxy holding the port.
    EXPECT_THAT(listed.out.split(u'\n', Qt::SkipEmptyParts),
                testing::UnorderedElementsAre("api (PID: 0, Port: 42002) [docker]",
                                              "web (PID: 0, Port: 42001) [docker]"))
        << listed.out.toStdString();

    // The kill runs in the same namespace, so port 42001 means the web container's port.
    const CliRun killed = runIn(inside, {QStringLiteral("kill"), QStringLiteral("42001")});
    EXPECT_EQ(killed.exitCode, 0) << killed.err.toStdString();
    // A container is reported as "Stopped", not "Ended".
    EXPECT_EQ(killed.out, QStringLiteral("Stopped web (PID: 0, Port: 42001) [docker]\n"));
    QByteArray running;
    // Asks the engine for the names of the running containers after the kill.
    ASSERT_TRUE(engine.docker(
        {QStringLiteral("ps"), QStringLiteral("--format"), QStringLiteral("{{.Names}}")}, &running));
    // Only api is left, so the kill stopped web and nothing else.
    EXPECT_EQ(running.trimmed(), QByteArray("api"));
}

// A rootless podman's published port is held by its forwarder, rootlessport, in the engine's
// network; beside the engine's record of the container it is no second row.
TEST_F(CliTest, ARootlessPodmansForwarderIsNoSecondRow)
{
    // The same scenario on rootless podman, skipped where it cannot run.
    RealEngine engine(RealEngine::Kind::rootlessPodman);
    if (engine.unavailable())
        GTEST_SKIP() << "rootless podman cannot run here: " << engine.error().toStdString();
    ASSERT_TRUE(engine.running()) << engine.error().toStdString();
    ASSERT_TRUE(engine.docker(
        {QStringLiteral("run"), QStringLiteral("-d"), QStringLiteral("--name"), QStringLiteral("web"),
         QStringLiteral("--ulimit"), QStringLiteral("nofile=1024:1024"), QStringLiteral("-p"),
         QStringLiteral("127.0.0.1:42101:80"), QStringLiteral("local/busybox"), QStringLiteral("busybox"),
         QStringLiteral("httpd"), QStringLiteral("-f"), QStringLiteral("-p"), QStringLiteral("80")}));
    const QStringList inside{QStringLiteral("nsenter"), QStringLiteral("--net=") + engine.networkNamespace()};
    QProcess lsof;
    // lsof inside the namespace, limited to TCP sockets listening on 42101, printing numbers
    // instead of service and host names.
    lsof.start(inside.first(),
               inside.mid(1) + QStringList{QStringLiteral("lsof"), QStringLiteral("-i"),
                                           QStringLiteral(":42101"), QStringLiteral("-P"),
                                           QStringLiteral("-n"), QStringLiteral("-sTCP:LISTEN")});
    ASSERT_TRUE(lsof.waitForFinished(30'000));
    // lsof cuts command names to nine characters, so "rootlessp" is the forwarder's name as lsof
    // shows it.
    EXPECT_THAT(lsof.readAllStandardOutput().toStdString(), testing::HasSubstr("rootlessp"))
        << "the forwarder holds the port";

    // One range that covers 42101.
    monitor({{42000, 42999}});
    m_environment.insert(QStringLiteral("DOCKER_HOST"), engine.host());
    const CliRun listed = runIn(inside, {QStringLiteral("list")});
    EXPECT_EQ(listed.exitCode, 0) << listed.err.toStdString();
    // Exactly one line: the container, with no second row for the forwarder that holds the port.
    EXPECT_EQ(listed.out, QStringLiteral("web (PID: 0, Port: 42101) [docker]\n"));
}

// Three node servers, alike by name, started from three project folders: the listing by port
// and the JSON with its command lines, folders and projects tell them apart.
TEST_F(CliTest, ListTellsNodeServersFromThreeProjectsApart)
{
    // Skipped where no node program is found.
    if (testsupport::nodeProgram().isEmpty())
        GTEST_SKIP() << "node is not installed";
    const QStringList names{QStringLiteral("shop"), QStringLiteral("blog"), QStringLiteral("admin")};
    // The servers are kept for the whole test, so each stays up until the test ends.
    std::vector<std::unique_ptr<StartedNodeServer>> servers;
    QList<PortRange> ranges;
    QList<ProjectConfig> projects;
    for (const QString& name : names) {
        // Each server runs from its own project folder, on a port that was free when asked for.
        servers.push_back(
            std::make_unique<StartedNodeServer>(projectFolder(name), testsupport::freeLoopbackPort()));
        ASSERT_TRUE(servers.back()->ready()) << qPrintable(servers.back()->error());
        // One single-port range per server.
        ranges.append({servers.back()->port(), servers.back()->port()});
        // Each project's settings pair its name with its folder, and the project field of the JSON
        // is checked against those names below.
        projects.append(project(name, projectFolder(name)));
    }
    const quint16 idle = testsupport::freeLoopbackPort();
    // A watched port with nothing on it, used below for the not-found cases.
    ranges.append({idle, idle});
    // The default ignored ports are passed explicitly only to reach the projects argument.
    monitor(ranges, Configuration::defaultIgnoredPorts(), projects);

    const CliRun json = run({QStringLiteral("list"), QStringLiteral("--json")});
    EXPECT_EQ(json.exitCode, 0) << json.err.toStdString();
    // byPid keys entries by pid, and equal pids overwrite each other, so three entries also means
    // three distinct pids.
    const QHash<qint64, QJsonObject> entries = byPid(json);
    ASSERT_EQ(entries.size(), 3) << json.out.toStdString();
    // The name of the effective user, which started the servers.
    const QString me = QString::fromUtf8(::getpwuid(::geteuid())->pw_name);
    for (std::size_t i = 0; i < servers.size(); ++i) {
        // A missing pid yields an empty object, so its field checks fail instead of crashing.
        const QJsonObject entry = entries.value(servers[i]->pid());
        EXPECT_EQ(entry.value("name"), QJsonValue("node")) << i;
        EXPECT_EQ(entry.value("port"), QJsonValue(servers[i]->port())) << i;
        EXPECT_EQ(entry.value("cmdline"), QJsonValue(servers[i]->commandLine())) << i;
        // The cwd is compared with the folder's canonical path, not the path as written.
        EXPECT_EQ(entry.value("cwd"), QJsonValue(QDir(projectFolder(names[i])).canonicalPath())) << i;
        EXPECT_EQ(entry.value("user"), QJsonValue(me)) << i;
        EXPECT_EQ(entry.value("project"), QJsonValue(names[i])) << i;
        EXPECT_EQ(entry.value("protocol"), QJsonValue("TCP")) << i;
        EXPECT_EQ(entry.value("docker"), QJsonValue(false)) << i;
    }

    // A port argument narrows the listing to the entry on that port.
    const CliRun one = run({QStringLiteral("list"), QString::number(servers[1]->port())});
    EXPECT_EQ(one.exitCode, 0) << one.err.toStdString();
    EXPECT_EQ(one.out, title(*servers[1]) + u'\n');

    // Port by port, in the order asked.
    const CliRun two = run({QStringLiteral("list"), QString::number(servers[2]->port()),
                            QStringLiteral("--json"), QString::number(servers[0]->port())});
    EXPECT_EQ(two.exitCode, 0) << two.err.toStdString();
    // Entries come in the order the ports were given, with --json allowed between them: servers[2]
    // (admin) first, then servers[0] (shop).
    const QJsonArray pair = QJsonDocument::fromJson(two.out.toUtf8()).array();
    ASSERT_EQ(pair.size(), 2) << two.out.toStdString();
    EXPECT_EQ(pair[0].toObject().value("project"), QJsonValue("admin"));
    EXPECT_EQ(pair[1].toObject().value("project"), QJsonValue("shop"));

    // A port with nothing on it: what was found, then a plain line about the port.
    const CliRun partly =
        run({QStringLiteral("list"), QString::number(servers[0]->port()), QString::number(idle)});
    // Exit 1 when any asked-for port is empty: the entries found go to standard output, the port
    // with nothing goes to standard error.
    EXPECT_EQ(partly.exitCode, 1);
    EXPECT_EQ(partly.out, title(*servers[0]) + u'\n');
    EXPECT_EQ(partly.err, QStringLiteral("No listed process on port %1\n").arg(idle));
    const CliRun none = run({QStringLiteral("list"), QStringLiteral("--json"), QString::number(idle)});
    EXPECT_EQ(none.exitCode, 1);
    // Even with nothing found, --json prints an empty array rather than no output.
    EXPECT_EQ(QJsonDocument::fromJson(none.out.toUtf8()).array(), QJsonArray());
    EXPECT_EQ(none.err, QStringLiteral("No listed process on port %1\n").arg(idle));
}

// Needs root, to start a server as the user nobody.
TEST_F(CliTest, ListNamesTheUserOfAnotherUsersServer)
{
    if (testsupport::nodeProgram().isEmpty())
        GTEST_SKIP() << "node is not installed";
    // Needs root and setpriv, which canRunAsOthers checks.
    if (!canRunAsOthers())
        GTEST_SKIP() << "needs root and setpriv to start a server as the user nobody";
    const QString folder = projectFolder(QStringLiteral("api"));
    // Started as another user, per the skip message above, on a port of its own.
    StartedNodeServer server(folder, testsupport::freeLoopbackPort(), true);
    ASSERT_TRUE(server.ready()) << qPrintable(server.error());
    // Watches only this server's port, with the api project pointing at its folder.
    monitor({{server.port(), server.port()}}, Configuration::defaultIgnoredPorts(),
            {project(QStringLiteral("api"), folder)});

    const CliRun listed =
        run({QStringLiteral("list"), QStringLiteral("--json"), QString::number(server.port())});
    EXPECT_EQ(listed.exitCode, 0) << listed.err.toStdString();
    // Picks the server's entry by pid; an absent entry makes every check below fail.
    const QJsonObject entry = byPid(listed).value(server.pid());
    // The user field must name uid 65534's account, not the user running the test.
    EXPECT_EQ(entry.value("user"), QJsonValue(QString::fromUtf8(::getpwuid(65534)->pw_name)));
    EXPECT_EQ(entry.value("cmdline"), QJsonValue(server.commandLine()));
    EXPECT_EQ(entry.value("cwd"), QJsonValue(QDir(folder).canonicalPath()));
    EXPECT_EQ(entry.value("project"), QJsonValue("api"));
}

// A dry run prints "Would end" lines and exits 0 or 1 like a real kill, but signals nothing.
TEST_F(CliTest, ADryRunSaysWhatWouldEndAndSignalsNothing)
{
    const StartedListener* first = startListener();
    const StartedListener* second = startListener();
    ASSERT_TRUE(first && second);
    const quint16 idle = testsupport::freeLoopbackPort();
    // Both listeners and an idle port are watched.
    monitor(rangesOf({first, second}) << PortRange{idle, idle});

    const CliRun one =
        run({QStringLiteral("kill"), QStringLiteral("--dry-run"), QString::number(second->port())});
    EXPECT_EQ(one.exitCode, 0) << one.err.toStdString();
    // Only the named port's entry is printed.
    EXPECT_EQ(one.out, QStringLiteral("Would end ") + title(*second) + u'\n');

    const CliRun all = run({QStringLiteral("kill"), QStringLiteral("--all"), QStringLiteral("--dry-run")});
    EXPECT_EQ(all.exitCode, 0) << all.err.toStdString();
    // --all with --dry-run names every listed entry, in either order.
    EXPECT_THAT(all.out.split(u'\n', Qt::SkipEmptyParts),
                testing::UnorderedElementsAre(QStringLiteral("Would end ") + title(*first),
                                              QStringLiteral("Would end ") + title(*second)));

    // The idle port is asked for first, but only the first listener gets a line; the idle port
    // still makes the exit code 1.
    const CliRun partly = run({QStringLiteral("kill"), QStringLiteral("--dry-run"), QString::number(idle),
                               QString::number(first->port())});
    EXPECT_EQ(partly.exitCode, 1);
    EXPECT_EQ(partly.out, QStringLiteral("Would end ") + title(*first) + u'\n');
    EXPECT_EQ(partly.err, QStringLiteral("No listed process on port %1\n").arg(idle));

    // Both are still running after all three dry runs.
    EXPECT_TRUE(first->child()->isRunning());
    EXPECT_TRUE(second->child()->isRunning());
}

// --all ends what the listing shows and nothing else: the ranges cover this test's own
// listeners only, and one outside them stays.
TEST_F(CliTest, KillAllEndsEveryListedEntry)
{
    // Three listeners, but the ranges below cover only the first two.
    const StartedListener* first = startListener();
    const StartedListener* second = startListener();
    const StartedListener* outside = startListener();
    ASSERT_TRUE(first && second && outside);
    // Reapers are set up only for the two that should end; outside must stay alive.
    std::vector<std::future<int>> exits;
    for (const StartedListener* listener : {first, second})
        exits.push_back(reapWhenItEnds(*listener));
    monitor(rangesOf({first, second}));

    const CliRun killed = run({QStringLiteral("kill"), QStringLiteral("--all")});
    EXPECT_EQ(killed.exitCode, 0) << killed.err.toStdString();
    EXPECT_THAT(killed.out.split(u'\n', Qt::SkipEmptyParts),
                testing::UnorderedElementsAre(QStringLiteral("Ended ") + title(*first),
                                              QStringLiteral("Ended ") + title(*second)));
    for (std::future<int>& exited : exits)
        expectEndedByTerm(exited);
    // --all ends only what the listing shows, so the listener outside the ranges survives.
    EXPECT_TRUE(outside->child()->isRunning());

    // Nothing listed: nothing to end, and no failure.
    const CliRun nothing = run({QStringLiteral("kill"), QStringLiteral("--all")});
    // A second --all finds nothing: exit 0 and silence on both streams, unlike a kill of an empty
    // port, which exits 1.
    EXPECT_EQ(nothing.exitCode, 0) << nothing.err.toStdString();
    EXPECT_EQ(nothing.out, QString());
    EXPECT_EQ(nothing.err, QString());
}

// Ignored names typed by hand: with capitals, and longer than the kernel's 15-character name.
// Both are spared by --all, and the one listener not named is ended. The listeners are copies
// of the test listener under those names, on ports of this test's own.
TEST_F(CliTest, KillAllSparesNamesIgnoredAsTyped)
{
    // Holds the renamed copies of the listener program.
    QTemporaryDir programs;
    ASSERT_TRUE(programs.isValid());
    std::vector<const StartedListener*> spared;
    // "my-very-long-server-name" has 24 characters, more than the kernel's 15.
    for (const char* name : {"ShoutCase", "my-very-long-server-name"}) {
        const QString copy = programs.filePath(QString::fromLatin1(name));
        // Copies the program named by TARNWICK_TEST_LISTENER under the new name, so the process
        // runs under that name.
        ASSERT_TRUE(QFile::copy(qEnvironmentVariable("TARNWICK_TEST_LISTENER"), copy));
        // The copy is given read, write and execute for its owner only.
        ASSERT_TRUE(QFile::setPermissions(copy, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        // Points TARNWICK_TEST_LISTENER at the copy for this iteration's startListener.
        testsupport::ScopedEnvironmentVariable program("TARNWICK_TEST_LISTENER", QFile::encodeName(copy));
        spared.push_back(startListener());
        ASSERT_TRUE(spared.back());
    }
    // Started after the loop; the expected listing titles it test_listener.
    const StartedListener* ended = startListener();
    ASSERT_TRUE(ended);
    std::future<int> exited = reapWhenItEnds(*ended);
    QByteArray ranges;
    for (const quint16 port : {spared[0]->port(), spared[1]->port(), ended->port()})
        ranges += QStringLiteral("{\"lowerBound\":%1,\"upperBound\":%1},").arg(port).toUtf8();
    // Drops the comma left after the last range.
    ranges.chop(1);
    // The ignored names are written in mixed case and at full length, separated by ", ", as a
    // person might type them.
    writeSettings("[General]\nmonitoredPortRanges=@ByteArray([" + ranges +
                  "])\nignoredProcesses=ShoutCase, my-very-long-server-name\n");

    const CliRun listed = run({QStringLiteral("list")});
    EXPECT_EQ(listed.exitCode, 0) << listed.err.toStdString();
    // The two ignored copies are left out of the listing, so only the third listener shows.
    EXPECT_EQ(listed.out, title(*ended) + u'\n');

    const CliRun killed = run({QStringLiteral("kill"), QStringLiteral("--all")});
    EXPECT_EQ(killed.exitCode, 0) << killed.err.toStdString();
    EXPECT_EQ(killed.out, QStringLiteral("Ended ") + title(*ended) + u'\n');
    // The listener that was not ignored is ended by TERM.
    expectEndedByTerm(exited);
    // Both ignored copies are still running after --all.
    for (const StartedListener* listener : spared)
        EXPECT_TRUE(listener->child()->isRunning());
}
