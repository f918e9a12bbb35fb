// SPDX-License-Identifier: MIT
// Which processes count as a project server's: the rules on a made-up process table (the
// real ones are exercised with real servers in ProjectLauncherTest). We are pid 50; the
// server's launched child is 100, leading group 100.
#include "projects/ServerProcesses.h"

#include "support/FakeProcessTable.h"

#include <gtest/gtest.h>

#include <csignal>
#include <ostream>

void PrintTo(const ProcessIdentity& process, std::ostream* os)
{
    *os << "{pid " << process.pid << ", started " << process.startTime << "}";
}

namespace {

constexpr qint64 kUs = 50;

FakeProcessTable::Process process(quint64 startTime, qint64 parent, qint64 group = 0)
{
    FakeProcessTable::Process entry(startTime);
    entry.parent = parent;
    entry.group = group;
    return entry;
}

QList<qint64> pids(const QList<ProcessIdentity>& processes)
{
    QList<qint64> found;
    for (const ProcessIdentity& process : processes)
        found.append(process.pid);
    return found;
}

class ServerProcessesTest : public ::testing::Test
{
protected:
    ServerProcessesTest()
    {
        table.add(kUs, process(1, 1));
        table.add(100, process(10, kUs));      // npm
        table.add(101, process(11, 100, 100)); // sh, in the server's group
        table.add(200, process(20, 1));        // another program
    }

    QByteArray token() const { return server.marker().section(u'=', 1).toUtf8(); }

    FakeProcessTable table;
    ServerProcesses server{table, kUs};
};

TEST_F(ServerProcessesTest, FollowsDescendantsOutOfTheGroupAndKeepsThemWhenTheirParentEnds)
{
    table.add(102, process(12, 101, 102)); // setsid: a session and group of its own
    table.add(103, process(13, 102, 102)); // and its child
    server.addLaunch(100);

    EXPECT_EQ(pids(server.refresh()), QList<qint64>({100, 101, 102, 103}));

    // The server's own processes end; the detached one is re-parented to us, its subreaper.
    table.end(100);
    table.end(101);
    table.add(102, process(12, kUs, 102));

    EXPECT_EQ(pids(server.refresh()), QList<qint64>({102, 103}));
    EXPECT_FALSE(server.ended());
}

TEST_F(ServerProcessesTest, AnOrphanNeverSeenIsKnownByItsMarkerOnly)
{
    server.addLaunch(100);
    FakeProcessTable::Process marked = process(30, kUs, 300);
    marked.environment.insert(ServerProcesses::markerName, token());
    table.add(300, marked);
    FakeProcessTable::Process otherMarker = process(31, kUs, 301);
    otherMarker.environment.insert(ServerProcesses::markerName, QByteArrayLiteral("another-launch"));
    table.add(301, otherMarker);
    table.add(302, process(32, kUs, 302)); // a child of ours without any marker (a scan's lsof)
    FakeProcessTable::Process elsewhere = process(33, 200, 303); // marked, but not adopted by us
    elsewhere.environment.insert(ServerProcesses::markerName, token());
    table.add(303, elsewhere);

    EXPECT_EQ(pids(server.refresh()), QList<qint64>({100, 101, 300}));
}

// Pids and group numbers are reused: once the server's are free again, a stranger that
// takes one is not the server's.
TEST_F(ServerProcessesTest, ReusedPidsAndGroupsBelongToStrangers)
{
    table.add(102, process(12, 101, 102));
    server.addLaunch(100);
    ASSERT_EQ(pids(server.refresh()), QList<qint64>({100, 101, 102}));

    table.add(100, process(90, 1));        // the leader's pid, reused: a new group 100
    table.add(101, process(91, 100, 100)); // and a member of that new group
    table.add(102, process(92, 1, 102));   // the detached one's pid, reused too

    EXPECT_TRUE(server.refresh().isEmpty());
    EXPECT_TRUE(server.ended());
    EXPECT_EQ(server.signalAll(SIGKILL), 0);
    EXPECT_TRUE(table.sentSignals().isEmpty());
}

TEST_F(ServerProcessesTest, SignalsReachEveryRecordedProcessAndNoOther)
{
    table.add(102, process(12, 101, 102));
    server.addLaunch(100);
    server.refresh();

    EXPECT_EQ(server.signalAll(SIGTERM), 3);

    EXPECT_EQ(table.sentSignals(),
              QList<FakeProcessTable::Signal>({{100, SIGTERM}, {101, SIGTERM}, {102, SIGTERM}}));
    EXPECT_TRUE(table.isLive(200, 0));
    EXPECT_TRUE(server.refresh().isEmpty());
}

TEST_F(ServerProcessesTest, ALaunchThatNeverStartedHasNothing)
{
    EXPECT_FALSE(server.ended()); // not looked at yet
    EXPECT_TRUE(server.refresh().isEmpty());
    EXPECT_TRUE(server.ended());
    EXPECT_TRUE(server.marker().startsWith(QStringLiteral("TARNWICK_SERVER=")));
    EXPECT_NE(server.marker(), ServerProcesses(table, kUs).marker());
}

} // namespace
