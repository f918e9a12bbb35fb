// SPDX-License-Identifier: MIT
#pragma once

// Stored values as the settings stores read them, shared by the stores alone (SettingsStore.cpp
// and the tests' in-memory store): what a value reads as, and how a message shows it.

#include "config/SettingsStore.h"

#include <QByteArray>
#include <QString>
#include <QVariant>
#include <QVariantList>

#include <optional>

namespace storedvalues {

bool isIntegerType(const QVariant& value);
std::optional<qint64> integerValue(const QVariant& value);
std::optional<double> numberFromText(const QString& text);
std::optional<double> numberFromVariant(const QVariant& value);
std::optional<bool> truthFromText(const QString& text);
std::optional<bool> truthFromVariant(const QVariant& value);
std::optional<QString> textValue(const QVariant& value);
// A value as a message shows it: texts in quotes, everything else as it reads.
QString shownVariant(const QVariant& value);
// The text inside @ByteArray(...), or the text itself.
QByteArray withoutDataWrapper(const QByteArray& text);
bool isJson(const QByteArray& text);

// Each element converted, with how a message shows it.
template <typename T, typename Convert>
SettingsStore::ArrayRead<T> readList(const QVariantList& list, Convert convert)
{
    SettingsStore::ArrayRead<T> read;
    read.present = true;
    read.isArray = true;
    read.elements.reserve(list.size());
    for (const QVariant& element : list) {
        read.elements.append(convert(element));
        read.shown.append(shownVariant(element));
    }
    return read;
}

} // namespace storedvalues
