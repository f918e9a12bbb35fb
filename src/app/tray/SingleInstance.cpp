// SPDX-License-Identifier: MIT
#include "tray/SingleInstance.h"

#include "logging/Logger.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QStandardPaths>
#include <QThread>

namespace {

constexpr QByteArrayView kActivate = "activate\n";

} // namespace

SingleInstance::SingleInstance(Logger& logger, const QString& directory, QObject* parent)
    : QObject(parent)
    , m_logger(logger)
    , m_directory(directory.isEmpty() ? QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation)
                                      : directory)
{}

SingleInstance::~SingleInstance() = default;

bool SingleInstance::claim()
{
    QDir().mkpath(m_directory);
    m_lock = std::make_unique<QLockFile>(lockPath());
    // Held for the whole run: age alone must never make it look abandoned. A lock left by
    // a process that no longer exists is still taken over.
    m_lock->setStaleLockTime(0);
    if (!m_lock->tryLock(0)) {
        if (m_lock->error() == QLockFile::LockFailedError) {
            if (!handOver())
                TW_LOG(m_logger, LogLevel::warning,
                       QStringLiteral("Tarnwick+ is already running but does not answer."));
            return false;
        }
        // The folder is unusable: run rather than refuse to start.
        TW_LOG(m_logger, LogLevel::warning,
               QStringLiteral("Cannot check for another running Tarnwick+ in ") + m_directory);
        return true;
    }

    // A socket left behind by a run that crashed would make listen() fail.
    QLocalServer::removeServer(socketPath());
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    connect(m_server, &QLocalServer::newConnection, this, &SingleInstance::acceptConnection);
    if (!m_server->listen(socketPath()))
        TW_LOG(m_logger, LogLevel::warning,
               QStringLiteral("Later starts of Tarnwick+ cannot reach this one: ") + m_server->errorString());
    return true;
}

bool SingleInstance::handOver()
{
    // The running instance may have taken the lock a moment ago and not be listening yet.
    const QDeadlineTimer deadline(5000);
    while (!deadline.hasExpired()) {
        QLocalSocket socket;
        socket.connectToServer(socketPath());
        if (socket.waitForConnected(1000)) {
            socket.write(kActivate.data(), kActivate.size());
            socket.waitForBytesWritten(1000);
            socket.disconnectFromServer();
            if (socket.state() != QLocalSocket::UnconnectedState)
                socket.waitForDisconnected(1000);
            return true;
        }
        QThread::msleep(100);
    }
    return false;
}

void SingleInstance::acceptConnection()
{
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { readRequest(socket); });
    }
}

void SingleInstance::readRequest(QLocalSocket* socket)
{
    while (socket->canReadLine()) {
        if (socket->readLine() == kActivate)
            Q_EMIT activateRequested();
    }
}
