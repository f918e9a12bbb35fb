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
    void monitor(const QList<PortRange>& ranges)
    {
        ASSERT_TRUE(m_home.isValid());
        Configuration configuration(
            std::make_shared<QSettingsStore>(m_home.filePath(QStringLiteral("tarnwick/tarnwick.conf"))));
        configuration.setMonitoredPortRanges(ranges);
        configuration.saveSettings();
        configuration.store().flush();
    }

    CliRun run(const QStringList& arguments)
    {
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), m_home.path());
        process.setProcessEnvironment(environment);
        process.start(qEnvironmentVariable("TARNWICK_BINARY"), arguments);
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
        // lsof prints at most nine characters of a command name.
        return QStringLiteral("test_list (PID: %1, Port: %2)").arg(listener.pid()).arg(listener.port());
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
    EXPECT_EQ(entry.value(QStringLiteral("name")).toString(), QStringLiteral("test_list"));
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
