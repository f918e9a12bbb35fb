// SPDX-License-Identifier: MIT
#include "platform/SocketTable.h"

#include <QByteArray>
#include <QFile>

namespace {

// "0100007F:0BB8" → 3000: the port is the hexadecimal number after the colon.
std::optional<qint64> portOf(QByteArrayView address)
{
    const qsizetype colon = address.lastIndexOf(':');
    if (colon < 0)
        return std::nullopt;
    bool ok = false;
    const qint64 port = address.sliced(colon + 1).toLongLong(&ok, 16);
    return ok ? std::optional<qint64>(port) : std::nullopt;
}

} // namespace

QList<ListeningSocket> parseTcpTable(const QByteArray& table)
{
    // sl local_address rem_address st tx_queue:rx_queue tr:tm->when retrnsmt uid timeout inode
    constexpr int localField = 1, stateField = 3, inodeField = 9;
    QList<ListeningSocket> sockets;
    const QList<QByteArray> lines = table.split('\n');
    for (qsizetype i = 1; i < lines.size(); ++i) {
        QByteArrayView fields[inodeField + 1];
        int count = 0;
        const QByteArray& line = lines.at(i);
        qsizetype at = 0;
        while (count <= inodeField) {
            while (at < line.size() && line.at(at) == ' ')
                ++at;
            if (at == line.size())
                break;
            const qsizetype start = at;
            while (at < line.size() && line.at(at) != ' ')
                ++at;
            fields[count++] = QByteArrayView(line).sliced(start, at - start);
        }
        // 0A is TCP_LISTEN.
        if (count <= inodeField || fields[stateField] != "0A")
            continue;
        const std::optional<qint64> port = portOf(fields[localField]);
        bool ok = false;
        const quint64 inode = fields[inodeField].toULongLong(&ok);
        if (port && ok)
            sockets.append({inode, *port});
    }
    return sockets;
}

std::optional<QList<ListeningSocket>> listeningTcpSockets()
{
    QList<ListeningSocket> sockets;
    bool readAny = false;
    for (const char* path : {"/proc/net/tcp", "/proc/net/tcp6"}) {
        QFile table(QString::fromLatin1(path));
        // A machine without IPv6 has no tcp6 table; that is no failure.
        if (!table.open(QIODevice::ReadOnly))
            continue;
        readAny = true;
        sockets += parseTcpTable(table.readAll());
    }
    if (!readAny)
        return std::nullopt;
    return sockets;
}
