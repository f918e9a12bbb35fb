// SPDX-License-Identifier: MIT
#include "support/MemorySettingsStore.h"

#include "config/StoredValues.h"

using namespace storedvalues;

// A missing key passes an invalid QVariant to shownVariant.
QString MemorySettingsStore::shown(const QString& key) const
{
    return shownVariant(values.value(key));
}

// Only a value stored as a QByteArray counts; a string under the same key gives nullopt.
std::optional<QByteArray> MemorySettingsStore::data(const QString& key) const
{
    const QVariant value = values.value(key);
    if (value.typeId() != QMetaType::QByteArray)
        return std::nullopt;
    return value.toByteArray();
}

// A missing key gives the default ArrayRead. A string list or variant list is read item by item
// through textValue. Any other stored type gives {true, false, {}, {}}, which differs from the
// missing-key result.
SettingsStore::ArrayRead<QString> MemorySettingsStore::textArray(const QString& key) const
{
    const auto found = values.constFind(key);
    if (found == values.cend())
        return {};
    if (found->typeId() == QMetaType::QStringList || found->typeId() == QMetaType::QVariantList)
        return readList<QString>(found->toList(), textValue);
    return {true, false, {}, {}};
}

// Only a QVariantList, the form setIntegerArray stores, is read; a QStringList of digits under the
// key is not.
SettingsStore::ArrayRead<qint64> MemorySettingsStore::integerArray(const QString& key) const
{
    const auto found = values.constFind(key);
    if (found == values.cend())
        return {};
    if (found->typeId() == QMetaType::QVariantList)
        return readList<qint64>(found->toList(), integerValue);
    return {true, false, {}, {}};
}

std::optional<double> MemorySettingsStore::number(const QString& key) const
{
    return numberFromVariant(values.value(key));
}

std::optional<bool> MemorySettingsStore::truth(const QString& key) const
{
    return truthFromVariant(values.value(key));
}

std::optional<QString> MemorySettingsStore::text(const QString& key) const
{
    return textValue(values.value(key));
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
    // Each number goes in as its own QVariant inside a QVariantList, so integerArray recognises
    // the value.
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

// Nothing is written anywhere: each call is counted and returns flushFailure, which is nullopt
// unless a test has set it.
std::optional<QString> MemorySettingsStore::flush()
{
    ++flushCount;
    return flushFailure;
}

// Snapshots the current values into `copy` and never reports a failure.
std::optional<QString> MemorySettingsStore::keepCopy()
{
    copy = values;
    ++copyCount;
    return std::nullopt;
}
