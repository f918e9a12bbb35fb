// SPDX-License-Identifier: MIT
#include "config/SettingsStore.h"

#include "platform/TextRules.h"

#include <QCoreApplication>
#include <QSettings>
#include <QThread>
#include <QtGlobal>

#include <cmath>
#include <limits>

namespace {

bool isIntegerType(const QVariant& value)
{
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

// A hand-edited number may be any text; anything that does not read as a finite number
// reads as 0, the same as a missing key.
double numberFromText(const QString& text)
{
    bool ok = false;
    const double value = text.toDouble(&ok);
    return ok && std::isfinite(value) ? value : 0.0;
}

double numberFromVariant(const QVariant& value)
{
    if (value.typeId() == QMetaType::QString)
        return numberFromText(value.toString());
    if (value.typeId() == QMetaType::Bool)
        return value.toBool() ? 1.0 : 0.0;
    if (isIntegerType(value) || value.typeId() == QMetaType::Double || value.typeId() == QMetaType::Float) {
        const double number = value.toDouble();
        return std::isfinite(number) ? number : 0.0;
    }
    return 0.0;
}

bool truthFromText(const QString& text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.compare(u"true", Qt::CaseInsensitive) == 0 ||
        trimmed.compare(u"yes", Qt::CaseInsensitive) == 0)
        return true;
    const std::optional<qint64> number = text::parseInteger(trimmed);
    return number && *number != 0;
}

bool truthFromVariant(const QVariant& value)
{
    if (value.typeId() == QMetaType::Bool)
        return value.toBool();
    if (value.typeId() == QMetaType::QString)
        return truthFromText(value.toString());
    if (isIntegerType(value) || value.typeId() == QMetaType::Double || value.typeId() == QMetaType::Float)
        return value.toDouble() != 0.0;
    return false;
}

template <typename T, typename Convert>
SettingsStore::ArrayRead<T> readList(const QVariantList& list, Convert convert)
{
    SettingsStore::ArrayRead<T> read;
    read.present = true;
    read.values.reserve(list.size());
    for (const QVariant& element : list) {
        std::optional<T> converted = convert(element);
        if (!converted) {
            read.values.clear();
            return read;
        }
        read.values.append(std::move(*converted));
    }
    read.wellTyped = true;
    return read;
}

std::optional<QString> textElement(const QVariant& element)
{
    if (element.typeId() != QMetaType::QString)
        return std::nullopt;
    return element.toString();
}

} // namespace

// QSettings in INI form stores everything as text. It has two quirks that shape the reads
// below: an empty list is written as @Invalid() and reads back as an invalid value, and a
// one-element list is written bare and reads back as a plain text. Both are only visible
// after a restart; within one run QSettings hands back the cached typed value.
struct QSettingsStore::Private
{
    explicit Private(QSettings::Format format, const QString& organization, const QString& application)
        : settings(format, QSettings::UserScope, organization, application)
    {}
    explicit Private(const QString& path)
        : settings(path, QSettings::IniFormat)
    {}

    QSettings settings;
};

namespace {

// QSettings posts itself update requests; keep it on the thread that runs the event loop
// even when the store was created on a worker.
void adoptMainThread(QSettings& settings)
{
    if (QCoreApplication* app = QCoreApplication::instance(); app && settings.thread() != app->thread())
        settings.moveToThread(app->thread());
}

} // namespace

QSettingsStore::QSettingsStore()
    : d(std::make_unique<Private>(QSettings::NativeFormat, QStringLiteral("tarnwick"),
                                  QStringLiteral("tarnwick")))
{
    adoptMainThread(d->settings);
}

QSettingsStore::QSettingsStore(const QString& iniPath)
    : d(std::make_unique<Private>(iniPath))
{
    adoptMainThread(d->settings);
}

QSettingsStore::~QSettingsStore() = default;

QString QSettingsStore::location() const
{
    return d->settings.fileName();
}

std::optional<QByteArray> QSettingsStore::data(const QString& key) const
{
    const QVariant value = d->settings.value(key);
    if (value.typeId() == QMetaType::QByteArray)
        return value.toByteArray();
    // Someone who edits the file by hand may drop the @ByteArray() wrapper.
    if (value.typeId() == QMetaType::QString)
        return value.toString().toUtf8();
    return std::nullopt;
}

SettingsStore::ArrayRead<QString> QSettingsStore::textArray(const QString& key) const
{
    if (!d->settings.contains(key))
        return {};
    const QVariant value = d->settings.value(key);
    if (!value.isValid())
        return {true, true, {}};
    if (value.typeId() == QMetaType::QString)
        return {true, true, {value.toString()}};
    if (value.typeId() == QMetaType::QStringList)
        return {true, true, value.toStringList()};
    if (value.typeId() == QMetaType::QVariantList)
        return readList<QString>(value.toList(), textElement);
    return {true, false, {}};
}

SettingsStore::ArrayRead<qint64> QSettingsStore::integerArray(const QString& key) const
{
    if (!d->settings.contains(key))
        return {};
    const QVariant value = d->settings.value(key);
    if (!value.isValid())
        return {true, true, {}};
    const auto element = [](const QVariant& item) -> std::optional<qint64> {
        if (item.typeId() == QMetaType::QString)
            return text::parseInteger(item.toString());
        return integerValue(item);
    };
    if (value.typeId() == QMetaType::QString)
        return readList<qint64>({value}, element);
    if (value.typeId() == QMetaType::QStringList || value.typeId() == QMetaType::QVariantList)
        return readList<qint64>(value.toList(), element);
    return {true, false, {}};
}

double QSettingsStore::number(const QString& key) const
{
    return numberFromVariant(d->settings.value(key));
}

bool QSettingsStore::truth(const QString& key) const
{
    return truthFromVariant(d->settings.value(key));
}

std::optional<QString> QSettingsStore::text(const QString& key) const
{
    const QVariant value = d->settings.value(key);
    if (value.typeId() != QMetaType::QString)
        return std::nullopt;
    return value.toString();
}

void QSettingsStore::setData(const QString& key, const QByteArray& value)
{
    d->settings.setValue(key, value);
}

void QSettingsStore::setTextArray(const QString& key, const QStringList& value)
{
    d->settings.setValue(key, value);
}

void QSettingsStore::setIntegerArray(const QString& key, const QList<qint64>& value)
{
    // Decimal texts, not a QVariantList: QSettings writes a one-element QVariantList as an
    // opaque @Variant(...) blob, which nobody can edit by hand.
    QStringList texts;
    texts.reserve(value.size());
    for (qint64 number : value)
        texts.append(QString::number(number));
    d->settings.setValue(key, texts);
}

void QSettingsStore::setNumber(const QString& key, double value)
{
    d->settings.setValue(key, value);
}

void QSettingsStore::setTruth(const QString& key, bool value)
{
    d->settings.setValue(key, value);
}

void QSettingsStore::setText(const QString& key, const QString& value)
{
    d->settings.setValue(key, value);
}

void QSettingsStore::flush()
{
    // QSettings writes through QSaveFile: a temporary file in the same folder renamed over
    // the old one, so a reader or a crash never meets a half-written file.
    d->settings.sync();
    if (d->settings.status() == QSettings::AccessError)
        qWarning("Could not write the settings file %s", qPrintable(d->settings.fileName()));
}

std::optional<QByteArray> MemorySettingsStore::data(const QString& key) const
{
    const QVariant value = values.value(key);
    if (value.typeId() != QMetaType::QByteArray)
        return std::nullopt;
    return value.toByteArray();
}

SettingsStore::ArrayRead<QString> MemorySettingsStore::textArray(const QString& key) const
{
    const auto found = values.constFind(key);
    if (found == values.cend())
        return {};
    if (found->typeId() == QMetaType::QStringList)
        return {true, true, found->toStringList()};
    if (found->typeId() == QMetaType::QVariantList)
        return readList<QString>(found->toList(), textElement);
    return {true, false, {}};
}

SettingsStore::ArrayRead<qint64> MemorySettingsStore::integerArray(const QString& key) const
{
    const auto found = values.constFind(key);
    if (found == values.cend())
        return {};
    if (found->typeId() == QMetaType::QVariantList)
        return readList<qint64>(found->toList(), integerValue);
    return {true, false, {}};
}

double MemorySettingsStore::number(const QString& key) const
{
    return numberFromVariant(values.value(key));
}

bool MemorySettingsStore::truth(const QString& key) const
{
    return truthFromVariant(values.value(key));
}

std::optional<QString> MemorySettingsStore::text(const QString& key) const
{
    const QVariant value = values.value(key);
    if (value.typeId() != QMetaType::QString)
        return std::nullopt;
    return value.toString();
}

void MemorySettingsStore::setData(const QString& key, const QByteArray& value)
{
    values.insert(key, value);
}

void MemorySettingsStore::setTextArray(const QString& key, const QStringList& value)
{
    values.insert(key, value);
}

void MemorySettingsStore::setIntegerArray(const QString& key, const QList<qint64>& value)
{
    QVariantList list;
    list.reserve(value.size());
    for (qint64 number : value)
        list.append(number);
    values.insert(key, list);
}

void MemorySettingsStore::setNumber(const QString& key, double value)
{
    values.insert(key, value);
}

void MemorySettingsStore::setTruth(const QString& key, bool value)
{
    values.insert(key, value);
}

void MemorySettingsStore::setText(const QString& key, const QString& value)
{
    values.insert(key, value);
}
