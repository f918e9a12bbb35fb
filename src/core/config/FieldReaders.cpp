// SPDX-License-Identifier: MIT
#include "config/FieldReaders.h"

using namespace storedsettings;

void SettingsReading::skippedValue(QLatin1String key, const QString& reason)
{
    note(QStringLiteral("%1: skipped the value (%2): %3").arg(key, shortened(m_store.shown(key)), reason));
}

void SettingsReading::skippedElement(QLatin1String key, qsizetype index, const QString& shown,
                                     const QString& reason)
{
    note(key + QStringLiteral(": ") + storedsettings::skippedElement(index, shown, reason));
}

namespace fieldreaders {

Reader<QSet<QString>> textSet()
{
    return [](SettingsReading& reading, QLatin1String key) -> std::optional<QSet<QString>> {
        const auto names = reading.store().textArray(key);
        if (!names.present)
            return std::nullopt;
        if (!names.isArray) {
            reading.skippedValue(key, QStringLiteral("not a list of texts"));
            return std::nullopt;
        }
        QSet<QString> kept;
        for (qsizetype i = 0; i < names.elements.size(); ++i) {
            if (names.elements[i])
                kept.insert(*names.elements[i]);
            else
                reading.skippedElement(key, i + 1, names.shown[i], QStringLiteral("not a text"));
        }
        return kept;
    };
}

Reader<QSet<qint64>> portSet()
{
    return [](SettingsReading& reading, QLatin1String key) -> std::optional<QSet<qint64>> {
        const auto ports = reading.store().integerArray(key);
        if (!ports.present)
            return std::nullopt;
        if (!ports.isArray) {
            reading.skippedValue(key, QStringLiteral("not a list of whole numbers"));
            return std::nullopt;
        }
        const QString portRule = QStringLiteral("not a port (%1-%2)").arg(kLowestPort).arg(kHighestPort);
        QSet<qint64> kept;
        for (qsizetype i = 0; i < ports.elements.size(); ++i) {
            const std::optional<qint64> port = ports.elements[i];
            if (!port)
                reading.skippedElement(key, i + 1, ports.shown[i], QStringLiteral("not a whole number"));
            else if (*port < kLowestPort || *port > kHighestPort)
                reading.skippedElement(key, i + 1, ports.shown[i], portRule);
            else
                kept.insert(*port);
        }
        return kept;
    };
}

Reader<double> number(double zeroMeans)
{
    return [zeroMeans](SettingsReading& reading, QLatin1String key) -> std::optional<double> {
        const std::optional<double> value = reading.store().number(key);
        if (!value && reading.store().contains(key))
            reading.skippedValue(key, QStringLiteral("not a number"));
        const double read = value.value_or(0.0);
        return read == 0.0 ? zeroMeans : read;
    };
}

Reader<bool> truth(bool whenMissing)
{
    return [whenMissing](SettingsReading& reading, QLatin1String key) -> std::optional<bool> {
        const std::optional<bool> on = reading.store().truth(key);
        if (!on && reading.store().contains(key))
            reading.skippedValue(key, QStringLiteral("not true or false"));
        return on.value_or(whenMissing);
    };
}

} // namespace fieldreaders
