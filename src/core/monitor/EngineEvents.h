// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QString>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

// Keeps one GET /events stream (containers only) open to an engine on a thread of its own,
// and says when the list of running containers may have changed: when the stream connects,
// when a container starts, stops, dies, is paused, unpaused, renamed or destroyed, and when
// the stream ends. Between those nothing is asked of the engine.
class EngineEvents final
{
public:
    struct Timing
    {
        std::chrono::milliseconds answerDeadline{10'000}; // the stream's headers, and the version ping
        std::chrono::milliseconds firstRetry{1000};       // after a lost stream, doubling
        std::chrono::milliseconds lastRetry{60'000};
    };

    // `changed` is called on the stream's thread; it must only note the change and return.
    EngineEvents(QString socketPath, Timing timing, std::function<void()> changed);
    // Ends the stream and joins its thread at once, whatever the engine does.
    ~EngineEvents();
    EngineEvents(const EngineEvents&) = delete;
    EngineEvents& operator=(const EngineEvents&) = delete;

    const QString& socketPath() const { return m_socketPath; }
    // Whether the stream is open now.
    bool connected() const { return m_connected.load(); }
    // Tries to open the stream now instead of at the next retry (the socket appeared).
    void retryNow();

    // Whether one event line (a JSON object) tells of a change to the running containers.
    static bool changesRunningContainers(QByteArrayView line);

private:
    void run();
    bool waitBeforeRetry(std::chrono::milliseconds delay);
    void follow(const QByteArray& version);

    const QString m_socketPath;
    const Timing m_timing;
    const std::function<void()> m_changed;
    std::atomic<bool> m_stopping{false};
    std::atomic<bool> m_connected{false};
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_retryNow = false;
    void* m_multi = nullptr; // the stream's CURLM, woken on stop
    std::thread m_thread;
};
