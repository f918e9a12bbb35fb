// SPDX-License-Identifier: MIT
// The pure parsers of lsof's and docker's output, against recorded output.
#include "MonitorTestSupport.h"

#include "monitor/DockerScanner.h"
#include "monitor/LsofLine.h"
#include "monitor/LsofScanner.h"
#include "platform/TextRules.h"

#include <gmock/gmock.h>

using monitortest::fixture;
using monitortest::summaries;
using testing::ElementsAre;
using testing::IsEmpty;

TEST(LsofParse, RecordedListingKeepsEveryLineInOrder)
{
    const QString listing = text::decodeUtf8(fixture("lsof-listen.txt"));
    const QList<ProcessInfo> records = parseLsofOutput(listing);
    const QStringList lines = listing.split(u'\n');
    // Guards the indexing of lines[1] to lines[6] below, so a short fixture fails here instead of
    // reading out of range.
    ASSERT_GE(lines.size(), 7);

    // The header falls out; the IPv4 and IPv6 lines of one server stay two records.
    EXPECT_THAT(summaries(records), ElementsAre("node 8123 3000 TCP | " + lines[1].toStdString(),
                                                "node 8123 3000 TCP | " + lines[2].toStdString(),
                                                "postgres 904 5432 TCP | " + lines[3].toStdString(),
                                                "vite 11873 5173 TCP | " + lines[4].toStdString(),
                                                "docker-pr 2210 15432 TCP | " + lines[5].toStdString(),
                                                "sshd 733 22 TCP | " + lines[6].toStdString()));
}

// One input to parseLsofOutput, a label streamed on failure, and the summaries expected; an empty
// list means every line of the text is dropped.
struct LsofLineCase
{
    const char* what;
    QString text;
    std::vector<std::string> expected;
};

// Each line is read by position: nine whitespace-separated fields, the pid second, the protocol
// eighth and the socket name ninth, with the port after the last colon of that name (so
// "[::1]:8080" gives 8080). A line with eight fields, a pid that is not a number, or a name with
// no numeric port gives no record at all. Tabs, U+00A0 and U+2003 count as separators, but the raw
// line after "|" keeps them as written. In the CR LF case, the header and the blank line fall out
// and the trailing CR is dropped.
TEST(LsofParse, LinesArePositional)
{
    const LsofLineCase cases[] = {
        LsofLineCase{"the node line of the listing",
                     QStringLiteral("node 812 dev 23u IPv6 0x1 0t0 TCP *:3000 (LISTEN)"),
                     {"node 812 3000 TCP | node 812 dev 23u IPv6 0x1 0t0 TCP *:3000 (LISTEN)"}},
        LsofLineCase{"IPv6 socket name",
                     QStringLiteral("a 1 u 3u IPv6 0x1 0t0 TCP [::1]:8080"),
                     {"a 1 8080 TCP | a 1 u 3u IPv6 0x1 0t0 TCP [::1]:8080"}},
        LsofLineCase{"no port in the socket name", QStringLiteral("a 1 u 3u IPv4 0x1 0t0 TCP *:*"), {}},
        LsofLineCase{"socket name without a colon", QStringLiteral("a 1 u 3u IPv4 0x1 0t0 TCP 3000"), {}},
        LsofLineCase{"eight fields", QStringLiteral("a 1 u 3u IPv4 0x1 0t0 *:3000"), {}},
        LsofLineCase{"pid that is not a number", QStringLiteral("a 1x u 3u IPv4 0x1 0t0 TCP *:3000"), {}},
        LsofLineCase{"tabs and wide spaces separate fields too",
                     QStringLiteral("a\t7\u00a0u 3u\u2003IPv4 0x1 0t0 UDP 127.0.0.1:53"),
                     {"a 7 53 UDP | a\t7\u00a0u 3u\u2003IPv4 0x1 0t0 UDP 127.0.0.1:53"}},
        LsofLineCase{"CR LF endings and blank lines",
                     QStringLiteral("COMMAND PID USER FD TYPE DEVICE SIZE/OFF NODE NAME\r\n\r\n"
                                    "a 1 u 3u IPv4 0x1 0t0 TCP *:3000 (LISTEN)\r\n"),
                     {"a 1 3000 TCP | a 1 u 3u IPv4 0x1 0t0 TCP *:3000 (LISTEN)"}},
    };
    // c.what names the failing case, since the loop body is shared.
    for (const LsofLineCase& c : cases)
        EXPECT_EQ(summaries(parseLsofOutput(c.text)), c.expected) << c.what;
}

// The fields every reader of the listing gets: "command pid node port", pid "-" when it is not
// a number, "none" for a line no reader can use.
std::string lineSummary(QStringView line)
{
    const std::optional<LsofLine> fields = parseLsofLine(line);
    if (!fields)
        return "none";
    // For "node 812 dev 23u IPv6 0x1 0t0 TCP *:3000" this gives "node 812 TCP 3000". The node
    // field holds the protocol column, as every case below shows, and a pid that did not parse
    // prints as "-" instead of being dropped.
    return (fields->command.toString() + u' ' +
            (fields->pid ? QString::number(*fields->pid) : QStringLiteral("-")) + u' ' +
            fields->node.toString() + u' ' + QString::number(fields->port))
        .toStdString();
}

// parseLsofLine is looser than parseLsofOutput on the pid: "1x" still yields fields with no pid,
// and "-1" parses as a negative number. Surrounding spaces are trimmed and "(LISTEN)" after the
// name is optional. It returns nothing for the header, for "*:*", for a name without a colon, for
// an empty or non-numeric port ("*:", "*:3000x"), for eight fields and for an empty string.
TEST(LsofParse, OneLineByPosition)
{
    const std::pair<QString, std::string> cases[] = {
        {QStringLiteral("node 812 dev 23u IPv6 0x1 0t0 TCP *:3000 (LISTEN)"), "node 812 TCP 3000"},
        {QStringLiteral("node 812 dev 23u IPv6 0x1 0t0 TCP *:3000"), "node 812 TCP 3000"},
        {QStringLiteral("a 1 u 3u IPv6 0x1 0t0 TCP [::1]:8080"), "a 1 TCP 8080"},
        {QStringLiteral("  a 1 u 3u IPv4 0x1 0t0 TCP 127.0.0.1:5173  "), "a 1 TCP 5173"},
        {QStringLiteral("a\t7\u00a0u 3u\u2003IPv4 0x1 0t0 UDP 127.0.0.1:53"), "a 7 UDP 53"},
        // The monitor skips a line without a pid; port detection keeps it with pid 0.
        {QStringLiteral("node 1x u 3u IPv4 0x1 0t0 TCP *:3000"), "node - TCP 3000"},
        {QStringLiteral("node -1 u 3u IPv4 0x1 0t0 TCP *:3000"), "node -1 TCP 3000"},
        {QStringLiteral("COMMAND PID USER FD TYPE DEVICE SIZE/OFF NODE NAME"), "none"},
        {QStringLiteral("a 1 u 3u IPv4 0x1 0t0 TCP *:*"), "none"},
        {QStringLiteral("a 1 u 3u IPv4 0x1 0t0 TCP 3000"), "none"},
        {QStringLiteral("a 1 u 3u IPv4 0x1 0t0 TCP *:"), "none"},
        {QStringLiteral("a 1 u 3u IPv4 0x1 0t0 TCP *:3000x"), "none"},
        {QStringLiteral("a 1 u 3u IPv4 0x1 0t0 *:3000"), "none"},
        {QString(), "none"},
    };
    // The input line is streamed on failure, so a broken case shows its text.
    for (const auto& [line, expected] : cases)
        EXPECT_EQ(lineSummary(line), expected) << line.toStdString();
}

// The space-padded table yields one record per host port, each with pid 0 and "Docker: " plus the
// container id as its command. Here db publishes 8080 and 15432, so it gives two records, while
// the bracketed IPv6 mapping adds none.
TEST(DockerParse, PaddedTableFromTheRealClient)
{
    // docker 28.2 pads "table" formats with spaces and writes IPv6 mappings as [::]:port.
    EXPECT_THAT(summaries(parseDockerOutput(text::decodeUtf8(fixture("docker-ps-table.txt")))),
                ElementsAre("docker web 0 3000 TCP | Docker: abc123def456",
                            "docker db 0 8080 TCP | Docker: fff999aaa000",
                            "docker db 0 15432 TCP | Docker: fff999aaa000"));
}

// One text for parseDockerOutput, a label for failures, and the summaries expected.
struct DockerRowsCase
{
    const char* what;
    QString text;
    std::vector<std::string> expected;
};

// The first line is always skipped as a header, even when it is a data row. Blank lines are
// ignored, and a row with an empty ports column or only two columns gives nothing. An IPv4 and an
// IPv6 mapping of one port yield a single record, and "8080->80" yields the host side 8080. In tab
// rows the name is not trimmed, so " web " keeps its spaces, and a bare "9/tcp" still gives port
// 9.
TEST(DockerParse, TabSeparatedRows)
{
    const DockerRowsCase cases[] = {
        DockerRowsCase{"header only", QStringLiteral("CONTAINER ID\tNAMES\tPORTS\n"), {}},
        DockerRowsCase{"IPv4 and IPv6 mapping of one port",
                       QStringLiteral("h\th\th\nabc123\tweb\t0.0.0.0:3000->3000/tcp, :::3000->3000/tcp\n"),
                       {"docker web 0 3000 TCP | Docker: abc123"}},
        DockerRowsCase{"two published ports give their host sides",
                       QStringLiteral("h\th\th\nabc123\tweb\t0.0.0.0:3000->3000/tcp, 0.0.0.0:8080->80/tcp"),
                       {"docker web 0 3000 TCP | Docker: abc123", "docker web 0 8080 TCP | Docker: abc123"}},
        DockerRowsCase{"empty ports column and a two-column row",
                       QStringLiteral("h\th\th\nabc\tquiet\t\ndef\tshort\n"),
                       {}},
        DockerRowsCase{"blank line between rows, and a data row in first place is still skipped",
                       QStringLiteral("111\tfirst\t0.0.0.0:1->1/tcp\n\n222\tsecond\t0.0.0.0:2->2/tcp\n"),
                       {"docker second 0 2 TCP | Docker: 222"}},
        DockerRowsCase{"pieces are not trimmed in tab rows",
                       QStringLiteral("h\nabc\t web \t9/tcp"),
                       {"docker  web  0 9 TCP | Docker: abc"}},
    };
    // Shared loop; c.what labels the failing case.
    for (const DockerRowsCase& c : cases)
        EXPECT_EQ(summaries(parseDockerOutput(c.text)), c.expected) << c.what;
}

// The port is the host side, before "->", after its last colon; an exposed-only "8080/tcp" gives
// its own number. IPv6 host sides, written either ":::3000" or "[::]:3000", give nullopt, which is
// how the IPv4 and IPv6 pair collapses to one record. Port ranges, a plain word and an empty
// string give nullopt as well.
TEST(DockerParse, PortOfOneMapping)
{
    const std::vector<std::pair<QString, std::optional<qint64>>> cases{
        {QStringLiteral("0.0.0.0:3000->3000/tcp"), 3000},
        {QStringLiteral("127.0.0.1:8080->80/tcp"), 8080},
        {QStringLiteral("8080/tcp"), 8080},
        {QStringLiteral(":::3000->3000/tcp"), std::nullopt},
        {QStringLiteral("[::]:3000->3000/tcp"), std::nullopt},
        {QStringLiteral("0.0.0.0:3000-3001->3000-3001/tcp"), std::nullopt},
        {QStringLiteral("word"), std::nullopt},
        {QString(), std::nullopt},
    };
    for (const auto& [mapping, port] : cases)
        EXPECT_EQ(parseDockerPort(mapping), port) << mapping.toStdString();
}
