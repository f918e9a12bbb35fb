// SPDX-License-Identifier: MIT
#pragma once

#include <QList>

#include <optional>

// One TCP socket in the LISTEN state, as the kernel lists it.
struct ListeningSocket
{
    quint64 inode = 0; // names the socket for as long as it is open
    qint64 port = 0;
    friend bool operator==(const ListeningSocket&, const ListeningSocket&) = default;
};

// Every listening TCP socket of this machine's network, IPv4 and IPv6, read from the
// kernel's tables (Linux: /proc/net/tcp and /proc/net/tcp6), in table order. Cheap: it
// reads no process's files. None when the tables cannot be read.
std::optional<QList<ListeningSocket>> listeningTcpSockets();

// The rows of one such table (its header line first) that are listening sockets.
QList<ListeningSocket> parseTcpTable(const QByteArray& table);
