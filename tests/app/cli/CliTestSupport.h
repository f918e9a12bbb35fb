// SPDX-License-Identifier: MIT
// The fixture of the command-line tests: the real binary with settings in a private config
// folder, run as it stands, in a mount namespace with tools replaced, or as another user.
#pragma once

#include "support/TestSupport.h"

#include "config/Configuration.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <chrono>
#include <csignal>
#include <future>
#include <memory>
#include <vector>

#include <unistd.h>

#include <gmock/gmock.h>

namespace clitest {

using testsupport::StartedListener;
using testsupport::StartedNodeServer;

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
                 const QSet<qint64>& ignoredPorts = Configuration::defaultIgnoredPorts(),
                 const QList<ProjectConfig>& projects = {})
    {
        ASSERT_TRUE(m_home.isValid());
        Configuration configuration(
            std::make_shared<QSettingsStore>(m_home.filePath(QStringLiteral("tarnwick/tarnwick.conf"))));
        configuration.setMonitoredPortRanges(ranges);
        configuration.setIgnoredPorts(ignoredPorts);
        configuration.setProjects(projects);
        configuration.saveSettings();
        configuration.store().flush();
    }

    // The settings file as a person writes it by hand.
    void writeSettings(const QByteArray& text)
    {
        ASSERT_TRUE(m_home.isValid());
        ASSERT_TRUE(QDir(m_home.path()).mkpath(QStringLiteral("tarnwick")));
        QFile file(m_home.filePath(QStringLiteral("tarnwick/tarnwick.conf")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(file.write(text), text.size());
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

    // Runs the program as the user uid through setpriv, with the settings opened to that user
    // for reading. Needs root.
    CliRun runAs(uid_t uid, const QStringList& arguments)
    {
        const QString settings = m_home.filePath(QStringLiteral("tarnwick"));
        for (const QString& path : {m_home.path(), settings}) {
            QFile::setPermissions(path, QFile::permissions(path) | QFile::ReadOther | QFile::ExeOther);
        }
        for (const QString& name : QDir(settings).entryList(QDir::Files)) {
            const QString path = settings + u'/' + name;
            QFile::setPermissions(path, QFile::permissions(path) | QFile::ReadOther);
        }
        const QString id = QString::number(uid);
        return runIn({QStringLiteral("/usr/bin/setpriv"), QStringLiteral("--reuid=") + id,
                      QStringLiteral("--regid=") + id, QStringLiteral("--clear-groups")},
                     arguments);
    }

    static bool canReplaceTools()
    {
        return ::geteuid() == 0 &&
               QProcess::execute(QStringLiteral("/usr/bin/unshare"),
                                 {QStringLiteral("-m"), QStringLiteral("/bin/true")}) == 0;
    }

    static bool canMakePidNamespaces()
    {
        return ::geteuid() == 0 &&
               QProcess::execute(QStringLiteral("/usr/bin/unshare"),
                                 {QStringLiteral("-m"), QStringLiteral("-p"), QStringLiteral("-f"),
                                  QStringLiteral("--mount-proc"), QStringLiteral("/bin/true")}) == 0;
    }

    static bool canRunAsOthers()
    {
        return ::geteuid() == 0 && QFile::exists(QStringLiteral("/usr/bin/setpriv"));
    }

    // A listener of the test's own on a free loopback port, ended when the test ends; null, and
    // the test failed, where it did not start.
    StartedListener* startListener(const StartedListener::Options& options = {})
    {
        m_listeners.push_back(std::make_unique<StartedListener>(testsupport::freeLoopbackPort(), options));
        StartedListener* listener = m_listeners.back().get();
        if (listener->ready())
            return listener;
        ADD_FAILURE() << "the listener did not start: " << listener->error().toStdString();
        return nullptr;
    }

    // A listener as startListener() makes it, with settings that watch its port alone.
    StartedListener* startWatchedListener(const StartedListener::Options& options = {})
    {
        StartedListener* listener = startListener(options);
        if (listener)
            monitor(rangesOf({listener}));
        return listener;
    }

    // The ranges that watch just these listeners' ports.
    static QList<PortRange> rangesOf(const QList<const StartedListener*>& listeners)
    {
        QList<PortRange> ranges;
        for (const StartedListener* listener : listeners)
            ranges.append({listener->port(), listener->port()});
        return ranges;
    }

    // The listener's exit status, waited for on a thread of its own as its parent would, so
    // that ps never takes it for a zombie once it ended.
    static std::future<int> reapWhenItEnds(const StartedListener& listener)
    {
        RunningChild* child = listener.child();
        return std::async(std::launch::async, [child] { return child->waitForExit(); });
    }

    // The listener was reaped in time, and TERM ended it.
    static void expectEndedByTerm(std::future<int>& exited)
    {
        ASSERT_EQ(exited.wait_for(std::chrono::seconds(30)), std::future_status::ready);
        EXPECT_EQ(exited.get(), 128 + SIGTERM);
    }

    // A folder of this test's for fake tools.
    QString toolFolder() const { return m_home.filePath(QStringLiteral("tools")); }

    QString writeTool(const QString& name, const QByteArray& script)
    {
        QDir().mkpath(toolFolder());
        const QString path = toolFolder() + u'/' + name;
        EXPECT_TRUE(testsupport::writeScript(path, script)) << path.toStdString();
        return path;
    }

    CliRun runIn(const QStringList& wrapper, const QStringList& arguments)
    {
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), m_home.path());
        for (auto it = m_environment.cbegin(); it != m_environment.cend(); ++it)
            environment.insert(it.key(), it.value());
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

    // A folder of this test's for the projects.
    QString projectFolder(const QString& name) const
    {
        const QString folder = m_home.filePath(QStringLiteral("projects/") + name);
        QDir().mkpath(folder);
        return folder;
    }

    static ProjectConfig project(const QString& name, const QString& folder)
    {
        ProjectConfig config;
        config.name = name;
        config.path = folder;
        return config;
    }

    static QString title(const StartedNodeServer& server)
    {
        return QStringLiteral("node (PID: %1, Port: %2)").arg(server.pid()).arg(server.port());
    }

    // The entries of `list --json`, by pid.
    static QHash<qint64, QJsonObject> byPid(const CliRun& run)
    {
        QHash<qint64, QJsonObject> entries;
        for (const QJsonValue& value : QJsonDocument::fromJson(run.out.toUtf8()).array())
            entries.insert(value.toObject().value(QStringLiteral("pid")).toInteger(), value.toObject());
        return entries;
    }

    // Variables the program runs with, beside ours.
    QHash<QString, QString> m_environment;

private:
    QTemporaryDir m_home;
    std::vector<std::unique_ptr<StartedListener>> m_listeners;
};

} // namespace clitest
