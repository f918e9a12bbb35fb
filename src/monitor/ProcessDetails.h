// SPDX-License-Identifier: MIT
#pragma once

#include "monitor/ProcessInfo.h"

class ProcessTable;

// Fills in, for every listener, what the process itself tells: its start time, and its own
// name where it can be read (lsof cuts names to nine characters and escapes spaces).
void readProcessDetails(QList<ProcessInfo>& records, const ProcessTable& table);
