// SPDX-License-Identifier: MIT
#include "monitor/DockerEndpoint.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

const QString defaultHost = QStringLiteral("unix:///var/run/docker.sock");

// A small JSON file's top-level object; empty when missing or unreadable. The files we read
// hold a few hundred bytes; a larger one is not what we look for.
QJsonObject readJsonObject(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.read(qint64{1024} * 1024)).object();
}

DockerEndpoint endpointFor(const QString& host)
{
    const QString path = unixSocketPath(host);
    if (path.isEmpty())
        return {DockerEndpoint::Kind::client, {}, host};
    return {DockerEndpoint::Kind::engineSocket, {path}, host};
}

// A named context's endpoint. The client keeps each context under the SHA-256 of its name;
// a context we cannot read is left to the client, which reports it its own way.
DockerEndpoint contextEndpoint(const DockerEnvironment& environment, const QString& name)
{
    if (name == QLatin1StringView("default"))
        return endpointFor(defaultHost);
    const QByteArray digest = QCryptographicHash::hash(name.toUtf8(), QCryptographicHash::Sha256).toHex();
    const QJsonObject meta = readJsonObject(environment.configFolder + QStringLiteral("/contexts/meta/") +
                                            QString::fromLatin1(digest) + QStringLiteral("/meta.json"));
    const QString host = meta.value(QLatin1StringView("Endpoints"))
                             .toObject()
                             .value(QLatin1StringView("docker"))
                             .toObject()
                             .value(QLatin1StringView("Host"))
                             .toString();
    if (host.isEmpty())
        return {DockerEndpoint::Kind::client, {}, QStringLiteral("context ") + name};
    return endpointFor(host);
}

} // namespace

DockerEnvironment DockerEnvironment::current()
{
    DockerEnvironment environment;
    environment.dockerHost = qEnvironmentVariable("DOCKER_HOST");
    environment.dockerContext = qEnvironmentVariable("DOCKER_CONTEXT");
    environment.configFolder = qEnvironmentVariable("DOCKER_CONFIG");
    if (environment.configFolder.isEmpty())
        environment.configFolder = QDir::homePath() + QStringLiteral("/.docker");
    environment.runtimeFolder = qEnvironmentVariable("XDG_RUNTIME_DIR");
    return environment;
}

QString unixSocketPath(const QString& host)
{
    static const QLatin1StringView scheme("unix://");
    if (!host.startsWith(scheme))
        return {};
    const QString path = host.sliced(scheme.size());
    return path.startsWith(u'/') ? path : QString();
}

DockerEndpoint findDockerEndpoint(const DockerEnvironment& environment)
{
    // The client's own order: an empty variable counts as unset.
    if (!environment.dockerHost.isEmpty())
        return endpointFor(environment.dockerHost);
    if (!environment.dockerContext.isEmpty())
        return contextEndpoint(environment, environment.dockerContext);
    const QString current = readJsonObject(environment.configFolder + QStringLiteral("/config.json"))
                                .value(QLatin1StringView("currentContext"))
                                .toString();
    if (!current.isEmpty())
        return contextEndpoint(environment, current);

    DockerEndpoint endpoint = endpointFor(defaultHost);
    if (!environment.runtimeFolder.isEmpty())
        endpoint.sockets.append(environment.runtimeFolder + QStringLiteral("/podman/podman.sock"));
    endpoint.sockets.append(QStringLiteral("/run/podman/podman.sock"));
    return endpoint;
}
