// SPDX-License-Identifier: MIT
#include "monitor/ContainerSource.h"

#include "monitor/EngineApi.h"
#include "monitor/EngineCurl.h"

#include <sys/stat.h>

namespace {

// The socket's inode when a socket is there, else 0.
quint64 socketId(const QString& path)
{
    struct stat info
    {};
    if (::stat(path.toLocal8Bit().constData(), &info) != 0 || !S_ISSOCK(info.st_mode))
        return 0;
    return quint64(info.st_ino);
}

} // namespace

ContainerSource::ContainerSource(ProcessRunner& runner, Settings settings, std::function<void()> changed)
    : m_runner(runner)
    , m_settings(std::move(settings))
    , m_changed(std::move(changed))
{}

ContainerSource::~ContainerSource()
{
    // The stream's callback captures this, so the stream's thread must be joined here, before any
    // member it touches is destroyed.
    shutdown();
}

void ContainerSource::shutdown()
{
    // This is set before taking the mutex. A scan may hold the mutex through a request that was
    // passed &m_abandon, and that request ends early once the flag is set, so the lock below can
    // be had. Later scans see the flag under the lock and take the client path, which returns
    // nothing, so no new stream is created.
    m_abandon = true;
    std::unique_ptr<EngineEvents> events;
    {
        std::lock_guard lock(m_mutex);
        events = std::move(m_events);
    }
    events.reset(); // joins the stream's thread, outside the lock
}

QString ContainerSource::existingSocket(const DockerEndpoint& endpoint) const
{
    // The first listed path that is a socket wins. With nothing configured, that order is
    // /var/run/docker.sock, then the rootless podman socket, then /run/podman/podman.sock.
    for (const QString& path : endpoint.sockets) {
        if (socketId(path) != 0)
            return path;
    }
    return {};
}

DockerEndpoint ContainerSource::endpoint() const
{
    // A missing socket keeps engineSocket, so scan() reports nothing instead of running docker ps
    // against no engine.
    DockerEndpoint endpoint = m_settings.findEndpoint();
    // libcurl is loaded only once there is an engine to ask; without it the client is asked.
    if (endpoint.kind == DockerEndpoint::Kind::engineSocket && !existingSocket(endpoint).isEmpty() &&
        !enginecurl::api())
        endpoint.kind = DockerEndpoint::Kind::client;
    return endpoint;
}

DockerScan ContainerSource::scan()
{
    const DockerEndpoint endpoint = this->endpoint();
    // The mutex is held from here, so the cache checks and the engine request below run as one
    // step.
    std::unique_lock lock(m_mutex);
    if (endpoint.kind == DockerEndpoint::Kind::client || m_abandon)
        return scanThroughClient(lock);

    // No engine: its socket's absence is all that is checked, and nothing is shown.
    const QString socket = existingSocket(endpoint);
    // This may drop and retake the lock while an old stream is joined.
    noteSocket(lock, socket);
    if (socket.isEmpty())
        return {};
    // The stream is made lazily, once a socket exists. Its callback runs on the stream's thread
    // and never takes m_mutex; it only bumps the atomic generation.
    if (m_settings.followEvents && !m_events) {
        m_events = std::make_unique<EngineEvents>(socket, m_settings.events, [this] {
            ++m_generation;
            m_changed();
        });
    }
    if (lastListHolds())
        return {m_list, std::nullopt};
    return listFromEngine(lock, socket);
}

DockerScan ContainerSource::scanThroughClient(std::unique_lock<std::mutex>& lock)
{
    // Switching to the client drops the stream and the cached list. The stream is destroyed only
    // after unlocking, so the join never holds the mutex.
    std::unique_ptr<EngineEvents> gone = std::move(m_events);
    m_haveList = false;
    lock.unlock();
    gone.reset();
    if (m_abandon)
        return {};
    return scanDockerContainers(m_runner, m_settings.listDeadline, m_settings.clientPathPrefix);
}

void ContainerSource::noteSocket(std::unique_lock<std::mutex>& lock, const QString& socket)
{
    // Same path with a different inode means the engine made a new socket, and the list goes
    // stale. A different path drops the stream, and scan() makes a new one for the new path. Empty
    // before and now gives 0 == 0, and nothing changes.
    const quint64 id = socket.isEmpty() ? 0 : socketId(socket);
    if (socket == m_socket && id == m_socketId)
        return;
    m_haveList = false;
    if (socket != m_socket) {
        std::unique_ptr<EngineEvents> gone = std::move(m_events);
        lock.unlock();
        gone.reset();
        lock.lock();
    } else if (m_events && !m_events->connected()) {
        // A new engine behind the same path: no need to wait for the next retry.
        m_events->retryNow();
    }
    m_socket = socket;
    m_socketId = id;
}

bool ContainerSource::lastListHolds() const
{
    // The last list holds while the stream watches (or while there was no engine to watch),
    // nothing was told of since, and it is young enough.
    const bool watched = m_events && (m_events->connected() || !m_engineAnswered);
    // With relistAfter at 60s, a list taken at generation 3 is reused at 30s if the generation is
    // still 3. An event at 40s makes it 4, and the next scan asks the engine again.
    return m_haveList && watched && m_listedGeneration == m_generation.load() &&
           std::chrono::steady_clock::now() - m_listedAt < m_settings.relistAfter;
}

DockerScan ContainerSource::listFromEngine(std::unique_lock<std::mutex>& lock, const QString& socket)
{
    // The generation is read before the request. An event arriving while the request is in flight
    // leaves m_listedGeneration behind, so the next scan lists again.
    const quint64 generation = m_generation.load();
    ++m_listings;
    const EngineListing listing = listEngineContainers(socket, m_settings.listDeadline, &m_abandon);
    switch (listing.outcome) {
    case EngineListing::Outcome::listed:
    case EngineListing::Outcome::unreachable:
        m_list = listing.containers;
        m_haveList = true;
        m_engineAnswered = listing.outcome == EngineListing::Outcome::listed;
        m_listedGeneration = generation;
        m_listedAt = std::chrono::steady_clock::now();
        return {m_list, std::nullopt};
    // A hung engine caches nothing and reports the failure without falling back to docker ps.
    case EngineListing::Outcome::hung:
        m_haveList = false;
        return {{}, listing.failure};
    case EngineListing::Outcome::engineError:
        break;
    }
    // An engine error goes to docker ps, run with the mutex released.
    m_haveList = false;
    lock.unlock();
    return scanDockerContainers(m_runner, m_settings.listDeadline, m_settings.clientPathPrefix);
}

StepResult ContainerSource::stop(const ProcessInfo& entry, std::chrono::milliseconds deadline)
{
    const DockerEndpoint endpoint = this->endpoint();
    // An engine endpoint with no socket fails at once. Where stopEngineContainer cannot settle the
    // outcome, it returns empty and the client is tried. Client endpoints, including the one
    // chosen when libcurl is missing, go straight to docker stop.
    if (endpoint.kind == DockerEndpoint::Kind::engineSocket) {
        const QString socket = existingSocket(endpoint);
        if (socket.isEmpty())
            return StepResult::failure(QStringLiteral("Failed to stop Docker container: ") + entry.name);
        if (std::optional<StepResult> done = stopEngineContainer(socket, entry, deadline, &m_abandon))
            return *done;
    }
    return stopDockerContainer(m_runner, entry, deadline, m_settings.clientPathPrefix);
}
