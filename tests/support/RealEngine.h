// SPDX-License-Identifier: MIT
#pragma once
// A real container engine for one test (dockerd, or podman's Docker-compatible service as
// root or rootless, as the user nobody), in
// a network and mount namespace of its own (see tests/support/docker-netns.sh), stopped
// with the object.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

class RealEngine final
{
public:
    enum class Kind { docker, podman, rootlessPodman };
    explicit RealEngine(Kind kind = Kind::docker);
    ~RealEngine();
    RealEngine(const RealEngine&) = delete;
    RealEngine& operator=(const RealEngine&) = delete;

    bool running() const { return m_running; }
    // Why it did not start; `unavailable` when this machine cannot run one at all.
    const QString& error() const { return m_error; }
    bool unavailable() const { return m_unavailable; }

    QString socket() const { return m_folder.filePath(QStringLiteral("docker.sock")); }
    QString host() const { return QStringLiteral("unix://") + socket(); }
    qint64 pid() const;
    // The engine's network namespace, for nsenter --net=.
    QString networkNamespace() const { return QStringLiteral("/proc/%1/ns/net").arg(pid()); }

    // Runs the docker client against this engine; false (and error in *output) when it fails.
    bool docker(const QStringList& arguments, QByteArray* output = nullptr) const;

private:
    QTemporaryDir m_folder{QStringLiteral("/tmp/twd-XXXXXX")}; // short: socket paths have a limit
    bool m_running = false;
    bool m_unavailable = false;
    QString m_error;
};
