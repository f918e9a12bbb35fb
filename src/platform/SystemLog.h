// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

// The platform log: the systemd journal when one is reachable, else standard error.
namespace systemlog {

// priority: syslog priority (debug 7, info 6, notice 5, error 3).
void write(int priority, const QString& message, const char* subsystem, const char* category);

// Whether records go to the journal (false: standard error).
bool journalReachable();

} // namespace systemlog
