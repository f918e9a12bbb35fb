// SPDX-License-Identifier: MIT
#pragma once

// Reading /proc, shared by the process-table files alone (ProcFiles.cpp,
// SystemProcessTable.cpp).

#include "platform/ProcessTable.h"

#include <QByteArray>
#include <QSet>

#include <optional>

namespace procfs {

#ifdef __linux__
// A pidfd on the process, or -1.
int openPidFd(qint64 pid);
#endif

// /proc/PID/name, or /proc/PID itself for an empty name.
QByteArray procPath(qint64 pid, const char* name);
// Reads a small /proc file whole, or its first limit bytes; empty when it cannot be read.
QByteArray readProcFile(qint64 pid, const char* name, qsizetype limit = -1);
// The status fields of a /proc/PID/stat line, or none.
std::optional<ProcessStatus> parseStat(const QByteArray& stat);
// Whether process pid holds one of the socket inodes open (its /proc/PID/fd links).
SocketHolding holdsOneOf(qint64 pid, const QSet<quint64>& inodes);
// Whether the process shares our network namespace; also when that cannot be read.
bool inOurNetwork(qint64 pid);

} // namespace procfs
