// SPDX-License-Identifier: MIT
#include "platform/TextRules.h"

#include <QStringDecoder>

#include <limits>

namespace text {

QString decodeUtf8(const QByteArray& bytes)
{
    // A stateless decoder decodes the whole input in one call and keeps nothing for a later one,
    // so hasError covers every byte given.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString decoded = decoder.decode(bytes);
    if (decoder.hasError())
        return {};
    return decoded;
}

static bool isNewline(char16_t c)
{
    switch (c) {
    case u'\n':
    case u'\v':
    case u'\f':
    case u'\r':
    case u'\u0085':
    case u'\u2028':
    case u'\u2029':
        return true;
    default:
        return false;
    }
}

// The piece after the last newline is always appended. "a\r\nb" gives "a", "", "b", "a\n" gives
// "a", "", and empty text gives one empty line.
QList<QStringView> splitLines(QStringView text)
{
    QList<QStringView> lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (isNewline(text[i].unicode())) {
            lines.append(text.mid(start, i - start));
            start = i + 1;
        }
    }
    lines.append(text.mid(start));
    return lines;
}

static bool isFieldSeparator(QChar c)
{
    // Horizontal white space: space, tab and the Unicode space separators. Line breaks
    // were already removed by splitLines.
    return c == u'\t' || c.category() == QChar::Separator_Space;
}

// A start of -1 means no field is open. Newline characters also end a field, so " a\t b\n" gives
// "a" and "b".
QList<QStringView> splitFields(QStringView line)
{
    QList<QStringView> fields;
    qsizetype start = -1;
    for (qsizetype i = 0; i < line.size(); ++i) {
        if (isFieldSeparator(line[i]) || isNewline(line[i].unicode())) {
            if (start >= 0) {
                fields.append(line.mid(start, i - start));
                start = -1;
            }
        } else if (start < 0) {
            start = i;
        }
    }
    if (start >= 0)
        fields.append(line.mid(start));
    return fields;
}

std::optional<qint64> parseInteger(QStringView text)
{
    qsizetype i = 0;
    bool negative = false;
    if (!text.isEmpty() && (text[0] == u'+' || text[0] == u'-')) {
        negative = text[0] == u'-';
        i = 1;
    }
    // Empty text or a lone sign has no digits.
    if (i == text.size())
        return std::nullopt;
    // Accumulate as a negative number so that the minimum value fits.
    qint64 value = 0;
    constexpr qint64 min = std::numeric_limits<qint64>::min();
    for (; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c < u'0' || c > u'9')
            return std::nullopt;
        const int digit = c - u'0';
        // The value stays at or below zero, so the step is allowed only while value*10 - digit
        // cannot pass below min. For "9223372036854775808", the last step has value
        // -922337203685477580 and digit 8. The bound (min + 8) / 10 is also -922337203685477580,
        // so the step runs and gives exactly min.
        if (value < (min + digit) / 10)
            return std::nullopt;
        value = value * 10 - digit;
    }
    if (!negative) {
        // Min has no positive counterpart, so an unsigned or "+" text of 9223372036854775808 gives
        // no value. With "-" it returns min.
        if (value == min)
            return std::nullopt;
        value = -value;
    }
    return value;
}

} // namespace text
