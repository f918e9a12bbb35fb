// SPDX-License-Identifier: MIT
#include "config/StoredSettings.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

namespace storedsettings {

namespace {

// A JSON number with a whole value that fits in 64 bits; 3000.0 counts, 3000.5 and "3000"
// do not.
std::optional<qint64> integerMember(const QJsonObject& object, QLatin1String name)
{
    const QJsonValue value = object.value(name);
    // A missing member reads as undefined and fails here, just as a string or boolean does.
    if (!value.isDouble())
        return std::nullopt;
    // toInteger returns its fallback for anything that is not a representable whole number,
    // so two different fallbacks tell a real value from a refusal.
    const qint64 first = value.toInteger(0);
    const qint64 second = value.toInteger(1);
    // For 3000.0 both calls give 3000 and the value is kept; for 3000.5 they give 0 and 1, so it
    // is refused.
    if (first != second)
        return std::nullopt;
    return first;
}

std::optional<QJsonArray> parseArray(const QByteArray& json)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    // A syntax error or a top-level value other than an array, such as an object, rejects the
    // whole key.
    if (error.error != QJsonParseError::NoError || !document.isArray())
        return std::nullopt;
    return document.array();
}

std::optional<ProjectConfig> decodeProject(const QJsonValue& element)
{
    if (!element.isObject())
        return std::nullopt;
    const QJsonObject object = element.toObject();
    const QJsonValue name = object.value(QLatin1String("name"));
    const QJsonValue path = object.value(QLatin1String("path"));
    const QJsonValue manager = object.value(QLatin1String("packageManager"));
    const QJsonValue running = object.value(QLatin1String("isRunning"));
    // All four members must be present with exactly these JSON types: "isRunning":"true" as text
    // rejects this project, and with it the whole list in decodeProjects.
    if (!name.isString() || !path.isString() || !manager.isString() || !running.isBool())
        return std::nullopt;
    // Text that names no known package manager rejects the project as well.
    const std::optional<PackageManager> packageManager = packageManagerFromText(manager.toString());
    if (!packageManager)
        return std::nullopt;

    ProjectConfig project;
    project.name = name.toString();
    project.path = path.toString();
    project.packageManager = *packageManager;
    project.isRunning = running.toBool();
    const QJsonValue port = object.value(QLatin1String("port"));
    // Only an absent or null port skips this block; any other value must be a whole number, so
    // "port":"8080" rejects the project.
    if (!port.isUndefined() && !port.isNull()) {
        // Reads the member again through integerMember, which applies the same whole-number rule
        // as the port-range bounds.
        project.port = integerMember(object, QLatin1String("port"));
        if (!project.port)
            return std::nullopt;
    }
    return project;
}

} // namespace

QByteArray encodePortRanges(const QList<PortRange>& ranges)
{
    QJsonArray array;
    for (const PortRange& range : ranges) {
        QJsonObject object;
        object.insert(QLatin1String("lowerBound"), range.lowerBound);
        object.insert(QLatin1String("upperBound"), range.upperBound);
        array.append(object);
    }
    // Compact output keeps each value on one line of the settings file.
    return QJsonDocument(array).toJson(QJsonDocument::Compact);
}

std::optional<QList<PortRange>> decodePortRanges(const QByteArray& json)
{
    const std::optional<QJsonArray> array = parseArray(json);
    if (!array)
        return std::nullopt;
    QList<PortRange> ranges;
    ranges.reserve(array->size());
    // The first unusable element ends decoding; no partial list is returned.
    for (const QJsonValue& element : *array) {
        if (!element.isObject())
            return std::nullopt;
        const QJsonObject object = element.toObject();
        const std::optional<qint64> lower = integerMember(object, QLatin1String("lowerBound"));
        const std::optional<qint64> upper = integerMember(object, QLatin1String("upperBound"));
        // A reversed range cannot be formed; the program never writes one, so the key is
        // treated as damaged like any other decoding failure.
        if (!lower || !upper || *upper < *lower)
            return std::nullopt;
        // Equal bounds pass the check above, so {8080, 8080} stores a single port.
        ranges.append(PortRange{*lower, *upper});
    }
    return ranges;
}

QByteArray encodeProjects(const QList<ProjectConfig>& projects)
{
    QJsonArray array;
    for (const ProjectConfig& project : projects) {
        QJsonObject object;
        object.insert(QLatin1String("name"), project.name);
        object.insert(QLatin1String("path"), project.path);
        // The manager is written as its text form, which decodeProject turns back through
        // packageManagerFromText.
        object.insert(QLatin1String("packageManager"), rawText(project.packageManager));
        object.insert(QLatin1String("isRunning"), project.isRunning);
        // A project without a port gets no "port" member, which decodeProject reads back as no
        // port.
        if (project.port)
            object.insert(QLatin1String("port"), *project.port);
        array.append(object);
    }
    return QJsonDocument(array).toJson(QJsonDocument::Compact);
}

std::optional<QList<ProjectConfig>> decodeProjects(const QByteArray& json)
{
    const std::optional<QJsonArray> array = parseArray(json);
    if (!array)
        return std::nullopt;
    QList<ProjectConfig> projects;
    projects.reserve(array->size());
    for (const QJsonValue& element : *array) {
        // A non-object element, or any member that fails decodeProject, rejects the whole array.
        std::optional<ProjectConfig> project = decodeProject(element);
        if (!project)
            return std::nullopt;
        projects.append(std::move(*project));
    }
    return projects;
}

} // namespace storedsettings
