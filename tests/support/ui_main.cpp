// SPDX-License-Identifier: MIT
#include <QApplication>
#include <gmock/gmock.h>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    // Closing a test's last window must not quit the application that the remaining tests run in.
    app.setQuitOnLastWindowClosed(false);
    ::testing::InitGoogleMock(&argc, argv);
    return RUN_ALL_TESTS();
}
