// SPDX-License-Identifier: MIT
#include <QCoreApplication>
#include <gmock/gmock.h>

// Core tests get an event loop so queued main-thread work can be driven.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleMock(&argc, argv);
    return RUN_ALL_TESTS();
}
