// SPDX-License-Identifier: MIT
#include "platform/TextRules.h"

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <utility>

namespace {

// The views are turned into QStrings so they compare with QStringList and print readably when a
// check fails.
QStringList strings(const QList<QStringView>& views)
{
    QStringList list;
    for (QStringView view : views)
        list.append(view.toString());
    return list;
}

TEST(TextRules, IntegerIsAnOptionalSignAndDigitsWithin64Bits)
{
    // Both ends of the 64-bit range are tested: 9223372036854775807 and -9223372036854775808
    // parse, and one step past either end is rejected rather than wrapped. Leading zeros are
    // accepted, while surrounding or inner spaces, hex and non-ASCII digits are not.
    const std::pair<const char16_t*, std::optional<qint64>> cases[] = {
        {u"80", 80},
        {u"+80", 80},
        {u"-5", -5},
        {u"007", 7},
        {u"", std::nullopt},
        {u"+", std::nullopt},
        {u"-", std::nullopt},
        {u"+-1", std::nullopt},
        {u" 80", std::nullopt},
        {u"80 ", std::nullopt},
        {u"8 0", std::nullopt},
        {u"80a", std::nullopt},
        {u"0x50", std::nullopt},
        {u"\u0668\u0660", std::nullopt}, // Arabic-Indic digits are not ASCII digits
        {u"9223372036854775807", std::numeric_limits<qint64>::max()},
        {u"9223372036854775808", std::nullopt},
        {u"-9223372036854775808", std::numeric_limits<qint64>::min()},
        {u"-9223372036854775809", std::nullopt},
        {u"99999999999999999999999", std::nullopt},
    };
    for (const auto& [input, expected] : cases) {
        // The trace adds the input to any failure message from the loop.
        SCOPED_TRACE(QString::fromUtf16(input).toStdString());
        EXPECT_EQ(text::parseInteger(QStringView(input)), expected);
    }
}

TEST(TextRules, EveryNewlineCharacterEndsALine)
{
    // "\r\n" counts as two line ends, which leaves an empty line between a and b.
    EXPECT_EQ(strings(text::splitLines(u"a\r\nb")), QStringList({"a", "", "b"}));
    EXPECT_EQ(strings(text::splitLines(u"a\u2028b\u2029c\u0085d\ve\ff")),
              QStringList({"a", "b", "c", "d", "e", "f"}));
    // A trailing newline yields a final empty piece, and empty input is one empty line, never an
    // empty list.
    EXPECT_EQ(strings(text::splitLines(u"one\n")), QStringList({"one", ""}));
    EXPECT_EQ(strings(text::splitLines(u"")), QStringList({""}));
}

TEST(TextRules, FieldsSplitAtRunsOfHorizontalSpace)
{
    // Leading and trailing space give no empty fields, and mixed runs of tabs and spaces count as
    // one separator.
    EXPECT_EQ(strings(text::splitFields(u"  node\t\t1234  root   12u  IPv4 ")),
              QStringList({"node", "1234", "root", "12u", "IPv4"}));
    // No-break space and ideographic space count as horizontal space too.
    EXPECT_EQ(strings(text::splitFields(u"a\u00A0b\u3000c")), QStringList({"a", "b", "c"}));
    EXPECT_TRUE(text::splitFields(u" \t ").isEmpty());
}

TEST(TextRules, InvalidUtf8DecodesToEmptyText)
{
    EXPECT_EQ(text::decodeUtf8(QByteArray("caf\xc3\xa9")), QString::fromUtf8("caf\xc3\xa9"));
    // A single bad byte empties the whole result rather than being replaced. A multi-byte sequence
    // cut off at the end is treated the same way.
    EXPECT_EQ(text::decodeUtf8(QByteArray("ok \xff then more")), QString());
    EXPECT_EQ(text::decodeUtf8(QByteArray("cut \xc3")), QString());
}

} // namespace
