// SPDX-License-Identifier: MIT
#include "monitor/EngineApi.h"

#include "monitor/DockerScanner.h"
#include "monitor/EngineClient.h"
#include "platform/ChildProcess.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>

#include <algorithm>
#include <map>

namespace {

using namespace std::chrono_literals;

struct Version
{
    int major = 0;
    int minor = 0;
    auto operator<=>(const Version&) const =
        default; // NOLINT(modernize-use-nullptr): clang-tidy 14 misreads the defaulted comparison
};

// "1.43" gives {1, 43}. A text with no dot, or one starting with a dot, is rejected. "1.43.2"
// fails because "43.2" is no integer. Leading and trailing spaces must be trimmed by the caller.
std::optional<Version> parseVersion(QByteArrayView text)
{
    const qsizetype dot = text.indexOf('.');
    if (dot <= 0)
        return std::nullopt;
    bool majorOk = false;
    bool minorOk = false;
    const int major = text.first(dot).toInt(&majorOk);
    const int minor = text.sliced(dot + 1).toInt(&minorOk);
    if (!majorOk || !minorOk || major < 0 || minor < 0)
        return std::nullopt;
    return Version{major, minor};
}

// This is one entry of a container's Ports array. An empty ip means the port is exposed but not
// published. A missing number reads as 0.
struct Port
{
    QString ip;
    qint64 privatePort = 0;
    qint64 publicPort = 0;
    QString type;
};

// The address and port as the client joins them: IPv6 addresses in brackets.
QString joinHostPort(const QString& ip, const QString& port)
{
    return ip.contains(u':') ? u'[' + ip + QStringLiteral("]:") + port : ip + u':' + port;
}

// The ports column docker ps prints, mapping by mapping: sorted by container port, address,
// host port and protocol; unpublished ports and ports published on the same number grouped
// into runs ("3000-3001"), each group keyed by address and protocol; mappings to another
// host port last.
QStringList displayablePorts(QList<Port> ports)
{
    std::sort(ports.begin(), ports.end(), [](const Port& a, const Port& b) {
        if (a.privatePort != b.privatePort)
            return a.privatePort < b.privatePort;
        if (a.ip != b.ip)
            return a.ip < b.ip;
        if (a.publicPort != b.publicPort)
            return a.publicPort < b.publicPort;
        return a.type < b.type;
    });
    struct Group
    {
        QString ip;
        QString type;
        qint64 first = 0;
        qint64 last = 0;
    };
    const auto form = [](const Group& g) {
        QString run = QString::number(g.first);
        if (g.first != g.last)
            run += u'-' + QString::number(g.last);
        if (!g.ip.isEmpty())
            run = joinHostPort(g.ip, run) + QStringLiteral("->") + run;
        return run + u'/' + g.type;
    };
    std::map<QString, Group> groups;
    QStringList keyOrder;
    QStringList result;
    QStringList otherHostPort;
    for (const Port& port : ports) {
        // Unpublished ports are grouped by protocol alone, and published ones by address and
        // protocol.
        QString key = port.type;
        if (!port.ip.isEmpty()) {
            if (port.publicPort != port.privatePort) {
                otherHostPort.append(joinHostPort(port.ip, QString::number(port.publicPort)) +
                                     QStringLiteral("->") + QString::number(port.privatePort) + u'/' +
                                     port.type);
                continue;
            }
            key = port.ip + u'/' + port.type;
        }
        const auto found = groups.find(key);
        if (found == groups.end()) {
            groups.emplace(key, Group{port.ip, port.type, port.privatePort, port.privatePort});
            keyOrder.append(key);
            continue;
        }
        Group& group = found->second;
        // The sort by private port makes runs contiguous. With 3000, 3001 and 3005 under one key,
        // 3001 extends the group; 3005 flushes "3000-3001" to the result and starts a new group.
        if (port.privatePort == group.last + 1) {
            group.last = port.privatePort;
            continue;
        }
        result.append(form(group));
        group.first = group.last = port.privatePort;
    }
    // Groups still open are added in the order their keys first appeared, after any groups flushed
    // earlier.
    for (const QString& key : std::as_const(keyOrder))
        result.append(form(groups.at(key)));
    return result + otherHostPort;
}

// The client's short form of an id: 12 characters, without a "sha256:" style prefix.
QString shortId(QString id)
{
    // "sha256:0123456789abcdef" gives "0123456789ab". An id with no colon is only cut to 12
    // characters.
    const qsizetype colon = id.indexOf(u':');
    if (colon >= 0)
        id = id.sliced(colon + 1);
    return id.left(12);
}

// The client's NAMES column: names without their leading "/", and of several (links) the
// first that holds no other "/".
QString displayName(const QJsonArray& names)
{
    // ["/web", "/other/web"] gives "web". If every name holds a "/", all of them are joined with
    // commas. An empty array gives an empty name.
    QStringList stripped;
    for (const QJsonValue value : names) {
        QString name = value.toString();
        if (name.startsWith(u'/'))
            name.remove(0, 1);
        stripped.append(name);
    }
    for (const QString& name : std::as_const(stripped)) {
        if (!name.contains(u'/'))
            return name;
    }
    return stripped.join(u',');
}

QString stopFailure(const ProcessInfo& entry)
{
    return QStringLiteral("Failed to stop Docker container: ") + entry.name;
}

} // namespace

QByteArray negotiatedApiVersion(QByteArrayView engineVersion)
{
    // An empty or unparsable engine version gives an empty result, and versionedPath then leaves
    // the path unversioned.
    const std::optional<Version> engine = parseVersion(engineVersion.trimmed());
    if (!engine)
        return {};
    const Version ours = *parseVersion(QByteArrayView(kHighestEngineApi.data(), kHighestEngineApi.size()));
    // The lower of the two versions is used, compared by major and then minor as numbers, so "1.9"
    // is lower than "1.41". On a tie, ours is returned.
    return *engine < ours ? engineVersion.trimmed().toByteArray() : QByteArray(kHighestEngineApi.data());
}

QByteArray versionedPath(const QByteArray& version, const QByteArray& path)
{
    // "1.41" with "/containers/json" gives "/v1.41/containers/json".
    return version.isEmpty() ? path : QByteArrayLiteral("/v") + version + path;
}

std::optional<QList<ProcessInfo>> parseEngineContainers(const QByteArray& json)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    // Invalid JSON, or a document that is not an array, yields nothing, which listEngineContainers
    // reports as an engine error.
    if (error.error != QJsonParseError::NoError || !document.isArray())
        return std::nullopt;
    QList<ProcessInfo> records;
    for (const QJsonValue item : document.array()) {
        const QJsonObject container = item.toObject();
        QList<Port> ports;
        for (const QJsonValue value : container.value(QLatin1StringView("Ports")).toArray()) {
            const QJsonObject port = value.toObject();
            ports.append({port.value(QLatin1StringView("IP")).toString(),
                          port.value(QLatin1StringView("PrivatePort")).toInteger(),
                          port.value(QLatin1StringView("PublicPort")).toInteger(),
                          port.value(QLatin1StringView("Type")).toString()});
        }
        const QString name = displayName(container.value(QLatin1StringView("Names")).toArray());
        const QString command =
            QStringLiteral("Docker: ") + shortId(container.value(QLatin1StringView("Id")).toString());
        // Each mapping read by the same rule as the client's table, so both ways agree.
        for (const QString& mapping : displayablePorts(ports)) {
            const std::optional<qint64> port = parseDockerPort(mapping);
            if (!port)
                continue;
            records.append(containerEntry(name, *port, command));
        }
    }
    return records;
}

EngineListing listEngineContainers(const QString& socketPath, std::chrono::milliseconds deadline,
                                   const std::atomic<bool>* abandon)
{
    const auto started = std::chrono::steady_clock::now();
    // The result is never below 1ms, so a nearly spent deadline still gives the second request a
    // positive budget. With 10000ms and a ping that took 9995ms, the list gets 5ms; after 10200ms,
    // it gets 1ms.
    const auto remaining = [&] {
        return std::max(1ms, deadline - std::chrono::duration_cast<std::chrono::milliseconds>(
                                            std::chrono::steady_clock::now() - started));
    };
    // The deadline covers both requests, as it covers one docker ps run.
    const EngineReply ping = engineRequest(socketPath, "GET", QByteArrayLiteral("/_ping"), deadline, abandon);
    // Only a timeout and a failure become real outcomes here. Refused and abandoned both give a
    // default-built listing instead of an error.
    const auto unanswered = [&](const EngineReply& reply) -> std::optional<EngineListing> {
        switch (reply.outcome) {
        case EngineReply::Outcome::answered:
            return std::nullopt;
        case EngineReply::Outcome::timedOut:
            return EngineListing{
                EngineListing::Outcome::hung, {}, deadlineMessage(QStringLiteral("docker ps"), deadline)};
        case EngineReply::Outcome::failed:
            return EngineListing{EngineListing::Outcome::engineError, {}, reply.error};
        case EngineReply::Outcome::refused:
        case EngineReply::Outcome::abandoned:
            break;
        }
        return EngineListing{};
    };
    if (std::optional<EngineListing> early = unanswered(ping))
        return *early;
    // A ping answered with a non-OK status is an engine error, such as "the engine answered 500".
    // ContainerSource hands it to docker ps.
    if (!ping.ok())
        return {EngineListing::Outcome::engineError,
                {},
                QStringLiteral("the engine answered %1").arg(ping.status)};
    const QByteArray version = negotiatedApiVersion(ping.apiVersion);
    const EngineReply list =
        engineRequest(socketPath, "GET", versionedPath(version, "/containers/json"), remaining(), abandon);
    if (std::optional<EngineListing> early = unanswered(list))
        return *early;
    std::optional<QList<ProcessInfo>> containers;
    // A non-OK status and an unparsable body both end as an engine error carrying the status.
    if (list.ok())
        containers = parseEngineContainers(list.body);
    if (!containers)
        return {EngineListing::Outcome::engineError,
                {},
                QStringLiteral("the engine answered %1").arg(list.status)};
    return {EngineListing::Outcome::listed, *containers, {}};
}

std::optional<StepResult> stopEngineContainer(const QString& socketPath, const ProcessInfo& entry,
                                              std::chrono::milliseconds deadline,
                                              const std::atomic<bool>* abandon)
{
    const auto started = std::chrono::steady_clock::now();
    const EngineReply ping = engineRequest(socketPath, "GET", QByteArrayLiteral("/_ping"), deadline, abandon);
    // Every unanswered outcome settles the stop here, so it is not retried through the client.
    // Only a timeout gets its own message.
    const auto settle = [&](const EngineReply& reply) -> std::optional<StepResult> {
        switch (reply.outcome) {
        case EngineReply::Outcome::answered:
            break;
        case EngineReply::Outcome::timedOut:
            return StepResult::failure(deadlineMessage(QStringLiteral("docker stop"), deadline));
        case EngineReply::Outcome::refused:
        case EngineReply::Outcome::failed:
        case EngineReply::Outcome::abandoned:
            // As the client fails when it reaches no engine.
            return StepResult::failure(stopFailure(entry));
        }
        return std::nullopt;
    };
    if (std::optional<StepResult> early = settle(ping))
        return early;
    // A ping answered with a non-OK status returns empty, and the caller then runs docker stop.
    if (!ping.ok())
        return std::nullopt;
    // Percent-encoding keeps the name as a single path segment, even when it holds "/" or spaces.
    const QByteArray path = QByteArrayLiteral("/containers/") + QUrl::toPercentEncoding(entry.name) + "/stop";
    const auto left = std::max(1ms, deadline - std::chrono::duration_cast<std::chrono::milliseconds>(
                                                   std::chrono::steady_clock::now() - started));
    const EngineReply stop = engineRequest(
        socketPath, "POST", versionedPath(negotiatedApiVersion(ping.apiVersion), path), left, abandon);
    if (std::optional<StepResult> early = settle(stop))
        return early;
    // 304: it had stopped already, which the client counts as done as well.
    if (stop.ok() || stop.status == 304)
        return StepResult::success();
    // No such container, or one the engine cannot stop: the client's own failure.
    if (stop.status == 404 || stop.status == 409)
        return StepResult::failure(stopFailure(entry));
    // Any other status, such as 500, returns empty, so the caller falls back to docker stop.
    return std::nullopt;
}
