// SPDX-License-Identifier: MIT
#include "monitor/LsofLine.h"

#include "platform/TextRules.h"

#include <QChar>

#include <array>

namespace {

// The fields read; the socket name is the last of them.
constexpr int kFieldCount = 9;

// The same separators as text::splitFields, with a fast path for ASCII: the listing can be
// long and this runs for every character of it.
bool isFieldSeparator(char16_t c)
{
    if (c < 0x80)
        return c == u' ' || c == u'\t';
    return QChar(c).category() == QChar::Separator_Space;
}

} // namespace

std::optional<LsofLine> parseLsofLine(QStringView line)
{
    std::array<QStringView, kFieldCount> fields;
    int count = 0;
    const qsizetype size = line.size();
    const char16_t* chars = line.utf16();
    qsizetype i = 0;
    while (count < kFieldCount) {
        while (i < size && isFieldSeparator(chars[i]))
            ++i;
        if (i == size)
            break;
        const qsizetype start = i;
        while (i < size && !isFieldSeparator(chars[i]))
            ++i;
        fields[count++] = line.sliced(start, i - start);
    }
    if (count < kFieldCount)
        return std::nullopt;

    const QStringView socketName = fields[8];
    const qsizetype colon = socketName.lastIndexOf(u':');
    if (colon < 0)
        return std::nullopt;
    const std::optional<qint64> port = text::parseInteger(socketName.sliced(colon + 1));
    if (!port)
        return std::nullopt;
    return LsofLine{fields[0], text::parseInteger(fields[1]), fields[7], *port};
}
