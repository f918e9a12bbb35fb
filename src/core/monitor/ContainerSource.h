// SPDX-License-Identifier: MIT
#pragma once

#include "monitor/DockerEndpoint.h"
#include "monitor/DockerScanner.h"
#include "monitor/EngineEvents.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>

class ProcessRunner;

// Where each cycle gets the running containers from. An engine on a unix socket is asked
// through its API, and only when something may have changed: its event stream says so, or
// the last list is a minute old; otherwise the last list is given again. With no engine,
// the socket's existence is all that is checked. Every other endpoint, and an engine that
// answers with an error, goes through the docker client as before.
class ContainerSource final
{
public:
    struct Settings
    {
        std::chrono::milliseconds listDeadline{10'000};
        std::chrono::milliseconds relistAfter{60'000}; // the safety net beside the events
        QString clientPathPrefix = dockerPathPrefix;
        bool followEvents = true; // false: every scan asks (a one-off command)
        EngineEvents::Timing events;
        std::function<DockerEndpoint()> findEndpoint = [] {
            return findDockerEndpoint(DockerEnvironment::current());
        };
    };

    // `changed` is called from the event stream's thread when the list may have changed.
    ContainerSource(ProcessRunner& runner, Settings settings, std::function<void()> changed);
    ~ContainerSource();
    ContainerSource(const ContainerSource&) = delete;
    ContainerSource& operator=(const ContainerSource&) = delete;

    // The running containers' records (any thread; scans run one at a time).
    DockerScan scan();
    // Stops the entry's container by name: through the engine, or the client where it must.
    StepResult stop(const ProcessInfo& entry, std::chrono::milliseconds deadline);
    // For quitting: requests in flight end now, the stream closes, later ones fail at once.
    void shutdown();

    // How often the engine was asked for its list (tests).
    int listings() const { return m_listings.load(); }

private:
    DockerEndpoint endpoint() const;
    QString existingSocket(const DockerEndpoint& endpoint) const;
    // The steps of a scan, each called with m_mutex held through `lock`.
    // Through the docker client; a stream followed until now closes.
    DockerScan scanThroughClient(std::unique_lock<std::mutex>& lock);
    // Takes note of the engine's socket (empty: none); a change makes the last list stale.
    void noteSocket(std::unique_lock<std::mutex>& lock, const QString& socket);
    // Whether the last list may be given again without asking the engine.
    bool lastListHolds() const;
    // Asks the engine for its list, or the client where the engine answers with an error.
    DockerScan listFromEngine(std::unique_lock<std::mutex>& lock, const QString& socket);

    ProcessRunner& m_runner;
    const Settings m_settings;
    const std::function<void()> m_changed;
    std::atomic<bool> m_abandon{false};
    std::atomic<quint64> m_generation{0}; // counts the changes the stream told of
    std::atomic<int> m_listings{0};

    std::mutex m_mutex; // guards what follows
    std::unique_ptr<EngineEvents> m_events;
    QString m_socket;       // the socket the list is from
    quint64 m_socketId = 0; // its inode: a restarted engine makes a new one
    bool m_haveList = false;
    bool m_engineAnswered = false; // the list came from a live engine (not "no engine")
    quint64 m_listedGeneration = 0;
    std::chrono::steady_clock::time_point m_listedAt;
    QList<ProcessInfo> m_list;
};
