// SPDX-License-Identifier: MIT
// The shared helpers that other subsystems' tests build on.
#include "support/TestSupport.h"

#include <gtest/gtest.h>

using testsupport::StartedListener;

namespace {

TEST(TestSupport, StartedListenerListensUntilDestroyed)
{
    const quint16 port = testsupport::freeLoopbackPort();
    ASSERT_NE(port, 0);
    qint64 pid = -1;
    {
        StartedListener listener(port);
        ASSERT_TRUE(listener.ready()) << qPrintable(listener.error());
        pid = listener.pid();
        EXPECT_TRUE(testsupport::processAlive(pid));
        EXPECT_TRUE(testsupport::canConnect(QStringLiteral("127.0.0.1"), port));

        // A second listener on a taken port reports why it is not ready.
        StartedListener clash(port);
        EXPECT_FALSE(clash.ready());
        EXPECT_EQ(clash.error(), QStringLiteral("test_listener exited with status 1"));
    }
    EXPECT_FALSE(testsupport::processAlive(pid));
    EXPECT_FALSE(testsupport::canConnect(QStringLiteral("127.0.0.1"), port));
}

TEST(TestSupport, StartedListenerOnIpv6Loopback)
{
    StartedListener::Options options;
    options.address = QStringLiteral("::1");
    options.ignoreTerm = true;
    StartedListener listener(testsupport::freeLoopbackPort(), options);
    ASSERT_TRUE(listener.ready()) << qPrintable(listener.error());
    EXPECT_TRUE(testsupport::canConnect(QStringLiteral("::1"), listener.port()));
}

} // namespace
