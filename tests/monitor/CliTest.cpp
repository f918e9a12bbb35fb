// SPDX-License-Identifier: MIT
// `tarnwick list` and `tarnwick kill` end to end: the real binary, real lsof, kill and ps,
// against a listener started here, with settings in a private config folder.
#include "support/TestSupport.h"

#include "config/Configuration.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <csignal>
#include <future>

#include <unistd.h>

#include <gmock/gmock.h>

using testsupport::StartedListener;

namespace {

struct CliRun
{
    int exitCode = -1;
    QString out;
    QString err;
};

class CliTest : public testing::Test
{
protected:
    // The monitored ranges as the tray program would store them, read by the binary's own
    // settings store under XDG_CONFIG_HOME.
    void monitor(const QList<PortRange>& ranges,
                 const QSet<qint64>& ignoredPorts = Configuration::defaultIgnoredPorts())
    {
        ASSERT_TRUE(m_home.isValid());
        Configuration configuration(
            std::make_shared<QSettingsStore>(m_home.filePath(QStringLiteral("tarnwick/tarnwick.conf"))));
        configuration.setMonitoredPortRanges(ranges);
        configuration.setIgnoredPorts(ignoredPorts);
        configuration.saveSettings();
        configuration.store().flush();
    }

    CliRun run(const QStringList& arguments) { return runIn({}, arguments); }

    // Runs the program in a mount namespace of its own where each (file, path) pair of
    // `replaced` covers every existing file of that name in the usual tool folders: how a
    // machine without a tool, or with a broken one, looks to the program, without touching
    // the real machine. Needs root.
    CliRun runWith(const QList<std::pair<QString, QString>>& replaced, const QStringList& arguments)
    {
        QString script = QStringLiteral("set -e; ");
        for (const auto& [file, name] : replaced) {
            script +=
                QStringLiteral("for d in /usr/local/bin /opt/homebrew/bin /usr/sbin /usr/bin /sbin /bin; do "
                               "if [ -e \"$d/%2\" ]; then mount --bind '%1' \"$d/%2\"; fi; done; ")
                    .arg(file, name);
        }
        script += QStringLiteral("exec \"$@\"");
        return runIn({QStringLiteral("/usr/bin/unshare"), QStringLiteral("-m"), QStringLiteral("/bin/sh"),
                      QStringLiteral("-c"), script, QStringLiteral("sh")},
                     arguments);
    }

    static bool canReplaceTools()
    {
        return ::geteuid() == 0 &&
               QProcess::execute(QStringLiteral("/usr/bin/unshare"),
                                 {QStringLiteral("-m"), QStringLiteral("/bin/true")}) == 0;
    }

    // A folder of this test's for fake tools.
    QString toolFolder() const { return m_home.filePath(QStringLiteral("tools")); }

    QString writeTool(const QString& name, const QByteArray& script)
    {
        QDir().mkpath(toolFolder());
        QFile file(toolFolder() + u'/' + name);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(script);
        file.close();
        file.setPermissions(QFile::ReadOwner | QFile::ExeOwner | QFile::ReadOther | QFile::ExeOther);
        return file.fileName();
    }

    CliRun runIn(const QStringList& wrapper, const QStringList& arguments)
    {
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), m_home.path());
        // Fake tools also come first on the search path, for machines without the real one.
        environment.insert(QStringLiteral("PATH"),
                           toolFolder() + u':' + environment.value(QStringLiteral("PATH")));
        process.setProcessEnvironment(environment);
        if (wrapper.isEmpty())
            process.start(qEnvironmentVariable("TARNWICK_BINARY"), arguments);
        else
            process.start(wrapper.first(),
                          wrapper.mid(1) + QStringList{qEnvironmentVariable("TARNWICK_BINARY")} + arguments);
        CliRun result;
        if (!process.waitForFinished(60'000)) {
            ADD_FAILURE() << "tarnwick did not finish: " << process.errorString().toStdString();
            process.kill();
            process.waitForFinished();
            return result;
        }
        result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        result.out = QString::fromUtf8(process.readAllStandardOutput());
        result.err = QString::fromUtf8(process.readAllStandardError());
        return result;
    }

    static QString title(const StartedListener& listener)
    {
        // The process's own name, not lsof's nine characters of it.
        return QStringLiteral("test_listener (PID: %1, Port: %2)").arg(listener.pid()).arg(listener.port());
    }

private:
    QTemporaryDir m_home;
};

} // namespace

TEST_F(CliTest, ListPrintsTheMonitoredListeners)
{
    StartedListener listener(testsupport::freeLoopbackPort());
    ASSERT_TRUE(listener.ready()) << listener.error().toStdString();
    StartedListener unmonitored(testsupport::freeLoopbackPort());
    ASSERT_TRUE(unmonitored.ready()) << unmonitored.error().toStdString();
    monitor({{listener.port(), listener.port()}});

    // The docker client on the test machines finds no engine: it contributes nothing.
    const CliRun text = run({QStringLiteral("list")});
    EXPECT_EQ(text.exitCode, 0) << text.err.toStdString();
    EXPECT_EQ(text.out, title(listener) + u'\n');

    const CliRun json = run({QStringLiteral("list"), QStringLiteral("--json")});
    EXPECT_EQ(json.exitCode, 0) << json.err.toStdString();
    const QJsonArray entries = QJsonDocument::fromJson(json.out.toUtf8()).array();
    ASSERT_EQ(entries.size(), 1) << json.out.toStdString();
    const QJsonObject entry = entries.first().toObject();
    EXPECT_EQ(entry.value(QStringLiteral("pid")).toInteger(), listener.pid());
    EXPECT_EQ(entry.value(QStringLiteral("name")).toString(), QStringLiteral("test_listener"));
    EXPECT_EQ(entry.value(QStringLiteral("port")).toInteger(), listener.port());
    EXPECT_EQ(entry.value(QStringLiteral("protocol")).toString(), QStringLiteral("TCP"));
    EXPECT_THAT(entry.value(QStringLiteral("command")).toString().toStdString(),
                testing::HasSubstr("127.0.0.1:" + std::to_string(listener.port()) + " (LISTEN)"));
    EXPECT_EQ(entry.value(QStringLiteral("docker")), QJsonValue(false));
}

TEST_F(CliTest, KillEndsTheListenerOnThePort)
{
    StartedListener listener(testsupport::freeLoopbackPort());
    ASSERT_TRUE(listener.ready()) << listener.error().toStdString();
    RunningChild* child = listener.child();
    // Reap it as soon as it ends, as its parent would, so ps does not find a zombie.
    std::future<int> exited = std::async(std::launch::async, [child] { return child->waitForExit(); });
    const quint16 idle = testsupport::freeLoopbackPort();
    monitor({{listener.port(), listener.port()}, {idle, idle}});

    const CliRun killed = run({QStringLiteral("kill"), QString::number(listener.port())});
    EXPECT_EQ(killed.exitCode, 0) << killed.err.toStdString();
    EXPECT_EQ(killed.out, QStringLiteral("Ended ") + title(listener) + u'\n');
    ASSERT_EQ(exited.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    EXPECT_EQ(exited.get(), 128 + SIGTERM);

    const CliRun nothing = run({QStringLiteral("kill"), QString::number(idle)});
    EXPECT_EQ(nothing.exitCode, 1);
    EXPECT_EQ(nothing.out, QString());
    EXPECT_EQ(nothing.err, QStringLiteral("No listed process on port %1\n").arg(idle));
}

TEST_F(CliTest, BadArgumentsAreUsageErrorsBeforeAnythingRuns)
{
    StartedListener listener(testsupport::freeLoopbackPort());
    ASSERT_TRUE(listener.ready()) << listener.error().toStdString();
    monitor({{listener.port(), listener.port()}});
    const QString port = QString::number(listener.port());

    const QList<QStringList> cases{
        {"kill"},           {"kill", port, "0"}, {"kill", port, "65536"}, {"kill", port, "http"},
        {"kill", port, ""}, {"list", "--yaml"},  {"frobnicate"},
    };
    for (const QStringList& arguments : cases) {
        const CliRun result = run(arguments);
        EXPECT_EQ(result.exitCode, 2) << arguments.join(u' ').toStdString();
        EXPECT_EQ(result.out, QString()) << arguments.join(u' ').toStdString();
        EXPECT_THAT(result.err.toStdString(), testing::HasSubstr("Usage: tarnwick"));
    }
    EXPECT_TRUE(listener.child()->isRunning());
}

TEST_F(CliTest, KillOfAListenerThatIsNotWatchedSaysSo)
{
    StartedListener listener(testsupport::freeLoopbackPort());
    ASSERT_TRUE(listener.ready()) << listener.error().toStdString();
    const quint16 idle = testsupport::freeLoopbackPort();
    const QString port = QString::number(listener.port());
    const QString notWatched = QStringLiteral("port %1 is not watched: see `tarnwick settings`\n").arg(port);

    monitor({{idle, idle}}); // outside the ranges
    CliRun result = run({QStringLiteral("kill"), port});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.err, notWatched);

    monitor({{listener.port(), listener.port()}}, {listener.port()}); // ignored
    result = run({QStringLiteral("kill"), port});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.err, notWatched);
    EXPECT_TRUE(listener.child()->isRunning());
}

TEST_F(CliTest, AMissingLsofIsNamedWithItsPackage)
{
    if (!canReplaceTools())
        GTEST_SKIP() << "needs root and unshare to hide lsof";
    StartedListener listener(testsupport::freeLoopbackPort());
    ASSERT_TRUE(listener.ready()) << listener.error().toStdString();
    monitor({{listener.port(), listener.port()}});
    const QList<std::pair<QString, QString>> noLsof{{QStringLiteral("/dev/null"), QStringLiteral("lsof")}};
    for (const QStringList& arguments :
         {QStringList{"list"}, QStringList{"kill", QString::number(listener.port())}}) {
        const CliRun result = runWith(noLsof, arguments);
        EXPECT_EQ(result.exitCode, 1) << arguments.join(u' ').toStdString();
        EXPECT_EQ(result.out, QString());
        EXPECT_EQ(result.err, QStringLiteral("lsof is not installed (Debian package: lsof)\n"));
    }
    EXPECT_TRUE(listener.child()->isRunning());
}

TEST_F(CliTest, AKillThatDidNotHappenExitsOne)
{
    if (!canReplaceTools())
        GTEST_SKIP() << "needs root and unshare to hide ps";
    StartedListener::Options deaf;
    deaf.ignoreTerm = true;
    StartedListener listener(testsupport::freeLoopbackPort(), deaf);
    ASSERT_TRUE(listener.ready()) << listener.error().toStdString();
    monitor({{listener.port(), listener.port()}});

    // TERM is ignored and ps, needed before a KILL, is missing: nothing ended it.
    const CliRun result = runWith({{QStringLiteral("/dev/null"), QStringLiteral("ps")}},
                                  {QStringLiteral("kill"), QString::number(listener.port())});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.out, QString());
    EXPECT_EQ(result.err, QStringLiteral("Failed to end ") + title(listener) +
                              QStringLiteral(": ps is not installed (Debian package: procps)\n"));
    EXPECT_TRUE(listener.child()->isRunning());
}

// A docker client that never answers: list still returns, with the listeners, once docker
// ps has used up its deadline.
TEST_F(CliTest, ListReturnsWithTheListenersWhenDockerHangs)
{
    if (!canReplaceTools())
        GTEST_SKIP() << "needs root and unshare to put a hanging docker in place";
    StartedListener listener(testsupport::freeLoopbackPort());
    ASSERT_TRUE(listener.ready()) << listener.error().toStdString();
    monitor({{listener.port(), listener.port()}});
    const QString hanging = writeTool(QStringLiteral("docker"), "#!/bin/sh\nexec /bin/sleep 100000\n");

    const CliRun result = runWith({{hanging, QStringLiteral("docker")}}, {QStringLiteral("list")});
    EXPECT_EQ(result.exitCode, 0) << result.err.toStdString();
    EXPECT_EQ(result.out, title(listener) + u'\n');
    // The warning goes to the journal where there is one, else to standard error.
    if (!QFile::exists(QStringLiteral("/run/systemd/journal/socket"))) {
        EXPECT_THAT(result.err.toStdString(), testing::HasSubstr("docker ps did not answer within 10 s"));
    }
}
