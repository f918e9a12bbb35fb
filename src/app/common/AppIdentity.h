// SPDX-License-Identifier: MIT
#pragma once

#include <QCoreApplication>

// The names both programs share: the settings file (~/.config/tarnwick/tarnwick.conf) and
// the per-user instance socket are found through them.
inline void setApplicationIdentity()
{
    QCoreApplication::setOrganizationName(QStringLiteral("tarnwick"));
    QCoreApplication::setOrganizationDomain(QStringLiteral("tarnwick.dev"));
    QCoreApplication::setApplicationName(QStringLiteral("tarnwick"));
}
