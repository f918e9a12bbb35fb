// SPDX-License-Identifier: MIT
// The pure costs of a refresh: parsing lsof's listing, filtering, parsing docker's table.
#include "monitor/DockerScanner.h"
#include "monitor/LsofScanner.h"
#include "monitor/ProcessFilter.h"
#include "platform/TextRules.h"

#include <benchmark/benchmark.h>

namespace {

// Eight names, picked by i % 8, so each one heads every eighth line.
const char* const commandNames[] = {"node",    "postgres", "vite", "docker-pr",
                                    "python3", "ruby",     "java", "nginx"};

QByteArray lsofListing(int lines)
{
    // The header line comes first, as in lsof's own listing.
    QByteArray text = "COMMAND     PID USER   FD   TYPE DEVICE SIZE/OFF NODE NAME\n";
    for (int i = 0; i < lines; ++i) {
        const QByteArray name = commandNames[i % 8];
        const QByteArray socket = i % 3 == 0   ? "*:" + QByteArray::number(3000 + i % 7000)
                                  : i % 3 == 1 ? "127.0.0.1:" + QByteArray::number(3000 + i % 7000)
                                               : "[::1]:" + QByteArray::number(3000 + i % 7000);
        // Fixed-width columns: for i = 0 the line starts "node" padded to 10, then "  1000", FD "
        // 3u", IPv4, node 50000 and "*:3000 (LISTEN)".
        text += name.leftJustified(10, ' ') + QByteArray::number(1000 + i).rightJustified(6, ' ') +
                " dev    " + QByteArray::number(3 + i % 40).rightJustified(3, ' ') + "u  IPv" +
                (i % 3 == 2 ? "6" : "4") + "  " + QByteArray::number(50000 + i) + "      0t0  TCP " + socket +
                " (LISTEN)\n";
    }
    return text;
}

void BM_ParseLsof(benchmark::State& state)
{
    // Decoding happens once outside the loop, so only parseLsofOutput is timed.
    const QByteArray bytes = lsofListing(10000);
    const QString listing = text::decodeUtf8(bytes);
    for (auto _ : state)
        benchmark::DoNotOptimize(parseLsofOutput(listing));
    // Throughput is counted in bytes of the UTF-8 listing per iteration.
    state.SetBytesProcessed(state.iterations() * bytes.size());
}
BENCHMARK(BM_ParseLsof)->Unit(benchmark::kMicrosecond);

void BM_FilterProcesses(benchmark::State& state)
{
    const QList<ProcessInfo> records = parseLsofOutput(text::decodeUtf8(lsofListing(10000)));
    QList<PortRange> ranges;
    // Ranges 1000-1049, 1100-1149 up to 10900-10949: a port from 3000 to 9999 falls inside one
    // only when port % 100 is below 50.
    for (int i = 0; i < 100; ++i)
        ranges.append({1000 + i * 100, 1000 + i * 100 + 49});
    QSet<QString> ignoredNames;
    // A thousand names that match no line, plus nginx, which is one of the eight names and so
    // heads every eighth record.
    for (int i = 0; i < 1000; ++i)
        ignoredNames.insert(QStringLiteral("ignored%1").arg(i));
    ignoredNames.insert(QStringLiteral("nginx"));
    const QSet<qint64> ignoredPorts{22, 80, 443, 53, 8080};
    for (auto _ : state)
        benchmark::DoNotOptimize(filterProcesses(records, ranges, ignoredNames, ignoredPorts));
    state.SetItemsProcessed(state.iterations() * records.size());
}
BENCHMARK(BM_FilterProcesses)->Unit(benchmark::kMicrosecond);

void BM_ParseDocker(benchmark::State& state)
{
    QString table = QStringLiteral("CONTAINER ID   NAMES          PORTS\n");
    for (int i = 0; i < 1000; ++i) {
        const QString port = QString::number(10000 + i);
        // The ID is written in hex and the name zero-padded to four digits (service-0007). Each
        // row has two published mappings to the same host port and one unpublished 9000/tcp.
        table += QStringLiteral("%1   %2   0.0.0.0:%3->80/tcp, [::]:%3->80/tcp, 9000/tcp\n")
                     .arg(QString::number(0xabc000000000LL + i, 16),
                          QStringLiteral("service-%1").arg(i, 4, 10, QChar(u'0')), port);
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(parseDockerOutput(table));
    // The table has 1000 rows, so items are counted as 1000 per iteration.
    state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_ParseDocker)->Unit(benchmark::kMicrosecond);

} // namespace
