// SPDX-License-Identifier: MIT
#pragma once

#include "config/SettingsStore.h"
#include "config/StoredSettings.h"
#include "config/Types.h"

#include <QLatin1String>
#include <QSet>
#include <QStringList>

#include <functional>
#include <optional>

// How each kind of stored setting is read. A reader takes the store and a key and returns
// the value to assign, or none to leave the field as it is; whatever it cannot use it
// reports through the reading, one plain line naming the key and why.
class SettingsReading
{
public:
    explicit SettingsReading(const SettingsStore& store)
        : m_store(store)
    {}

    const SettingsStore& store() const { return m_store; }
    QStringList warnings() const { return m_warnings; }

    void note(const QString& line) { m_warnings.append(line); }
    // The whole stored value is left unused.
    void skippedValue(QLatin1String key, const QString& reason);
    // One element of a stored list is left out (numbered from 1).
    void skippedElement(QLatin1String key, qsizetype index, const QString& shown, const QString& reason);

private:
    const SettingsStore& m_store;
    QStringList m_warnings;
};

namespace fieldreaders {

template <typename T>
using Reader = std::function<std::optional<T>(SettingsReading&, QLatin1String key)>;

// JSON data decoded element by element: the good elements, each bad one skipped on its own.
template <typename T>
Reader<QList<T>> jsonList(storedsettings::DecodedList<T> (*decode)(const QByteArray&))
{
    return [decode](SettingsReading& reading, QLatin1String key) -> std::optional<QList<T>> {
        const std::optional<QByteArray> data = reading.store().data(key);
        if (!data) {
            if (reading.store().contains(key))
                reading.skippedValue(key, QStringLiteral("not JSON data"));
            return std::nullopt;
        }
        const storedsettings::DecodedList<T> list = decode(*data);
        if (list.unreadable) {
            reading.skippedValue(key, *list.unreadable);
            return std::nullopt;
        }
        for (const QString& line : list.skipped)
            reading.note(key + QStringLiteral(": ") + line);
        return list.values;
    };
}

// A list of texts, as a set.
Reader<QSet<QString>> textSet();
// A list of whole numbers naming ports, as a set.
Reader<QSet<qint64>> portSet();
// A number; a missing or unusable one reads as 0, and 0 stands for `zeroMeans`.
Reader<double> number(double zeroMeans);
// true or false; a missing or unusable one reads as `whenMissing`.
Reader<bool> truth(bool whenMissing);

// The raw text of one of `all`.
template <typename E, std::size_t N>
Reader<E> choice(const std::array<E, N>& all, std::optional<E> (*fromText)(const QString&))
{
    return [&all, fromText](SettingsReading& reading, QLatin1String key) -> std::optional<E> {
        const std::optional<QString> text = reading.store().text(key);
        if (!text) {
            if (reading.store().contains(key))
                reading.skippedValue(key, QStringLiteral("not a text"));
            return std::nullopt;
        }
        const std::optional<E> value = fromText(*text);
        if (!value) {
            QStringList texts;
            for (const E each : all)
                texts.append(rawText(each));
            reading.skippedValue(key, QStringLiteral("not one of %1").arg(texts.join(QLatin1String(", "))));
        }
        return value;
    };
}

} // namespace fieldreaders
