// SPDX-License-Identifier: MIT
#include "config/StoredSettings.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

#include <variant>

namespace storedsettings {

namespace {

// A JSON number with a whole value that fits in 64 bits; 3000.0 counts, 3000.5 and "3000"
// do not.
std::optional<qint64> integerMember(const QJsonObject& object, QLatin1String name)
{
    const QJsonValue value = object.value(name);
    // A string such as "3000", and a missing member (which reads as undefined), fail here, so only
    // JSON numbers go on to the whole-number test.
    if (!value.isDouble())
        return std::nullopt;
    // toInteger returns its fallback for anything that is not a representable whole number,
    // so two different fallbacks tell a real value from a refusal.
    const qint64 first = value.toInteger(0);
    const qint64 second = value.toInteger(1);
    // Trace: 3000.0 gives 3000 both times and is kept; 3000.5 gives 0 and then 1, so it is
    // refused; so is 1e30, which does not fit in 64 bits.
    if (first != second)
        return std::nullopt;
    return first;
}

// The array, or why the text is not one.
std::variant<QJsonArray, QString> parseArray(const QByteArray& json)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    // A syntax error ends here, with Qt's own description of it inside the parentheses.
    if (error.error != QJsonParseError::NoError)
        return QStringLiteral("not valid JSON (%1)").arg(error.errorString());
    // A valid JSON object is still refused, since both lists are stored as arrays.
    if (!document.isArray())
        return QStringLiteral("not a JSON array");
    return document.array();
}

// One element as compact JSON, as a message quotes it.
QString shownElement(const QJsonValue& element)
{
    if (element.isObject())
        return QString::fromUtf8(QJsonDocument(element.toObject()).toJson(QJsonDocument::Compact));
    if (element.isArray())
        return QString::fromUtf8(QJsonDocument(element.toArray()).toJson(QJsonDocument::Compact));
    // A lone value is wrapped in an array to be written, then unwrapped.
    const QByteArray wrapped = QJsonDocument(QJsonArray{element}).toJson(QJsonDocument::Compact);
    // QJsonDocument holds only arrays or objects, hence the wrapping: for 42 the text is [42], and
    // mid(1, 4 - 2) drops the brackets to leave 42, while a text element keeps its quotes.
    return QString::fromUtf8(wrapped.mid(1, wrapped.size() - 2));
}

// Reads every element with decode, which gives the value or why the element is skipped.
template <typename T, typename Decode>
DecodedList<T> decodeList(const QByteArray& json, Decode decode)
{
    DecodedList<T> decoded;
    std::variant<QJsonArray, QString> parsed = parseArray(json);
    // The unreadable reason comes back alone, with values and skipped left empty.
    if (const QString* problem = std::get_if<QString>(&parsed)) {
        decoded.unreadable = *problem;
        return decoded;
    }
    const QJsonArray& array = std::get<QJsonArray>(parsed);
    for (qsizetype i = 0; i < array.size(); ++i) {
        // Each element is decoded on its own, so a bad one is reported and skipped while later
        // ones are still read and good ones keep their stored order.
        std::variant<T, QString> element = decode(array.at(i));
        if (T* value = std::get_if<T>(&element))
            decoded.values.append(std::move(*value));
        else
            decoded.skipped.append(
                skippedElement(i + 1, shownElement(array.at(i)), std::get<QString>(element)));
    }
    return decoded;
}

// A bound of a range: a whole JSON number that is a port.
std::variant<qint64, QString> rangeBound(const QJsonObject& object, QLatin1String member, const QString& name)
{
    // Checked before integerMember, which also refuses a missing member, so that a missing bound
    // and a non-whole one get different messages.
    if (!object.contains(member))
        return QStringLiteral("the %1 is missing").arg(name);
    const std::optional<qint64> value = integerMember(object, member);
    if (!value)
        return QStringLiteral("the %1 is not a whole number").arg(name);
    // Only 1 to 65535 passes: 0 gives "the lower bound 0 is not a port (1-65535)".
    if (!isPort(*value))
        return QStringLiteral("the %1 %2 is not a port (%3-%4)")
            .arg(name)
            .arg(*value)
            .arg(kLowestPort)
            .arg(kHighestPort);
    return *value;
}

std::variant<PortRange, QString> decodeRange(const QJsonValue& element)
{
    if (!element.isObject())
        return QStringLiteral("not a JSON object");
    const QJsonObject object = element.toObject();
    // The lower bound is checked first, so when both bounds are bad only its problem is reported.
    const std::variant<qint64, QString> lower =
        rangeBound(object, QLatin1String("lowerBound"), QStringLiteral("lower bound"));
    if (const QString* problem = std::get_if<QString>(&lower))
        return *problem;
    const std::variant<qint64, QString> upper =
        rangeBound(object, QLatin1String("upperBound"), QStringLiteral("upper bound"));
    if (const QString* problem = std::get_if<QString>(&upper))
        return *problem;
    // A reversed range cannot be formed, and the program never writes one.
    if (std::get<qint64>(upper) < std::get<qint64>(lower))
        return QStringLiteral("the upper bound is below the lower bound");
    return PortRange{std::get<qint64>(lower), std::get<qint64>(upper)};
}

// Why a required text member is unusable, or nothing when it is a text.
std::optional<QString> textProblem(const QJsonObject& object, QLatin1String member)
{
    const QJsonValue value = object.value(member);
    if (value.isUndefined())
        return QStringLiteral("\"%1\" is missing").arg(member);
    if (!value.isString())
        return QStringLiteral("\"%1\" is not a text").arg(member);
    return std::nullopt;
}

std::variant<ProjectConfig, QString> decodeProject(const QJsonValue& element)
{
    if (!element.isObject())
        return QStringLiteral("not a JSON object");
    const QJsonObject object = element.toObject();
    // All three texts are checked in this order before any is used, so the first missing or
    // non-text member is the one reported.
    for (const QLatin1String member :
         {QLatin1String("name"), QLatin1String("path"), QLatin1String("packageManager")}) {
        if (std::optional<QString> problem = textProblem(object, member))
            return *problem;
    }
    const QString manager = object.value(QLatin1String("packageManager")).toString();
    const std::optional<PackageManager> packageManager = packageManagerFromText(manager);
    // Matching is exact and case-sensitive, so "NPM" fails too; the message lists the known names
    // in allPackageManagers order, e.g. "maven" is not a package manager (npm, yarn, pnpm, bun).
    if (!packageManager) {
        QStringList known;
        for (PackageManager each : allPackageManagers)
            known.append(rawText(each));
        // The two-argument arg fills both places in one pass, so a hand-edited manager text that
        // itself contains %2 is not substituted again.
        return QStringLiteral("\"%1\" is not a package manager (%2)")
            .arg(manager, known.join(QLatin1String(", ")));
    }

    // The default member initializer gives the project a freshly created id, since nothing stored
    // carries one.
    ProjectConfig project;
    project.name = object.value(QLatin1String("name")).toString();
    project.path = object.value(QLatin1String("path")).toString();
    project.packageManager = *packageManager;

    const QJsonValue running = object.value(QLatin1String("isRunning"));
    if (running.isUndefined())
        return QStringLiteral("\"isRunning\" is missing");
    // Only a JSON boolean counts; the text "true" or the number 1 is refused.
    if (!running.isBool())
        return QStringLiteral("\"isRunning\" is not true or false");
    project.isRunning = running.toBool();

    const QJsonValue port = object.value(QLatin1String("port"));
    // Missing and null both leave port empty; any other value must pass integerMember, so 3000.5
    // or "3000" skips the whole project.
    if (!port.isUndefined() && !port.isNull()) {
        project.port = integerMember(object, QLatin1String("port"));
        if (!project.port)
            return QStringLiteral("\"port\" is not a whole number");
    }
    return project;
}

// Each element as a JSON object, in one compact array: the form both lists are stored in.
template <typename T, typename Encode>
QByteArray encodeList(const QList<T>& elements, Encode encode)
{
    QJsonArray array;
    for (const T& element : elements)
        array.append(encode(element));
    return QJsonDocument(array).toJson(QJsonDocument::Compact);
}

QJsonObject encodeRange(const PortRange& range)
{
    QJsonObject object;
    object.insert(QLatin1String("lowerBound"), range.lowerBound);
    object.insert(QLatin1String("upperBound"), range.upperBound);
    return object;
}

QJsonObject encodeProject(const ProjectConfig& project)
{
    QJsonObject object;
    object.insert(QLatin1String("name"), project.name);
    object.insert(QLatin1String("path"), project.path);
    object.insert(QLatin1String("packageManager"), rawText(project.packageManager));
    object.insert(QLatin1String("isRunning"), project.isRunning);
    // The port is written only when set, which decodeProject reads back as no port; the id is
    // never written, so each load makes a new one.
    if (project.port)
        object.insert(QLatin1String("port"), *project.port);
    return object;
}

} // namespace

QByteArray encodePortRanges(const QList<PortRange>& ranges)
{
    return encodeList(ranges, encodeRange);
}

DecodedList<PortRange> decodePortRanges(const QByteArray& json)
{
    return decodeList<PortRange>(json, decodeRange);
}

QByteArray encodeProjects(const QList<ProjectConfig>& projects)
{
    return encodeList(projects, encodeProject);
}

DecodedList<ProjectConfig> decodeProjects(const QByteArray& json)
{
    return decodeList<ProjectConfig>(json, decodeProject);
}

QString shortened(const QString& text)
{
    constexpr qsizetype kLongest = 120;
    // Texts up to 120 characters come back unchanged; a 200-character one becomes its first 120
    // plus "...", 123 characters in all.
    return text.size() <= kLongest ? text : text.left(kLongest) + QStringLiteral("...");
}

QString skippedElement(qsizetype index, const QString& shown, const QString& reason)
{
    // The index fills %1 first; then the shown text and the reason fill %2 and %3 in a single
    // pass, so a % marker inside the stored text is left as it is.
    return QStringLiteral("skipped element %1 (%2): %3").arg(index).arg(shortened(shown), reason);
}

} // namespace storedsettings
