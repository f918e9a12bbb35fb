// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <QStringList>

// What decides where the docker client would talk to: its environment variables and the
// folder of its configuration, read the way the client reads them.
struct DockerEnvironment
{
    QString dockerHost;    // DOCKER_HOST
    QString dockerContext; // DOCKER_CONTEXT
    QString configFolder;  // DOCKER_CONFIG, else ~/.docker
    QString runtimeFolder; // XDG_RUNTIME_DIR, where a rootless podman keeps its socket

    // This process's own.
    static DockerEnvironment current();
};

// Where the containers are asked for.
struct DockerEndpoint
{
    enum class Kind {
        engineSocket, // the engine's API on a unix socket: the first of `sockets` that exists
        client,       // anything else (tcp://, ssh://, a context we cannot read): the docker client
    };
    Kind kind = Kind::client;
    QStringList sockets;
    QString host; // the endpoint as configured, for messages

    bool operator==(const DockerEndpoint&) const = default;
};

// The endpoint the docker client would use: DOCKER_HOST; else DOCKER_CONTEXT; else the
// configuration's currentContext, a named context's endpoint read from its meta.json;
// "default" or nothing means /var/run/docker.sock. Only when nothing was set are podman's
// Docker-compatible sockets tried after it, in that order.
DockerEndpoint findDockerEndpoint(const DockerEnvironment& environment);

// The path of a unix:// endpoint, or empty when it names anything else.
QString unixSocketPath(const QString& host);
