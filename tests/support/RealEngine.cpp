// SPDX-License-Identifier: MIT
#include "support/RealEngine.h"

#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>

#include <cstdio>

namespace {

QString script()
{
    return qEnvironmentVariable("TARNWICK_TEST_DATA") + QStringLiteral("/support/docker-netns.sh");
}

} // namespace

// The kinds array is indexed by int(kind), so its order must match the enum's: docker, podman,
// rootlessPodman.
RealEngine::RealEngine(Kind kind)
{
    QProcess start;
    start.setProcessChannelMode(QProcess::MergedChannels);
    const QString kinds[] = {QStringLiteral("docker"), QStringLiteral("podman"),
                             QStringLiteral("rootless-podman")};
    // The script gets the verb, the folder where the socket and pid file go, and the engine kind.
    start.start(script(), {QStringLiteral("start"), m_folder.path(), kinds[int(kind)]});
    // After two minutes the start is killed, so it ends abnormally and m_running stays false.
    if (!start.waitForFinished(120'000)) {
        start.kill();
        start.waitForFinished();
    }
    m_running = start.exitStatus() == QProcess::NormalExit && start.exitCode() == 0;
    // Exit code 77 from the script marks a machine that cannot run this engine at all, as opposed
    // to a failed start.
    m_unavailable = start.exitCode() == 77;
    if (!m_running)
        m_error = QString::fromUtf8(start.readAll()).trimmed();
}

RealEngine::~RealEngine()
{
    // The body runs before m_folder is destroyed, so the folder still exists when the script stops
    // the engine.
    QProcess::execute(script(), {QStringLiteral("stop"), m_folder.path()});
    // What the engine stored belongs to root and holds no mounts any more: removed with the folder.
}

qint64 RealEngine::pid() const
{
    QFile file(m_folder.filePath(QStringLiteral("docker.pid")));
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    // Text that is not a number reads as 0, not -1.
    return file.readAll().trimmed().toLongLong();
}

bool RealEngine::docker(const QStringList& arguments, QByteArray* output) const
{
    QProcess client;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // DOCKER_HOST points the client at this engine's socket instead of any system daemon.
    environment.insert(QStringLiteral("DOCKER_HOST"), host());
    client.setProcessEnvironment(environment);
    client.start(QStringLiteral("docker"), arguments);
    const bool finished = client.waitForFinished(60'000);
    if (!finished)
        client.kill();
    // This second wait reaps the client after a kill at the deadline.
    client.waitForFinished();
    // Both streams are joined, so *output carries the error text on failure.
    const QByteArray said = client.readAllStandardOutput() + client.readAllStandardError();
    if (output)
        *output = said;
    const bool ok = finished && client.exitStatus() == QProcess::NormalExit && client.exitCode() == 0;
    if (!ok) // for the failure message
        std::fprintf(stderr, "docker %s: %s\n", qPrintable(arguments.join(u' ')), said.constData());
    return ok;
}
