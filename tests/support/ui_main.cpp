// SPDX-License-Identifier: MIT
#include <QApplication>
#include <gmock/gmock.h>

int main(int argc, char** argv)
{
    // CTest lists the tests by running this program without the test environment; UI tests
    // never need a real display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    app.setQuitOnLastWindowClosed(false);
    ::testing::InitGoogleMock(&argc, argv);
    return RUN_ALL_TESTS();
}
