// SPDX-License-Identifier: MIT
#include "config/FieldReaders.h"

using namespace storedsettings;

// The stored value appears in the note as the store shows it, shortened, so a long value cannot
// swamp the warning line.
void SettingsReading::skippedValue(QLatin1String key, const QString& reason)
{
    note(QStringLiteral("%1: skipped the value (%2): %3").arg(key, shortened(m_store.shown(key)), reason));
}

void SettingsReading::skippedElement(QLatin1String key, qsizetype index, const QString& shown,
                                     const QString& reason)
{
    // The element wording comes from storedsettings::skippedElement; only the key prefix is added
    // here.
    note(key + QStringLiteral(": ") + storedsettings::skippedElement(index, shown, reason));
}

namespace {

// A stored list read into a set element by element: an element for which `reject` gives a
// reason is skipped with it. Nothing where the key is missing or holds no list.
template <typename T, typename Reject>
std::optional<QSet<T>> readSet(SettingsReading& reading, QLatin1String key,
                               const SettingsStore::ArrayRead<T>& array, const QString& notAList,
                               Reject reject)
{
    // A missing key is silent and leaves the field as it is.
    if (!array.present)
        return std::nullopt;
    // A value that is present but not a list gets one note for the whole value, not one per
    // element.
    if (!array.isArray) {
        reading.skippedValue(key, notAList);
        return std::nullopt;
    }
    QSet<T> kept;
    for (qsizetype i = 0; i < array.elements.size(); ++i) {
        // `reject` must give a reason for every empty element, because the kept branch
        // dereferences the element without checking it.
        if (const std::optional<QString> reason = reject(array.elements[i]))
            reading.skippedElement(key, i + 1, array.shown[i], *reason);
        else
            kept.insert(*array.elements[i]);
    }
    // This may be an empty set, which still replaces the field. Repeated elements collapse into
    // one entry.
    return kept;
}

} // namespace

namespace fieldreaders {

Reader<QSet<QString>> textSet()
{
    return [](SettingsReading& reading, QLatin1String key) -> std::optional<QSet<QString>> {
        return readSet(reading, key, reading.store().textArray(key), QStringLiteral("not a list of texts"),
                       [](const std::optional<QString>& name) -> std::optional<QString> {
                           if (!name)
                               return QStringLiteral("not a text");
                           return std::nullopt;
                       });
    };
}

Reader<QSet<qint64>> portSet()
{
    return [](SettingsReading& reading, QLatin1String key) -> std::optional<QSet<qint64>> {
        // Built once per read and captured by reference; this is sound because the lambda is used
        // only inside this readSet call.
        const QString portRule = QStringLiteral("not a port (%1-%2)").arg(kLowestPort).arg(kHighestPort);
        return readSet(reading, key, reading.store().integerArray(key),
                       QStringLiteral("not a list of whole numbers"),
                       [&portRule](const std::optional<qint64>& port) -> std::optional<QString> {
                           if (!port)
                               return QStringLiteral("not a whole number");
                           // Both bounds are allowed ports.
                           if (*port < kLowestPort || *port > kHighestPort)
                               return portRule;
                           return std::nullopt;
                       });
    };
}

Reader<double> number(double zeroMeans)
{
    return [zeroMeans](SettingsReading& reading, QLatin1String key) -> std::optional<double> {
        const std::optional<double> value = reading.store().number(key);
        // A missing key falls back without a note. A present but unusable value is noted first and
        // then falls back the same way.
        if (!value && reading.store().contains(key))
            reading.skippedValue(key, QStringLiteral("not a number"));
        const double read = value.value_or(0.0);
        // Missing, unusable and stored 0 all give zeroMeans. With zeroMeans 5, a stored 0 reads 5
        // and a stored 2.5 reads 2.5. A value is always returned, so the field is always assigned.
        return read == 0.0 ? zeroMeans : read;
    };
}

Reader<bool> truth(bool whenMissing)
{
    return [whenMissing](SettingsReading& reading, QLatin1String key) -> std::optional<bool> {
        const std::optional<bool> on = reading.store().truth(key);
        if (!on && reading.store().contains(key))
            reading.skippedValue(key, QStringLiteral("not true or false"));
        // Unlike the set readers, this always returns a value, so the field is always overwritten.
        return on.value_or(whenMissing);
    };
}

} // namespace fieldreaders
