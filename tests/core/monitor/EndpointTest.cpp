// SPDX-License-Identifier: MIT
// Finding the engine the way the docker client does, from its variables and the files of a
// temporary DOCKER_CONFIG.
#include "support/TestSupport.h"

#include "monitor/DockerEndpoint.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using Kind = DockerEndpoint::Kind;

// Creates the parent folders first; the ASSERT leaves only this helper, not the calling test.
void writeFile(const QString& path, const QByteArray& text)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
}

// A context as `docker context create NAME --docker host=HOST` stores it.
void writeContext(const QString& config, const QString& name, const QString& host)
{
    // The folder under contexts/meta is the hex SHA-256 digest of the context name.
    const QString digest =
        QString::fromLatin1(QCryptographicHash::hash(name.toUtf8(), QCryptographicHash::Sha256).toHex());
    writeFile(config + QStringLiteral("/contexts/meta/") + digest + QStringLiteral("/meta.json"),
              R"({"Name":")" + name.toUtf8() + R"(","Metadata":{},"Endpoints":{"docker":{"Host":")" +
                  host.toUtf8() + R"(","SkipTLSVerify":false}}})");
}

// One environment and the endpoint expected for it.
struct EndpointCase
{
    const char* what;
    QString dockerHost;
    QString dockerContext;
    QByteArray configJson; // empty: no config.json
    Kind kind;
    // Sockets in the order they are to be tried.
    QStringList sockets;
};

} // namespace

TEST(DockerEndpoint, FollowsTheClientsOrder)
{
    // One config folder with three contexts: a local unix socket, an ssh host and a podman socket.
    QTemporaryDir config;
    ASSERT_TRUE(config.isValid());
    writeContext(config.path(), QStringLiteral("rootless"),
                 QStringLiteral("unix:///run/user/1000/docker.sock"));
    writeContext(config.path(), QStringLiteral("remote"), QStringLiteral("ssh://me@build-box"));
    writeContext(config.path(), QStringLiteral("podman"),
                 QStringLiteral("unix:///run/user/1000/podman/podman.sock"));

    // With nothing set, the default docker socket comes first, then podman's under the runtime
    // folder passed in ("/run/user/7"), then the system podman socket.
    const QStringList defaultWithPodman{QStringLiteral("/var/run/docker.sock"),
                                        QStringLiteral("/run/user/7/podman/podman.sock"),
                                        QStringLiteral("/run/podman/podman.sock")};
    // The order is DOCKER_HOST, then DOCKER_CONTEXT, then the config's currentContext, then the
    // default; tcp, ssh and unknown contexts give Kind::client with no sockets, an explicit
    // "default" drops the podman fallbacks, and unreadable JSON counts as no config.
    const EndpointCase cases[] = {
        {"nothing set: the default socket, then podman's", {}, {}, {}, Kind::engineSocket, defaultWithPodman},
        {"a config without a context is nothing set",
         {},
         {},
         R"({"auths":{}})",
         Kind::engineSocket,
         defaultWithPodman},
        {"DOCKER_HOST wins over everything",
         QStringLiteral("unix:///tmp/engine.sock"),
         QStringLiteral("remote"),
         R"({"currentContext":"remote"})",
         Kind::engineSocket,
         {QStringLiteral("/tmp/engine.sock")}},
        {"DOCKER_HOST over tcp needs the client",
         QStringLiteral("tcp://10.0.0.2:2376"),
         {},
         {},
         Kind::client,
         {}},
        {"DOCKER_CONTEXT wins over the config's",
         {},
         QStringLiteral("rootless"),
         R"({"currentContext":"remote"})",
         Kind::engineSocket,
         {QStringLiteral("/run/user/1000/docker.sock")}},
        {"the config's current context",
         {},
         {},
         R"({"currentContext":"podman"})",
         Kind::engineSocket,
         {QStringLiteral("/run/user/1000/podman/podman.sock")}},
        {"a context over ssh needs the client", {}, {}, R"({"currentContext":"remote"})", Kind::client, {}},
        {"a context nobody created is the client's to report",
         {},
         QStringLiteral("gone"),
         {},
         Kind::client,
         {}},
        {"the context called default, set explicitly: no podman",
         {},
         QStringLiteral("default"),
         {},
         Kind::engineSocket,
         {QStringLiteral("/var/run/docker.sock")}},
        {"a damaged config is nothing set", {}, {}, "{not json", Kind::engineSocket, defaultWithPodman},
    };
    for (const EndpointCase& c : cases) {
        // Removes the previous case's config.json so it cannot leak into this case.
        QFile::remove(config.filePath(QStringLiteral("config.json")));
        if (!c.configJson.isEmpty())
            writeFile(config.filePath(QStringLiteral("config.json")), c.configJson);
        const DockerEndpoint found =
            findDockerEndpoint({c.dockerHost, c.dockerContext, config.path(), QStringLiteral("/run/user/7")});
        EXPECT_EQ(found.kind, c.kind) << c.what;
        EXPECT_EQ(found.sockets, c.sockets) << c.what;
    }
}

TEST(DockerEndpoint, ReadsTheProcessEnvironment)
{
    QTemporaryDir config;
    ASSERT_TRUE(config.isValid());
    writeContext(config.path(), QStringLiteral("rootless"),
                 QStringLiteral("unix:///run/user/1000/docker.sock"));
    writeFile(config.filePath(QStringLiteral("config.json")), R"({"currentContext":"rootless"})");
    const testsupport::ScopedEnvironmentVariable configFolder("DOCKER_CONFIG", config.path().toLocal8Bit());
    // nullopt leaves the variable unset, so the shell running the tests cannot change the result.
    const testsupport::ScopedEnvironmentVariable host("DOCKER_HOST", std::nullopt);
    const testsupport::ScopedEnvironmentVariable context("DOCKER_CONTEXT", std::nullopt);
    // current() takes DOCKER_CONFIG from the process, and the rootless context named in that
    // config gives the single socket.
    const DockerEndpoint found = findDockerEndpoint(DockerEnvironment::current());
    EXPECT_EQ(found.sockets, QStringList{QStringLiteral("/run/user/1000/docker.sock")});
}
