// SPDX-License-Identifier: MIT
#pragma once

#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QPixmap>
#include <QString>

#include <gtest/gtest.h>

#include <iostream>

// Helpers of the screenshot runs (not tests): scripts/settings-screenshots.sh runs them.

// Runs deferred deletions and pending events a few rounds, so a view has settled before a grab.
inline void pump()
{
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
}

// Saves `picture` as name.png in TARNWICK_SCREENSHOT_DIR (./screenshots when unset) and says where.
inline void saveScreenshot(const QPixmap& picture, const QString& name)
{
    const QString folder = qEnvironmentVariable("TARNWICK_SCREENSHOT_DIR", QStringLiteral("screenshots"));
    QDir().mkpath(folder);
    const QString path = folder + '/' + name + ".png";
    EXPECT_TRUE(picture.save(path)) << path.toStdString();
    std::cout << "wrote " << path.toStdString() << '\n';
}
