// SPDX-License-Identifier: MIT
#pragma once

#include <QObject>
#include <QString>

#include <memory>

class Logger;
class QLocalServer;
class QLocalSocket;
class QLockFile;

// One tray program per user session. The first start holds a lock file and listens on a
// per-user local socket; a later start asks it to come to the front and then exits.
class SingleInstance final : public QObject
{
    Q_OBJECT

public:
    // directory: where the lock and the socket live; the user's runtime folder when empty.
    // logger: where it says why another start could not be told, or this one cannot be reached.
    explicit SingleInstance(Logger& logger, const QString& directory = {}, QObject* parent = nullptr);
    ~SingleInstance() override;

    // True: this process is now the one instance. False: another instance runs; it has been
    // asked to come to the front (when it answered) and this process should exit.
    bool claim();

    QString socketPath() const { return m_directory + QStringLiteral("/tarnwick.socket"); }
    QString lockPath() const { return m_directory + QStringLiteral("/tarnwick.lock"); }

Q_SIGNALS:
    void activateRequested();

private:
    bool handOver();
    void acceptConnection();
    void readRequest(QLocalSocket* socket);

    Logger& m_logger;
    QString m_directory;
    std::unique_ptr<QLockFile> m_lock;
    QLocalServer* m_server = nullptr;
};
