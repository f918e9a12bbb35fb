// SPDX-License-Identifier: MIT
#include "platform/SocketTable.h"

#include <QByteArray>
#include <QFile>

#include <unistd.h>

#ifdef __linux__
#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <cerrno>
#endif

namespace {

#ifdef __linux__
// NLMSG_OK, with its comparison of the kernel's unsigned length and the int left made in one
// type (the macro mixes the two).
bool wholeMessage(const nlmsghdr* reply, int left)
{
    // left is compared as int first, so the later cast to unsigned cannot wrap; nlmsg_len must
    // cover a header and stay within what was received: 20 bytes left with nlmsg_len 36 ends the
    // walk.
    return left >= static_cast<int>(sizeof(nlmsghdr)) && reply->nlmsg_len >= sizeof(nlmsghdr) &&
           reply->nlmsg_len <= static_cast<unsigned>(left);
}
#endif

// "0100007F:0BB8" → 3000: the port is the hexadecimal number after the colon.
std::optional<qint64> portOf(QByteArrayView address)
{
    // Only the text after the last colon is the port; an address with no colon gives none.
    const qsizetype colon = address.lastIndexOf(':');
    if (colon < 0)
        return std::nullopt;
    bool ok = false;
    // Parsed as base 16: "0BB8" gives 3000; text that is not hexadecimal leaves ok false.
    const qint64 port = address.sliced(colon + 1).toLongLong(&ok, 16);
    return ok ? std::optional<qint64>(port) : std::nullopt;
}

} // namespace

QList<ListeningSocket> parseTcpTable(const QByteArray& table)
{
    // sl local_address rem_address st tx_queue:rx_queue tr:tm->when retrnsmt uid timeout inode
    constexpr int localField = 1, stateField = 3, uidField = 7, inodeField = 9;
    QList<ListeningSocket> sockets;
    const QList<QByteArray> lines = table.split('\n');
    // Starts at 1 to skip the header line; the empty piece after a final newline has no fields and
    // fails the count check below.
    for (qsizetype i = 1; i < lines.size(); ++i) {
        QByteArrayView fields[inodeField + 1];
        int count = 0;
        const QByteArray& line = lines.at(i);
        qsizetype at = 0;
        // Reads at most ten fields; whatever follows the inode is ignored.
        while (count <= inodeField) {
            while (at < line.size() && line.at(at) == ' ')
                ++at;
            // A line that ends early leaves count at nine or less, and the row is skipped.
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
        bool uidOk = false;
        // Inode and uid are decimal; a row whose port, inode or uid does not parse is dropped
        // alone, not the whole table.
        const quint64 inode = fields[inodeField].toULongLong(&ok);
        const quint32 uid = fields[uidField].toUInt(&uidOk);
        if (port && ok && uidOk)
            sockets.append({inode, *port, uid});
    }
    return sockets;
}

std::optional<QList<ListeningSocket>> listeningTcpSocketsFromProc(qint64 pid)
{
    // A positive pid reads that process's namespace; 0 or less reads this process's own /proc/net.
    const QString folder = pid > 0 ? QStringLiteral("/proc/%1/net/").arg(pid) : QStringLiteral("/proc/net/");
    QList<ListeningSocket> sockets;
    bool readAny = false;
    for (const char* name : {"tcp", "tcp6"}) {
        QFile table(folder + QLatin1String(name));
        // A machine without IPv6 has no tcp6 table; that is no failure.
        if (!table.open(QIODevice::ReadOnly))
            continue;
        readAny = true;
        sockets += parseTcpTable(table.readAll());
    }
    // None only when neither table opened; one opened table, even with no listening rows, gives a
    // list.
    if (!readAny)
        return std::nullopt;
    return sockets;
}

#ifdef __linux__
namespace {

// One dump of the listening TCP sockets of one address family; false when the kernel does
// not answer it (no sock_diag, or no such family: a kernel without IPv6).
bool dumpListening(int socket, quint8 family, QList<ListeningSocket>& sockets, bool& familyMissing)
{
    struct
    {
        nlmsghdr header;
        inet_diag_req_v2 request;
    } message = {};
    message.header.nlmsg_len = sizeof(message);
    message.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
    // A dump request: idiag_states is a bitmask of TCP states, and only the listen bit is set, so
    // the kernel filters.
    message.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
    message.request.sdiag_family = family;
    message.request.sdiag_protocol = IPPROTO_TCP;
    message.request.idiag_states = 1U << TCP_LISTEN;
    // A zeroed address with nl_pid 0 is the kernel.
    sockaddr_nl kernel = {};
    kernel.nl_family = AF_NETLINK;
    if (::sendto(socket, &message, sizeof(message), 0, reinterpret_cast<sockaddr*>(&kernel), sizeof(kernel)) <
        0)
        return false;

    // Aligned for reading as nlmsghdr; a dump arrives over several recv calls, and the loop keeps
    // receiving until NLMSG_DONE.
    alignas(nlmsghdr) char buffer[32768];
    for (;;) {
        const ssize_t received = ::recv(socket, buffer, sizeof(buffer), 0);
        if (received < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        // Zero bytes before NLMSG_DONE means no complete answer.
        if (received == 0)
            return false;
        int left = static_cast<int>(received);
        for (auto* reply = reinterpret_cast<nlmsghdr*>(buffer); wholeMessage(reply, left);
             reply = NLMSG_NEXT(reply, left)) {
            if (reply->nlmsg_type == NLMSG_DONE)
                return true;
            if (reply->nlmsg_type == NLMSG_ERROR) {
                const auto* error = static_cast<const nlmsgerr*>(NLMSG_DATA(reply));
                // Only ENOENT and EAFNOSUPPORT mark the family missing; any other error leaves
                // familyMissing false.
                familyMissing = error->error == -ENOENT || error->error == -EAFNOSUPPORT;
                return false;
            }
            // Other message types and entries too short for inet_diag_msg are skipped rather than
            // read past their end.
            if (reply->nlmsg_type != SOCK_DIAG_BY_FAMILY ||
                reply->nlmsg_len < NLMSG_LENGTH(sizeof(inet_diag_msg)))
                continue;
            const auto* entry = static_cast<const inet_diag_msg*>(NLMSG_DATA(reply));
            // idiag_sport is in network byte order: bytes 0x0B 0xB8 give 3000 after ntohs.
            sockets.append({entry->idiag_inode, ntohs(entry->id.idiag_sport), entry->idiag_uid});
        }
    }
}

} // namespace
#endif

std::optional<QList<ListeningSocket>> listeningTcpSocketsFromSockDiag()
{
#ifdef __linux__
    const int socket = ::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG);
    if (socket < 0)
        return std::nullopt;
    QList<ListeningSocket> sockets;
    bool answered = true;
    for (const quint8 family : {quint8(AF_INET), quint8(AF_INET6)}) {
        bool familyMissing = false;
        // A kernel without IPv6 has no sockets of it to list: that is no failure.
        if (!dumpListening(socket, family, sockets, familyMissing) && !(family == AF_INET6 && familyMissing))
            answered = false;
    }
    ::close(socket);
    // Any IPv4 failure, or an IPv6 failure other than a missing family, discards everything
    // collected.
    if (!answered)
        return std::nullopt;
    return sockets;
#else
    return std::nullopt;
#endif
}

std::optional<QList<ListeningSocket>> listeningTcpSockets()
{
    // An empty list from sock_diag is still an answer and is returned; /proc is read only when
    // sock_diag gave none.
    if (std::optional<QList<ListeningSocket>> sockets = listeningTcpSocketsFromSockDiag())
        return sockets;
    return listeningTcpSocketsFromProc();
}

bool visibleToThisAccount(const ListeningSocket& socket)
{
    // The effective uid decides; uid 0 matches every socket.
    const uid_t us = ::geteuid();
    return us == 0 || socket.uid == us;
}
