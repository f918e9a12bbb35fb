// SPDX-License-Identifier: MIT
#pragma once

#include "config/Configuration.h"
#include "logging/Logger.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QMutexLocker>
#include <QStringList>
#include <QTemporaryDir>

#include <optional>

// Keeps every record it is given, from any thread.
class CapturingLogSink final : public LogSink
{
public:
    // The level is dropped and only the text is kept; the mutex lets server threads and the test
    // thread append at the same time.
    void write(LogLevel, const QString& record) override
    {
        QMutexLocker lock(&m_mutex);
        m_records.append(record);
    }

    // Returns a copy taken under the lock, so the caller can go through it while other threads
    // keep writing.
    QStringList records() const
    {
        QMutexLocker lock(&m_mutex);
        return m_records;
    }

    // Scans a snapshot from records(), so the lock is not held during the search; a record matches
    // when it contains the text anywhere.
    bool hasRecordContaining(const QString& text) const
    {
        const QStringList all = records();
        return std::any_of(all.cbegin(), all.cend(), [&](const QString& r) { return r.contains(text); });
    }

private:
    // Mutable so that the const readers can still lock it.
    mutable QMutex m_mutex;
    QStringList m_records;
};

// What the test's development server does besides listening.
enum class ServerBehaviour {
    plain,
    ignoresSigterm, // SIGTERM is caught and ignored (by the helper too)
    endsByItself,   // exits on its own a moment after starting
};

// What the server (or its helper) reported about itself when it started.
struct ServerInfo
{
    // 0 when the report had no pid, since a missing JSON value converts to 0.
    qint64 pid = 0;
    QString workingDirectory;
    QString path;
};

// A throwaway JavaScript project whose "dev" script runs a small node server.
class ProjectFolder final
{
public:
    // port 0: the server opens no port at all. devScript: the "dev" script, none for a
    // package.json without one. helper.js, which listens on helperPort, is there for scripts
    // that start it.
    explicit ProjectFolder(quint16 port = 0, ServerBehaviour behaviour = ServerBehaviour::plain,
                           const std::optional<QString>& devScript = QStringLiteral("node server.js"),
                           quint16 helperPort = 0)
    {
        QJsonObject scripts;
        // Without a dev script, package.json still gets a "scripts" key, holding an empty object.
        if (devScript)
            scripts.insert(QStringLiteral("dev"), *devScript);
        const QJsonObject package{{QStringLiteral("name"), QStringLiteral("tarnwick-test-project")},
                                  {QStringLiteral("version"), QStringLiteral("1.0.0")},
                                  {QStringLiteral("private"), true},
                                  {QStringLiteral("scripts"), scripts}};
        write(QStringLiteral("package.json"), QJsonDocument(package).toJson());
        // report.js reads this file at startup, so ignoreTerm makes every node process that loads
        // it ignore SIGTERM, the server and the helper alike.
        QJsonObject settings{{QStringLiteral("port"), int(port)},
                             {QStringLiteral("helperPort"), int(helperPort)},
                             {QStringLiteral("ignoreTerm"), behaviour == ServerBehaviour::ignoresSigterm}};
        // Only endsByItself adds this key; server.js checks for undefined, so any other behaviour
        // never schedules an exit.
        if (behaviour == ServerBehaviour::endsByItself)
            settings.insert(QStringLiteral("exitAfterMs"), 300);
        write(QStringLiteral("server-options.json"), QJsonDocument(settings).toJson());
        // The report goes to a .tmp file first and is then renamed, so info() sees either no file
        // or a complete one, never half-written JSON.
        write(QStringLiteral("report.js"), R"(
const fs = require('fs');
const path = require('path');
const options = JSON.parse(fs.readFileSync(path.join(__dirname, 'server-options.json'), 'utf8'));
if (options.ignoreTerm) process.on('SIGTERM', () => {});
module.exports.options = options;
module.exports.report = (name) => {
  const info = JSON.stringify({pid: process.pid, cwd: process.cwd(), path: process.env.PATH || ''});
  fs.writeFileSync(path.join(__dirname, name + '.tmp'), info);
  fs.renameSync(path.join(__dirname, name + '.tmp'), path.join(__dirname, name + '.json'));
};
)");
        // The server reports before it listens, so serverInfo() can appear before the port is
        // open; with port 0 the interval timer keeps node alive.
        write(QStringLiteral("server.js"), R"(
const net = require('net');
const {options, report} = require('./report.js');
report('server-info');
if (options.exitAfterMs !== undefined) setTimeout(() => process.exit(0), options.exitAfterMs);
if (options.port) net.createServer((c) => c.end()).listen(options.port, '127.0.0.1');
else setInterval(() => {}, 1 << 30);
)");
        // The helper reports only from the listen callback, so helperInfo() appears only once
        // helperPort accepts connections.
        write(QStringLiteral("helper.js"), R"(
const net = require('net');
const {options, report} = require('./report.js');
net.createServer((c) => c.end()).listen(options.helperPort, '127.0.0.1', () => report('helper-info'));
)");
    }

    QString path() const { return m_dir.path(); }

    // Empty until the node process has written its report file.
    std::optional<ServerInfo> serverInfo() const { return info(QStringLiteral("server-info.json")); }
    std::optional<ServerInfo> helperInfo() const { return info(QStringLiteral("helper-info.json")); }

private:
    // Only a file that cannot be opened gives nullopt; unparseable content becomes an empty
    // object, which yields a ServerInfo with pid 0 and empty strings.
    std::optional<ServerInfo> info(const QString& name) const
    {
        QFile file(m_dir.filePath(name));
        if (!file.open(QIODevice::ReadOnly))
            return std::nullopt;
        const QJsonObject object = QJsonDocument::fromJson(file.readAll()).object();
        return ServerInfo{object.value(QStringLiteral("pid")).toInteger(),
                          object.value(QStringLiteral("cwd")).toString(),
                          object.value(QStringLiteral("path")).toString()};
    }

    // A file that cannot be opened is skipped without any error, and the node scripts then fail
    // when they run.
    void write(const QString& name, const QByteArray& content)
    {
        QFile file(m_dir.filePath(name));
        if (file.open(QIODevice::WriteOnly))
            file.write(content);
    }

    // The folder and everything the scripts wrote into it are deleted when the ProjectFolder is
    // destroyed.
    QTemporaryDir m_dir;
};

// Appends a project to the configuration's list and returns its id.
inline QUuid appendProject(Configuration& configuration, const QString& name, const QString& path,
                           bool isRunning = false, std::optional<qint64> port = std::nullopt)
{
    ProjectConfig project;
    project.name = name;
    project.path = path;
    project.isRunning = isRunning;
    project.port = port;
    // The whole list is read, extended and written back; no check is made for another project with
    // the same name or path.
    QList<ProjectConfig> projects = configuration.projects();
    projects.append(project);
    configuration.setProjects(projects);
    return project.id;
}

inline std::optional<ProjectConfig> projectWithId(const Configuration& configuration, const QUuid& id)
{
    return configuration.project(id);
}
