// SPDX-License-Identifier: MIT
#pragma once

#include "config/Types.h"

#include <QSet>
#include <QString>

#include <ostream>

// Readable failure messages for the Qt and configuration types these tests compare.
inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

inline void PrintTo(const PortRange& range, std::ostream* out)
{
    *out << range.lowerBound << '-' << range.upperBound;
}

inline void PrintTo(LogLevel level, std::ostream* out)
{
    *out << rawText(level).toStdString();
}

inline void PrintTo(AppearanceMode mode, std::ostream* out)
{
    *out << rawText(mode).toStdString();
}
