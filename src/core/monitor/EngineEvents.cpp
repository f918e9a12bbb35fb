// SPDX-License-Identifier: MIT
#include "monitor/EngineEvents.h"

#include "monitor/EngineApi.h"
#include "monitor/EngineClient.h"
#include "monitor/EngineCurl.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QUrl>

#include <sys/stat.h>

namespace {

// An event stream buffers at most this much of one unfinished line.
constexpr qsizetype kLineLimit = qsizetype{1024} * 1024;

// The state of one follow() call, shared by its two callbacks; changed and connected point into
// the EngineEvents object, and pending holds the unfinished tail of the event text.
struct Stream
{
    const std::function<void()>* changed;
    std::atomic<bool>* connected;
    QByteArray pending;
    long status = 0;
    bool failed = false;
};

// A status line sets status: "HTTP/1.1 200 OK" splits into "HTTP/1.1", "200", "OK", so status is
// 200; a status line with no second word gives 0. Each new status line replaces the last.
size_t takeHeader(char* data, size_t size, size_t count, void* user)
{
    auto* stream = static_cast<Stream*>(user);
    const size_t bytes = size * count;
    const QByteArrayView line(data, qsizetype(bytes));
    if (line.startsWith("HTTP/")) {
        const QList<QByteArray> words = line.toByteArray().simplified().split(' ');
        stream->status = words.value(1).toLong();
    } else if (line.trimmed().isEmpty() && stream->status == 200 && !stream->connected->load()) {
        // The headers are complete: from here on every change arrives as an event, so the
        // list is read once now.
        stream->connected->store(true);
        (*stream->changed)();
    }
    return bytes;
}

// Any body data under a status other than 200 aborts the transfer at once. Each complete line is
// tested on its own, so one chunk can call `changed` several times; for a chunk "A\nB", "A" is
// tested and "B" waits in pending. The limit is checked after draining, so only one unfinished
// line over 1 MiB ends the stream.
size_t takeEvents(char* data, size_t size, size_t count, void* user)
{
    auto* stream = static_cast<Stream*>(user);
    const size_t bytes = size * count;
    if (stream->status != 200) {
        stream->failed = true;
        return 0;
    }
    stream->pending.append(data, qsizetype(bytes));
    qsizetype newline;
    while ((newline = stream->pending.indexOf('\n')) >= 0) {
        if (EngineEvents::changesRunningContainers(QByteArrayView(stream->pending).first(newline)))
            (*stream->changed)();
        stream->pending.remove(0, newline + 1);
    }
    if (stream->pending.size() > kLineLimit) {
        stream->failed = true;
        return 0;
    }
    return bytes;
}

} // namespace

// Without libcurl m_multi stays null; the thread still runs and follow() returns at once. m_thread
// is the last member, so run() sees every other member set.
EngineEvents::EngineEvents(QString socketPath, Timing timing, std::function<void()> changed)
    : m_socketPath(std::move(socketPath))
    , m_timing(timing)
    , m_changed(std::move(changed))
{
    if (const enginecurl::Api* curl = enginecurl::api())
        m_multi = curl->multi_init();
    m_thread = std::thread([this] { run(); });
}

// Setting m_stopping under the mutex keeps waitBeforeRetry from checking it just before it is set
// and then sleeping the whole delay. multi_wakeup ends a multi_poll wait, and the ping is aborted
// through m_stopping. Only after the join is the multi handle freed, since the thread uses it.
EngineEvents::~EngineEvents()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_all();
    const enginecurl::Api* curl = enginecurl::api();
    if (m_multi)
        curl->multi_wakeup(static_cast<CURLM*>(m_multi));
    m_thread.join();
    if (m_multi)
        curl->multi_cleanup(static_cast<CURLM*>(m_multi));
}

// If the thread is not waiting, the flag stays set and its next wait returns at once.
void EngineEvents::retryNow()
{
    {
        std::lock_guard lock(m_mutex);
        m_retryNow = true;
    }
    m_wake.notify_all();
}

// A line that is not a JSON object gives an empty object, so no action and false; only the seven
// listed actions count.
bool EngineEvents::changesRunningContainers(QByteArrayView line)
{
    static const QSet<QString> actions{QStringLiteral("start"),   QStringLiteral("stop"),
                                       QStringLiteral("die"),     QStringLiteral("pause"),
                                       QStringLiteral("unpause"), QStringLiteral("rename"),
                                       QStringLiteral("destroy")};
    const QJsonObject event = QJsonDocument::fromJson(line.toByteArray()).object();
    // Older engines name the action "status" only.
    QString action = event.value(QLatin1StringView("Action")).toString();
    if (action.isEmpty())
        action = event.value(QLatin1StringView("status")).toString();
    return actions.contains(action);
}

// Returns when the delay runs out, on stop or on retryNow; the retry flag is cleared either way,
// and false means stop.
bool EngineEvents::waitBeforeRetry(std::chrono::milliseconds delay)
{
    std::unique_lock lock(m_mutex);
    m_wake.wait_for(lock, delay, [this] { return m_stopping.load() || m_retryNow; });
    m_retryNow = false;
    return !m_stopping;
}

// Waits between attempts double from firstRetry up to lastRetry: with the defaults 1, 2, 4, 8, 16,
// 32, then 60 seconds each time.
void EngineEvents::run()
{
    std::chrono::milliseconds delay = m_timing.firstRetry;
    while (!m_stopping) {
        struct stat info
        {};
        // Checking for a socket file first spares a curl attempt while the engine is absent.
        if (::stat(m_socketPath.toLocal8Bit().constData(), &info) == 0 && S_ISSOCK(info.st_mode)) {
            const EngineReply ping = engineRequest(m_socketPath, "GET", QByteArrayLiteral("/_ping"),
                                                   m_timing.answerDeadline, &m_stopping);
            if (ping.ok()) {
                const auto opened = std::chrono::steady_clock::now();
                // follow() blocks for as long as the stream stays open; an empty Api-Version gives
                // an unversioned path.
                follow(negotiatedApiVersion(ping.apiVersion));
                // A stream that stood for a while was no failure: the next one starts afresh.
                if (std::chrono::steady_clock::now() - opened > m_timing.lastRetry)
                    delay = m_timing.firstRetry;
            }
        }
        if (!waitBeforeRetry(delay))
            break;
        delay = std::min(delay * 2, m_timing.lastRetry);
    }
}

void EngineEvents::follow(const QByteArray& version)
{
    // The filter is JSON, so it is percent-encoded for the query string.
    const QByteArray filters = QUrl::toPercentEncoding(QByteArrayLiteral(R"({"type":["container"]})"));
    enginecurl::Easy easy(m_socketPath,
                          versionedPath(version, QByteArrayLiteral("/events?filters=") + filters));
    auto* multi = static_cast<CURLM*>(m_multi);
    // Returning here leaves m_connected untouched, so no change is reported.
    if (!easy || !multi)
        return;
    const enginecurl::Api* curl = enginecurl::api();
    Stream stream{&m_changed, &m_connected, {}, 0, false};
    CURL* handle = easy.get();
    curl->easy_setopt(handle, CURLOPT_HEADERFUNCTION, takeHeader);
    curl->easy_setopt(handle, CURLOPT_HEADERDATA, &stream);
    curl->easy_setopt(handle, CURLOPT_WRITEFUNCTION, takeEvents);
    curl->easy_setopt(handle, CURLOPT_WRITEDATA, &stream);
    curl->multi_add_handle(multi, handle);

    const auto started = std::chrono::steady_clock::now();
    int running = 1;
    // Ends when the transfer is over (running becomes 0), on a multi error, or on stop.
    while (running && !m_stopping) {
        if (curl->multi_perform(multi, &running) != CURLM_OK)
            break;
        // A hung engine that accepts and never answers: given up like a hung request.
        if (!m_connected && std::chrono::steady_clock::now() - started > m_timing.answerDeadline)
            break;
        // Waits up to a second for activity; the destructor's multi_wakeup cuts this short.
        if (running)
            curl->multi_poll(multi, nullptr, 0, 1000, nullptr);
    }
    // The handle leaves the multi before Easy's destructor frees it at the end of this scope, and
    // before `stream`, which the callbacks point to, goes away.
    curl->multi_remove_handle(multi, handle);
    // Whatever happens from now on goes unseen: the list is read afresh (and comes back
    // empty when the engine has gone).
    if (m_connected.exchange(false) && !m_stopping)
        m_changed();
}
