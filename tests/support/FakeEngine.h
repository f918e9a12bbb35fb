// SPDX-License-Identifier: MIT
#pragma once
// A container engine of our own on a unix socket, for the faults a real engine cannot be
// made to show on demand (hanging, erring) and for counting what is asked of it. Not a real
// engine: it knows the few requests the program makes, answered from canned texts.

#include <QByteArray>
#include <QList>
#include <QString>

#include <atomic>
#include <map>
#include <mutex>
#include <thread>

class FakeEngine final
{
public:
    enum class Behaviour {
        serve, // answers /_ping, /containers/json, /events and stops
        hang,  // accepts and never answers
        fail,  // answers every request with 500
    };

    FakeEngine(const QString& socketPath, Behaviour behaviour);
    ~FakeEngine();
    FakeEngine(const FakeEngine&) = delete;
    FakeEngine& operator=(const FakeEngine&) = delete;

    bool listening() const { return m_listenFd >= 0; }
    void setContainers(const QByteArray& json);
    void setStopStatus(int status);
    // Sends one line to every open event stream.
    void pushEvent(const QByteArray& line);
    // Ends every open event stream, as an engine that stops does.
    void closeEvents();
    // How many requests began with this path (the part before any "?").
    int requests(const QByteArray& path) const;
    int openStreams() const;

private:
    void run();
    void answer(int fd);

    const Behaviour m_behaviour;
    int m_listenFd = -1;
    int m_wakeFds[2] = {-1, -1};
    std::atomic<bool> m_stopping{false};
    mutable std::mutex m_mutex;
    QByteArray m_containers = "[]";
    int m_stopStatus = 204;
    std::map<QByteArray, int> m_requests;
    QList<int> m_streams; // event streams, kept open
    QList<int> m_held;    // connections never answered
    std::thread m_thread;
};

// A socket file that nobody listens on: connecting is refused, as after an engine crashed.
bool makeDeadSocket(const QString& path);
