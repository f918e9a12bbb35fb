// SPDX-License-Identifier: MIT
#include "MonitorTestSupport.h"

#include "monitor/ProcessFilter.h"

#include <gmock/gmock.h>

using monitortest::container;
using monitortest::listener;
using monitortest::summaries;

namespace {

// Flattens each record to "name:port" so a failed comparison prints readable strings; the order is
// kept, so the expected lists also check that filtering preserves input order.
std::vector<std::string> names(const QList<ProcessInfo>& records)
{
    std::vector<std::string> out;
    for (const ProcessInfo& r : records)
        out.push_back(r.name.toStdString() + ':' + std::to_string(r.port));
    return out;
}

} // namespace

TEST(Filter, RangesNamesAndPorts)
{
    // The range is inclusive at both ends: in the first case 3000 and 9999 stay, while 80 falls
    // out.
    const QList<PortRange> defaultRange{{3000, 9999}};
    // The two containers carry no pid, so only their name and port can decide. db's 15432 lies
    // outside the default range, and cache's 6379 lies inside it.
    const QList<ProcessInfo> input{
        listener("web", 1, 80),       listener("lo", 2, 3000),      listener("hi", 3, 9999),
        listener("launchd", 4, 4000), listener("LaunchD", 5, 4001), listener("Node", 6, 4002),
        listener("alt", 7, 8080),     container("db", 15432),       container("cache", 6379),
    };
    struct Case
    {
        const char* what;
        QList<PortRange> ranges;
        QSet<QString> ignoredNames;
        QSet<qint64> ignoredPorts;
        std::vector<std::string> expected;
    };
    // Each case filters the same input. An empty ranges list means no port limit, and ignoring
    // port 22, which nobody holds, removes nothing.
    const Case cases[] = {
        {"bounds included, port 80 out of range",
         defaultRange,
         {},
         {},
         {"lo:3000", "hi:9999", "launchd:4000", "LaunchD:4001", "Node:4002", "alt:8080", "cache:6379"}},
        {"names and members compared without regard to case",
         defaultRange,
         {"launchd", "nODE"},
         {},
         {"lo:3000", "hi:9999", "alt:8080", "cache:6379"}},
        {"ignored port",
         defaultRange,
         {},
         {8080, 6379},
         {"lo:3000", "hi:9999", "launchd:4000", "LaunchD:4001", "Node:4002"}},
        {"no ranges pass every port",
         {},
         {"web"},
         {22},
         {"lo:3000", "hi:9999", "launchd:4000", "LaunchD:4001", "Node:4002", "alt:8080", "db:15432",
          "cache:6379"}},
        {"several ranges, no substring matching of names",
         {{1, 100}, {15000, 16000}},
         {"we", "d"},
         {},
         {"web:80", "db:15432"}},
    };
    // The case text is streamed after the check, so a failure names the case that broke.
    for (const Case& c : cases)
        EXPECT_EQ(names(filterProcesses(input, c.ranges, c.ignoredNames, c.ignoredPorts)), c.expected)
            << c.what;
}

// The kernel cuts a name to 15 bytes, so an entry typed in full can only match the process's
// full names; a short entry still matches only the name, and a container by its own name.
TEST(Filter, LongEntriesMatchTheFullNames)
{
    // Fifteen characters, as the kernel keeps them. Only fullNames holds the whole name.
    ProcessInfo longServer = listener("my-very-long-se", 1, 4000);
    longServer.fullNames = {"my-very-long-server-name"};
    ProcessInfo interpreted = listener("node", 2, 4001);
    // Its own name is short, but one full name is the long server's. The first case shows an entry
    // typed in full drops it too.
    interpreted.fullNames = {"node", "My-Very-Long-Server-Name"}; // argv[0] differs from exe
    // Its full name is "node" but its own name is not. The third case keeps it, because a short
    // entry is compared with the name only.
    ProcessInfo shortFull = listener("MainThread", 3, 4002);
    shortFull.fullNames = {"node"};
    const QList<ProcessInfo> input{longServer, interpreted, shortFull,
                                   container("postgres-for-the-tests", 5432)};
    struct Case
    {
        const char* what;
        QSet<QString> ignoredNames;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"an entry typed in full, any case",
         {"MY-VERY-LONG-SERVER-NAME"},
         {"MainThread:4002", "postgres-for-the-tests:5432"}},
        {"the cut name itself still matches the name",
         {"my-very-long-se"},
         {"node:4001", "MainThread:4002", "postgres-for-the-tests:5432"}},
        {"a short entry never looks at the full names",
         {"node"},
         {"my-very-long-se:4000", "MainThread:4002", "postgres-for-the-tests:5432"}},
        {"a long container name matches as it is",
         {"Postgres-For-The-Tests"},
         {"my-very-long-se:4000", "node:4001", "MainThread:4002"}},
    };
    // Every port from 1 to 65535 is watched, so names alone decide each case.
    for (const Case& c : cases)
        EXPECT_EQ(names(filterProcesses(input, {{1, 65535}}, c.ignoredNames, {})), c.expected) << c.what;
}

TEST(Filter, DockerProxyGivesWayToItsContainer)
{
    // pid 13 appears twice. The proxy named rootlessp is dropped while node with the same pid and
    // port is kept, so the choice goes by name and port, not pid.
    const QList<ProcessInfo> listeners{
        listener("docker-pr", 10, 3000),    // stands for container web: dropped
        listener("docker-proxy", 11, 3000), // the full name, with wider command columns
        listener("docker-pr", 12, 5000),    // no container publishes 5000: kept
        listener("rootlessp", 13, 3000),    // podman's forwarder, as lsof cuts its name
        listener("rootlessport", 14, 3000), // and as the process table names it
        listener("node", 13, 3000),         // not a proxy: kept, even on a published port
    };
    const QList<ProcessInfo> containers{container("web", 3000)};
    // Of the five proxy-like listeners, only the one on an unpublished port survives, alongside
    // node.
    EXPECT_EQ(names(withoutDockerProxies(listeners, containers)),
              (std::vector<std::string>{"docker-pr:5000", "node:3000"}));
    // With no containers there is nothing for a proxy to give way to, so every listener is
    // returned.
    EXPECT_EQ(withoutDockerProxies(listeners, {}).size(), listeners.size());
}
