// SPDX-License-Identifier: MIT
#pragma once

#include <QList>

#include <optional>

// One TCP socket in the LISTEN state, as the kernel lists it.
struct ListeningSocket
{
    quint64 inode = 0; // names the socket for as long as it is open
    qint64 port = 0;
    quint32 uid = 0; // the user who opened it
    friend bool operator==(const ListeningSocket&, const ListeningSocket&) = default;
};

// Every listening TCP socket of this machine's network, IPv4 and IPv6, as the kernel lists
// them. Cheap: it reads no process's files, and (Linux: through sock_diag) asks the kernel
// for listening sockets alone. None when the kernel cannot be asked.
std::optional<QList<ListeningSocket>> listeningTcpSockets();

// The two ways of asking, in the kernel's order. sock_diag walks only the listening sockets;
// /proc/net/tcp and tcp6 make the kernel walk every connection of the network namespace
// too, which costs milliseconds per read on a host with a large connection table, so they
// are only the fallback (a kernel without sock_diag).
std::optional<QList<ListeningSocket>> listeningTcpSocketsFromSockDiag();
// With a pid, the tables of that process's network namespace (/proc/PID/net).
std::optional<QList<ListeningSocket>> listeningTcpSocketsFromProc(qint64 pid = 0);

// The rows of one such table (its header line first) that are listening sockets.
QList<ListeningSocket> parseTcpTable(const QByteArray& table);

// Whether lsof run by this account can name the process behind the socket: one of its own,
// or any as root. Another user's process keeps its open files to itself.
bool visibleToThisAccount(const ListeningSocket& socket);
