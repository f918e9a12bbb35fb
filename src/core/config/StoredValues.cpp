// SPDX-License-Identifier: MIT
#include "config/StoredValues.h"

#include "platform/TextRules.h"

#include <QJsonDocument>
#include <QStringList>

#include <cmath>
#include <limits>

namespace storedvalues {

bool isIntegerType(const QVariant& value)
{
    // Only these integer types count; Bool, Double, Float and the character types fall to default
    // and are not integers here.
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::ULong:
    case QMetaType::ULongLong:
        return true;
    default:
        return false;
    }
}

std::optional<qint64> integerValue(const QVariant& value)
{
    if (!isIntegerType(value))
        return std::nullopt;
    // An unsigned value past the signed range is not a port or anything else we store.
    if (value.typeId() == QMetaType::ULongLong || value.typeId() == QMetaType::ULong) {
        const qulonglong unsignedValue = value.toULongLong();
        if (unsignedValue > qulonglong(std::numeric_limits<qint64>::max()))
            return std::nullopt;
    }
    return value.toLongLong();
}

// A hand-edited number may be any text; only a finite number counts.
std::optional<double> numberFromText(const QString& text)
{
    bool ok = false;
    const double value = text.toDouble(&ok);
    // A failed parse, and an infinity or NaN should the text parse to one, both read as nothing.
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

std::optional<double> numberFromVariant(const QVariant& value)
{
    // Values read back from a settings file a person edited commonly come as text, so text is
    // parsed rather than refused.
    if (value.typeId() == QMetaType::QString)
        return numberFromText(value.toString());
    if (value.typeId() == QMetaType::Bool)
        return value.toBool() ? 1.0 : 0.0;
    if (isIntegerType(value) || value.typeId() == QMetaType::Double || value.typeId() == QMetaType::Float) {
        const double number = value.toDouble();
        if (!std::isfinite(number))
            return std::nullopt;
        return number;
    }
    // Any other type, such as data or a list, reads as nothing.
    return std::nullopt;
}

std::optional<bool> truthFromText(const QString& text)
{
    const QString trimmed = text.trimmed();
    // After trimming, true/yes and false/no match in any letter case, so " Yes " reads as true.
    if (trimmed.compare(u"true", Qt::CaseInsensitive) == 0 ||
        trimmed.compare(u"yes", Qt::CaseInsensitive) == 0)
        return true;
    if (trimmed.compare(u"false", Qt::CaseInsensitive) == 0 ||
        trimmed.compare(u"no", Qt::CaseInsensitive) == 0)
        return false;
    // Otherwise an integer text, as text::parseInteger reads it, counts: "0" is false and "2" is
    // true.
    if (const std::optional<qint64> number = text::parseInteger(trimmed))
        return *number != 0;
    return std::nullopt;
}

std::optional<bool> truthFromVariant(const QVariant& value)
{
    if (value.typeId() == QMetaType::Bool)
        return value.toBool();
    if (value.typeId() == QMetaType::QString)
        return truthFromText(value.toString());
    if (isIntegerType(value) || value.typeId() == QMetaType::Double || value.typeId() == QMetaType::Float)
        return value.toDouble() != 0.0;
    return std::nullopt;
}

std::optional<QString> textValue(const QVariant& value)
{
    // Only a stored text counts: a number stored as 42 does not read as the text "42".
    if (value.typeId() != QMetaType::QString)
        return std::nullopt;
    return value.toString();
}

// A value as a message shows it: texts in quotes, everything else as it reads.
QString shownVariant(const QVariant& value)
{
    switch (value.typeId()) {
    // An invalid value, as a missing key gives, shows as an empty text.
    case QMetaType::UnknownType:
        return {};
    case QMetaType::QString:
        return u'"' + value.toString() + u'"';
    case QMetaType::QByteArray:
        return QString::fromUtf8(value.toByteArray());
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QMetaType::QStringList:
    // Lists show each element through this same function, joined with commas: a list of "a" and 1
    // shows as "a", 1.
    case QMetaType::QVariantList: {
        QStringList items;
        for (const QVariant& item : value.toList())
            items.append(shownVariant(item));
        return items.join(QLatin1String(", "));
    }
    default:
        // Other types show as their text when Qt can convert them, else as their type name.
        if (value.canConvert<QString>())
            return value.toString();
        return QString::fromLatin1(value.typeName());
    }
}

// The text inside @ByteArray(...), or the text itself.
QByteArray withoutDataWrapper(const QByteArray& text)
{
    QByteArray trimmed = text.trimmed();
    if (trimmed.startsWith("@ByteArray(") && trimmed.endsWith(')'))
        return trimmed.mid(11, trimmed.size() - 12);
    return trimmed;
}

bool isJson(const QByteArray& text)
{
    QJsonParseError error{};
    QJsonDocument::fromJson(text, &error);
    // Only parses; any valid JSON document, array or object, passes.
    return error.error == QJsonParseError::NoError;
}

// QSettings posts itself an update request after every write and syncs when it arrives, and

} // namespace storedvalues
