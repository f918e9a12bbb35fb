// SPDX-License-Identifier: MIT
#pragma once

// How much a record matters; the logger passes those at or above its threshold.
enum class LogLevel { debug, info, warning, error }; // ordered by severity
