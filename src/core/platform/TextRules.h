// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringView>

#include <optional>

// Text rules shared by every parser of tool output and by the port fields of the settings.
namespace text {

// Decodes child output as UTF-8; invalid bytes give the empty text, never a partial one.
QString decodeUtf8(const QByteArray& bytes);

// Splits at every newline character (LF, VT, FF, CR, NEL, LS, PS). Every one of them ends
// a line, so CR LF yields an empty line; empty lines are kept for the caller to skip.
QList<QStringView> splitLines(QStringView text);

// Splits at runs of white space (space, tab and the other horizontal spaces) and drops
// the empty pieces.
QList<QStringView> splitFields(QStringView line);

// An optional single "+" or "-" followed by one or more ASCII digits and nothing else,
// within the signed 64-bit range. Anything else (spaces included) gives no value.
std::optional<qint64> parseInteger(QStringView text);

} // namespace text
