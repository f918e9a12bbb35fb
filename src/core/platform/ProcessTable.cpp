// SPDX-License-Identifier: MIT
// What every process table answers the same way, and what a table without sockets answers.
#include "platform/ProcessTable.h"

#include <limits>

QStringList ProcessTable::fullNames(qint64) const
{
    return {};
}

quint64 ProcessTable::startTimeNow() const
{
    // The largest value, so every live process's start time falls below it and each one counts as
    // already running at this call.
    return std::numeric_limits<quint64>::max();
}

bool ProcessTable::isLive(qint64 pid, quint64 startTime) const
{
    // status gives none for a pid with no process, which makes isLive false before the state or
    // start time is looked at.
    const std::optional<ProcessStatus> found = status(pid);
    // A zombie ('Z' or 'X') counts as gone; startTime 0 accepts any start time, otherwise it must
    // match exactly: a reused pid asked for with 4200 but now started at 5000 is not live.
    return found && !found->ended() && (startTime == 0 || found->startTime == startTime);
}

std::optional<QList<ListeningSocket>> ProcessTable::listeningSockets() const
{
    return std::nullopt;
}

SocketHolding ProcessTable::holdsListeningSocket(qint64, qint64) const
{
    // Unknown rather than holdsNot: this table reads no open files, so it must not claim the
    // socket is absent.
    return SocketHolding::unknown;
}

ListenerSignal ProcessTable::signalListener(qint64, quint64, qint64, int) const
{
    // A default ListenerSignal: outcome unpinned, reason empty, nothing sent.
    return {};
}

std::optional<qint64> ProcessTable::socketHolder(quint64, qint64) const
{
    return std::nullopt;
}

std::optional<QList<qint64>> ProcessTable::socketHolders(const QSet<quint64>&) const
{
    return std::nullopt;
}
