// SPDX-License-Identifier: MIT
// How the command line names entries; the listener side runs end to end in CliTest, the
// Docker side here, since no Docker engine runs on the test machines.
#include "MonitorTestSupport.h"

#include "monitor/ProcessText.h"

#include <QJsonObject>

#include <gtest/gtest.h>

TEST(ProcessText, LinesAndJsonMarkContainers)
{
    const ProcessInfo web = monitortest::container(QStringLiteral("web"), 3000, QStringLiteral("abc123"));
    // A name is taken as it is, even one that looks like a format placeholder.
    const ProcessInfo odd = monitortest::listener(QStringLiteral("a%1b"), 77, 8080);

    EXPECT_EQ(processLine(web), QStringLiteral("web (PID: 0, Port: 3000) [docker]"));
    EXPECT_EQ(processLine(odd), QStringLiteral("a%1b (PID: 77, Port: 8080)"));

    const QJsonArray json = processesToJson({odd, web});
    ASSERT_EQ(json.size(), 2);
    EXPECT_EQ(json[1].toObject(), (QJsonObject{{"pid", 0},
                                               {"name", "web"},
                                               {"port", 3000},
                                               {"protocol", "TCP"},
                                               {"command", "Docker: abc123"},
                                               {"docker", true}}));
    EXPECT_EQ(json[0].toObject().value("docker"), QJsonValue(false));
}
