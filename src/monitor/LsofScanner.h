// SPDX-License-Identifier: MIT
#pragma once

#include "config/Types.h"
#include "monitor/ScanResult.h"

#include <QLatin1StringView>
#include <QStringView>

class ProcessRunner;

// Put before our own PATH for every lsof run, so lsof is found on any usual layout.
inline constexpr QLatin1StringView lsofPathPrefix{
    "/usr/sbin:/usr/bin:/bin:/usr/local/bin:/opt/homebrew/bin:"};

// A range wider than this switches the scan to one unfiltered lsof run.
inline constexpr qint64 maxPerPortRangeSize = 100;

// Lists the TCP listeners on the given ranges: one lsof run per port, or one full run when
// a range is wider than maxPerPortRangeSize. Fails only when that full run cannot start.
ScanResult scanListeningPorts(ProcessRunner& runner, const QList<PortRange>& ranges);

// One lsof run over every TCP listener; fails when lsof cannot be started.
ScanResult scanAllListeningPorts(ProcessRunner& runner);

// Turns lsof's listing into records, positionally; lines that do not fit are skipped.
QList<ProcessInfo> parseLsofOutput(QStringView text);
