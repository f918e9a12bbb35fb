// SPDX-License-Identifier: MIT
// The refresh cycle and termination through the monitor, with a recording runner in place
// of lsof, docker, kill and ps, and the real worker and main-thread queues.
#include "MonitorTestSupport.h"
#include "support/FakeProcessTable.h"
#include "support/MemorySettingsStore.h"
#include "support/RecordingLogSink.h"
#include "support/RecordingRunner.h"
#include "support/TestSupport.h"

#include "config/Configuration.h"
#include "monitor/DockerEndpoint.h"
#include "monitor/MonitorCallbacks.h"
#include "monitor/ProcessMonitor.h"
#include "platform/Dispatch.h"

#include <QCoreApplication>
#include <QSemaphore>
#include <QThread>

#include <gmock/gmock.h>

#include <csignal>

#include <unistd.h>

using namespace std::chrono_literals;
using monitortest::fixture;
using monitortest::summaries;
using testing::ElementsAre;
using testing::IsEmpty;
using testsupport::waitUntil;

namespace {

class RecordingDelegate final : public QObject, public ProcessMonitorDelegate
{
public:
    explicit RecordingDelegate(ProcessMonitor& monitor)
        : m_monitor(monitor)
    {}

    void didUpdateProcesses() override
    {
        offMainThread |= QThread::currentThread() != QCoreApplication::instance()->thread();
        published.append(m_monitor.currentProcesses());
    }
    void didEncounterError(const QString& description) override
    {
        offMainThread |= QThread::currentThread() != QCoreApplication::instance()->thread();
        errors.append(description);
    }
    void didFinishTermination(const ProcessInfo& entry, bool ok, const QString& error,
                              const QString& note) override
    {
        offMainThread |= QThread::currentThread() != QCoreApplication::instance()->thread();
        if (terminationFinished)
            terminationFinished(entry, ok, error, note);
    }

    QList<QList<ProcessInfo>> published; // currentProcesses as each update found it
    QStringList errors;
    MonitorCallbacks::Termination terminationFinished;
    bool offMainThread = false;

private:
    ProcessMonitor& m_monitor;
};

bool isLsof(const ProcessSpec& plan)
{
    return plan.executable == QStringLiteral("/fake/bin/lsof");
}
bool isDockerPs(const ProcessSpec& plan)
{
    return plan.executable == QStringLiteral("/fake/bin/docker") &&
           plan.arguments.value(0) == QStringLiteral("ps");
}

QByteArray lsofListing(const QList<std::tuple<const char*, int, int>>& listeners)
{
    QByteArray text = "COMMAND     PID USER   FD   TYPE DEVICE SIZE/OFF NODE NAME\n";
    for (const auto& [name, pid, port] : listeners)
        text += QByteArray(name) + ' ' + QByteArray::number(pid) +
                " dev 23u IPv4 0x1 0t0 TCP *:" + QByteArray::number(port) + " (LISTEN)\n";
    return text;
}

class MonitorTest : public testing::Test
{
protected:
    void SetUp() override
    {
        configuration.setMonitoredPortRanges({{3000, 9999}});
        configuration.setIgnoredProcesses({QStringLiteral("launchd")});
        configuration.setIgnoredPorts({8080});
        monitor.setDelegate(&delegate);
        // The docker client's path, answered by the recording runner (an engine's API is
        // tested in EngineTest.cpp).
        monitor.setDockerEndpoint([] { return DockerEndpoint{}; });
        ProcessMonitor::Timing timing;
        timing.kill.grace = 0ms;
        timing.refreshAfterKill = 10ms;
        // Every cycle runs lsof here: the canned listings change while the machine's sockets do not.
        timing.lsofReuseLimit = 0ms;
        monitor.setTiming(timing);
    }

    void TearDown() override
    {
        // Cycles and kills may still use the runner; let them finish before it goes.
        EXPECT_TRUE(dispatch::waitForWorkers(30s));
    }

    // Answers lsof with the given listing and docker ps with the given table; kill and ps
    // (the process is gone after TERM) and docker stop succeed.
    void answer(const QByteArray& listing, const QByteArray& dockerTable = {})
    {
        runner.setResponder([=](const ProcessSpec& plan) {
            if (isLsof(plan))
                return RecordingRunner::exited(0, listing);
            if (isDockerPs(plan))
                return RecordingRunner::exited(0, dockerTable);
            return RecordingRunner::exited(plan.executable == QStringLiteral("/bin/ps") ? 1 : 0);
        });
    }

    // lsof's listing of the given listeners, each a live process of the table (one whose name
    // and details cannot be read, unless the test added it already).
    QByteArray listing(const QList<std::tuple<const char*, int, int>>& listeners)
    {
        for (const auto& [name, pid, port] : listeners) {
            if (!table.status(pid))
                table.add(pid, {});
        }
        return lsofListing(listeners);
    }

    qsizetype runsWhere(bool (*which)(const ProcessSpec&)) const
    {
        const QList<ProcessSpec> runs = runner.runs();
        return std::count_if(runs.begin(), runs.end(), which);
    }

    std::shared_ptr<MemorySettingsStore> store = std::make_shared<MemorySettingsStore>();
    Configuration configuration{store};
    RecordingRunner runner;
    FakeProcessTable table;
    std::shared_ptr<RecordingLogSink> log = std::make_shared<RecordingLogSink>();
    Logger logger{log};
    ProcessMonitor monitor{configuration, runner, table, logger};
    RecordingDelegate delegate{monitor};
};

} // namespace

TEST_F(MonitorTest, RefreshPublishesFilteredEntriesOnTheMainThread)
{
    answer(listing({{"node", 10, 3000},
                    {"launchd", 11, 4000},
                    {"LaunchD", 12, 4001},
                    {"alt", 13, 8080},
                    {"sshd", 14, 22},
                    {"docker-pr", 15, 15432},
                    {"docker-pr", 16, 9000}}),
           fixture("docker-ps-table.txt"));
    configuration.setMonitoredPortRanges({{3000, 9999}, {15000, 15999}});
    monitor.refresh();
    ASSERT_TRUE(waitUntil([&] { return delegate.published.size() == 1; }));

    // Listeners first, then containers; the proxy on 15432 gives way to container db.
    EXPECT_THAT(summaries(monitor.currentProcesses()),
                ElementsAre(testing::StartsWith("node 10 3000"), testing::StartsWith("docker-pr 16 9000"),
                            "docker web 0 3000 TCP | Docker: abc123def456",
                            "docker db 0 15432 TCP | Docker: fff999aaa000"));
    ASSERT_EQ(delegate.published.size(), 1);
    EXPECT_EQ(delegate.published.first().size(), 4);
    EXPECT_FALSE(delegate.offMainThread);
    // One lsof run for both ranges; docker ps beside it.
    EXPECT_THAT(runner.commandLines(),
                testing::UnorderedElementsAre(ElementsAre("/fake/bin/lsof", "-i", ":3000-9999", "-i",
                                                          ":15000-15999", "-P", "-n", "-sTCP:LISTEN"),
                                              ElementsAre("/fake/bin/docker", "ps", "--format", testing::_)));
}

// lsof cuts names to nine characters and escapes spaces; the process's own name is shown
// and the ignore list is matched against it, so an ignored name is never killed by Kill All.
TEST_F(MonitorTest, NamesComeFromTheProcessAndIgnoresMatchThem)
{
    answer(lsofListing(
        {{"code-serv", 31, 3001}, {"my\\x20ser", 32, 3002}, {"node", 33, 3003}, {"gone", 34, 3004}}));
    table.add(31, {501, QStringLiteral("code-server")});
    table.add(32, {502, QStringLiteral("My Server")});
    table.add(33, {503, QStringLiteral("node")});
    configuration.setIgnoredProcesses({QStringLiteral("code-server"), QStringLiteral("my server")});

    monitor.refresh();
    ASSERT_TRUE(waitUntil([&] { return delegate.published.size() == 1; }));
    const QList<ProcessInfo> listed = monitor.currentProcesses();
    // A process that has ended by the time it is read is left out: it listens no more.
    ASSERT_EQ(listed.size(), 1);
    EXPECT_EQ(listed.at(0).name, QStringLiteral("node"));
    EXPECT_EQ(listed.at(0).startTime, 503u);
}

// What each process tells about itself comes with its record; the project is matched
// against the projects configured when the cycle starts.
TEST_F(MonitorTest, DetailsAndProjectsComeWithTheRecords)
{
    answer(lsofListing({{"node", 41, 3001}, {"nginx", 42, 3002}, {"gone", 43, 3003}}));
    FakeProcessTable::Process web(601, QStringLiteral("node"));
    web.commandLine = QStringLiteral("node server.js");
    web.workingFolder = QStringLiteral("/srv/shop/web");
    web.owner = ProcessOwner{QStringLiteral("dev"), true};
    table.add(41, web);
    FakeProcessTable::Process theirs(602, QStringLiteral("nginx"));
    theirs.owner = ProcessOwner{QStringLiteral("www-data"), false};
    table.add(42, theirs);
    ProjectConfig shop;
    shop.name = QStringLiteral("shop");
    shop.path = QStringLiteral("/srv/shop");
    ProjectConfig shopWeb;
    shopWeb.name = QStringLiteral("shop-web");
    shopWeb.path = QStringLiteral("/srv/shop/web/");
    configuration.setProjects({shop, shopWeb});

    monitor.refresh();
    ASSERT_TRUE(waitUntil([&] { return delegate.published.size() == 1; }));
    QList<ProcessInfo> listed = monitor.currentProcesses();
    ASSERT_EQ(listed.size(), 2); // the process that ended since lsof saw it is left out
    EXPECT_EQ(listed[0].commandLine, QStringLiteral("node server.js"));
    EXPECT_EQ(listed[0].workingFolder, QStringLiteral("/srv/shop/web"));
    EXPECT_EQ(listed[0].project, QStringLiteral("shop-web"));
    EXPECT_EQ(listed[1].user, QStringLiteral("www-data"));
    EXPECT_TRUE(listed[1].otherUser);
    EXPECT_EQ(listed[1].project, QString());

    configuration.setProjects({shop});
    monitor.refresh();
    ASSERT_TRUE(waitUntil([&] { return delegate.published.size() == 2; }));
    EXPECT_EQ(monitor.currentProcesses().at(0).project, QStringLiteral("shop"));
}

TEST_F(MonitorTest, FailedScanReportsAndKeepsTheList)
{
    answer(listing({{"node", 10, 3000}}));
    monitor.refresh();
    ASSERT_TRUE(waitUntil([&] { return delegate.published.size() == 1; }));

    const QStringList failures{QStringLiteral("Permission denied: /fake/bin/lsof"),
                               QStringLiteral("lsof did not answer within 20 s")};
    for (const QString& failure : failures) {
        runner.setResponder([failure](const ProcessSpec& plan) {
            if (isLsof(plan))
                return failure.startsWith(u'l') ? RecordingRunner::stopped(failure)
                                                : RecordingRunner::launchFailure(failure);
            return RecordingRunner::exited(0);
        });
        monitor.refresh();
        ASSERT_TRUE(waitUntil([&] { return delegate.errors.contains(failure); }));
    }
    EXPECT_EQ(delegate.errors, failures);
    EXPECT_EQ(delegate.published.size(), 1);
    EXPECT_EQ(monitor.currentProcesses().size(), 1);
    EXPECT_FALSE(delegate.offMainThread);
}

TEST_F(MonitorTest, AHungDockerStillLetsTheListenersShowAndIsLoggedOnce)
{
    const QByteArray node = listing({{"node", 10, 3000}});
    runner.setResponder([node](const ProcessSpec& plan) {
        if (isLsof(plan))
            return RecordingRunner::exited(0, node);
        return RecordingRunner::stopped(QStringLiteral("docker ps did not answer within 10 s"));
    });
    for (int cycle = 1; cycle <= 2; ++cycle) {
        monitor.refresh();
        ASSERT_TRUE(waitUntil([&] { return delegate.published.size() == cycle; }));
        EXPECT_THAT(summaries(monitor.currentProcesses()), ElementsAre(testing::StartsWith("node 10 3000")));
    }
    EXPECT_THAT(delegate.errors, IsEmpty());
    // A lasting failure is logged when it starts, not every cycle.
    EXPECT_THAT(log->recordStrings(LogLevel::warning),
                ElementsAre(testing::HasSubstr("docker ps did not answer within 10 s")));
}

TEST_F(MonitorTest, OneCycleAtATimeAndRequestsMeanwhileBecomeOneMore)
{
    QSemaphore releaseFirst;
    std::atomic<int> lsofRuns = 0;
    const QByteArray first = listing({{"first", 1, 3001}});
    const QByteArray second = listing({{"second", 2, 3002}});
    runner.setResponder([&](const ProcessSpec& plan) {
        if (!isLsof(plan))
            return RecordingRunner::exited(1);
        if (++lsofRuns == 1) {
            // The first cycle stays in its scan until the test lets it go.
            releaseFirst.tryAcquire(1, 30'000);
            return RecordingRunner::exited(0, first);
        }
        return RecordingRunner::exited(0, second);
    });

    monitor.refresh();
    ASSERT_TRUE(waitUntil([&] { return lsofRuns == 1; }));
    EXPECT_TRUE(monitor.cycleRunning());
    // Timer ticks are skipped; any number of requests become exactly one more cycle.
    monitor.refreshIfIdle();
    monitor.refresh();
    monitor.refresh();
    monitor.refreshIfIdle();
    monitor.refresh();
    QCoreApplication::processEvents();
    EXPECT_EQ(lsofRuns, 1);

    releaseFirst.release();
    ASSERT_TRUE(waitUntil([&] { return delegate.published.size() == 2; }));
    EXPECT_THAT(summaries(monitor.currentProcesses()), ElementsAre(testing::StartsWith("second 2 3002")));
    EXPECT_TRUE(dispatch::waitForWorkers(30s));
    QCoreApplication::processEvents();
    EXPECT_EQ(lsofRuns, 2);
    EXPECT_FALSE(monitor.cycleRunning());
    EXPECT_EQ(delegate.published.size(), 2);
}

TEST_F(MonitorTest, DockerEntryIsStoppedThenRefreshed)
{
    answer(lsofListing({}));
    QList<std::pair<bool, QString>> finished;
    delegate.terminationFinished = [&](const ProcessInfo&, bool ok, const QString& error, const QString&) {
        finished.append({ok, error});
    };

    monitor.terminateProcess(monitortest::container(QStringLiteral("web"), 3000, QStringLiteral("abc123")));
    ASSERT_TRUE(waitUntil([&] { return runsWhere(isLsof) == 1; }));

    EXPECT_THAT(runner.commandLines().first(), ElementsAre("/fake/bin/docker", "stop", "web"));
    EXPECT_EQ(finished, (QList<std::pair<bool, QString>>{{true, {}}}));
    EXPECT_THAT(delegate.errors, IsEmpty());
}

TEST_F(MonitorTest, FailuresGoToTheDelegateWithoutRefresh)
{
    runner.setResponder([](const ProcessSpec&) { return RecordingRunner::exited(1); });
    // A process we may not signal: kill fails and it stays.
    table.add(31, {601, QStringLiteral("self"), true, QStringLiteral("Operation not permitted")});
    QStringList finished;
    delegate.terminationFinished = [&](const ProcessInfo&, bool ok, const QString& error, const QString&) {
        finished.append(ok ? "ok" : error);
    };

    ProcessInfo refused = monitortest::listener(QStringLiteral("self"), 31, 3000);
    refused.startTime = 601;
    monitor.terminateProcess(monitortest::container(QStringLiteral("web"), 3000));
    monitor.terminateProcess(monitortest::listener(QStringLiteral("self"), 0, 3000));
    monitor.terminateProcess(refused);
    ASSERT_TRUE(waitUntil([&] { return finished.size() == 3; }));
    // Time for a wrongly scheduled refresh (10 ms after a success) to show itself.
    waitUntil([] { return false; }, 300ms);

    EXPECT_THAT(finished,
                testing::UnorderedElementsAre("Failed to stop Docker container: web",
                                              "Refusing to signal process id 0", "Operation not permitted"));
    EXPECT_THAT(delegate.errors,
                testing::UnorderedElementsAre(
                    "Failed to stop Docker container: web", "Refusing to signal process id 0",
                    "Could not end self (PID: 31, Port: 3000): Operation not permitted"));
    EXPECT_EQ(runsWhere(isLsof), 0);
}

TEST_F(MonitorTest, TerminateAllRunsOneSequencePerEntrySideBySide)
{
    // Two entries share a pid (one server over IPv4 and IPv6): each gets its own sequence.
    const QByteArray listing = lsofListing({{"node", 21, 3000}, {"node", 21, 3000}, {"vite", 22, 5173}});
    table.add(21, {701, QStringLiteral("node")});
    table.add(22, {702, QStringLiteral("vite")});
    std::atomic<int> terms = 0;
    std::atomic<bool> barrierTimedOut = false;
    runner.setResponder([&](const ProcessSpec& plan) {
        if (isLsof(plan))
            return RecordingRunner::exited(0, listing);
        if (plan.arguments.value(0) == QStringLiteral("-TERM")) {
            // Every TERM waits for the other two: sequences run one after another would stall here.
            ++terms;
            const auto deadline = std::chrono::steady_clock::now() + 30s;
            while (terms < 3 && std::chrono::steady_clock::now() < deadline)
                QThread::msleep(1);
            if (terms < 3)
                barrierTimedOut = true;
            table.end(plan.arguments.value(1).toLongLong());
        }
        return RecordingRunner::exited(plan.executable == QStringLiteral("/bin/ps") ? 1 : 0);
    });
    monitor.terminateAllProcesses(); // nothing listed yet: nothing happens
    EXPECT_THAT(runner.runs(), IsEmpty());

    monitor.refresh();
    ASSERT_TRUE(waitUntil([&] { return delegate.published.size() == 1; }));
    int finished = 0;
    delegate.terminationFinished = [&](const ProcessInfo&, bool, const QString&, const QString&) {
        ++finished;
    };
    monitor.terminateAllProcesses();
    // The refreshes the successes ask for become at most two more cycles.
    ASSERT_TRUE(waitUntil(
        [&] { return finished == 3 && delegate.published.size() >= 2 && !monitor.cycleRunning(); }));

    EXPECT_FALSE(barrierTimedOut);
    QList<QStringList> sequences;
    for (const QStringList& line : runner.commandLines()) {
        if (line.first().startsWith(QStringLiteral("/bin/")))
            sequences.append(line);
    }
    // Each ended on TERM, so neither ps nor KILL was needed.
    EXPECT_THAT(sequences, testing::UnorderedElementsAre(QStringList{"/bin/kill", "-TERM", "21"},
                                                         QStringList{"/bin/kill", "-TERM", "21"},
                                                         QStringList{"/bin/kill", "-TERM", "22"}));
    EXPECT_THAT(delegate.errors, IsEmpty());
}

// A listing with nothing in it while the kernel shows listeners on watched ports is lsof
// failing, not an empty machine: the cycle reports it, as any failed scan.
TEST_F(MonitorTest, AnEmptyListingWhileSocketsListenIsAFailedScan)
{
    table.setListeningSockets(QList<ListeningSocket>{{71, 3000, ::geteuid()}, {72, 22, ::geteuid()}});
    answer("garbage where the listing should be\n");
    monitor.refresh();
    ASSERT_TRUE(waitUntil([&] { return !delegate.errors.isEmpty(); }));
    EXPECT_EQ(delegate.errors, QStringList{QStringLiteral(
                                   "lsof listed no listener, but 1 listening socket is on watched ports")});
    EXPECT_THAT(delegate.published, IsEmpty());
}

// A listener that ends while lsof reads the machine, its pid taken by another process at once:
// the listing leaves it out rather than name the newcomer.
TEST_F(MonitorTest, APidReusedWhileLsofRanIsNotListed)
{
    table.add(10, {100, QStringLiteral("node")});
    table.add(11, {110, QStringLiteral("vite")});
    table.setStartTimeNow(150); // lsof starts
    FakeProcessTable::Process newcomer(200, QStringLiteral("sleep"));
    newcomer.listening = QList<qint64>{}; // it listens nowhere
    runner.setResponder([&](const ProcessSpec& plan) {
        if (isLsof(plan)) {
            table.add(10, newcomer);
            return RecordingRunner::exited(0, lsofListing({{"node", 10, 3000}, {"vite", 11, 3001}}));
        }
        return RecordingRunner::exited(0);
    });
    monitor.refresh();
    ASSERT_TRUE(waitUntil([&] { return delegate.published.size() == 1; }));
    EXPECT_THAT(summaries(monitor.currentProcesses()), ElementsAre(testing::StartsWith("vite 11 3001")));
}

// The list is refreshed as soon as the process has ended, while its port is still watched; a
// socket that appears on the port meanwhile is the note of the kill, and logged.
TEST_F(MonitorTest, TheRefreshAfterAKillComesBeforeTheWatchOverThePortEnds)
{
    ProcessMonitor::Timing timing = monitor.timing();
    timing.kill.grace = 60s; // the longest the port is watched after the TERM
    monitor.setTiming(timing);
    table.setPinning(true);
    table.add(21, {701, QStringLiteral("node")});
    table.setListeningSockets(QList<ListeningSocket>{{81, 3000, ::geteuid()}});
    answer(lsofListing({}));
    QStringList notes;
    delegate.terminationFinished = [&](const ProcessInfo&, bool, const QString&, const QString& note) {
        notes.append(note);
    };

    ProcessInfo entry = monitortest::listener(QStringLiteral("node"), 21, 3000);
    entry.startTime = 701;
    monitor.terminateProcess(entry);
    ASSERT_TRUE(waitUntil([&] { return runsWhere(isLsof) == 1; }));
    EXPECT_THAT(notes, IsEmpty());

    table.setListeningSockets(QList<ListeningSocket>{{82, 3000, ::geteuid()}}); // a new listener
    ASSERT_TRUE(waitUntil([&] { return !notes.isEmpty(); }));
    EXPECT_EQ(notes, QStringList{QStringLiteral("port 3000 is listening again")});
    EXPECT_EQ(table.sentSignals(), (QList<FakeProcessTable::Signal>{{21, SIGTERM}}));
    EXPECT_THAT(
        log->recordStrings(LogLevel::warning),
        ElementsAre(testing::HasSubstr("Ended node (PID: 21, Port: 3000): port 3000 is listening again")));
}

// A listener whose process started after lsof did may have got the pid of one that ended while
// lsof ran: it is believed only while it listens on the port itself, and a listing that left it
// out is read afresh next cycle rather than reused.
TEST_F(MonitorTest, AListenerThatStartedAfterLsofIsBelievedOnlyOnItsOwnPort)
{
    ProcessMonitor::Timing timing;
    timing.lsofReuseLimit = 1h; // the sockets do not change: a kept listing would be reused
    monitor.setTiming(timing);
    table.setListeningSockets(QList<ListeningSocket>{{71, 3001, ::geteuid()}});
    table.setStartTimeNow(100);
    FakeProcessTable::Process late(150, QStringLiteral("node"));
    late.listening = QList<qint64>{4000};
    table.add(7, late);
    answer(lsofListing({{"node", 7, 3001}}));

    monitor.refresh();
    ASSERT_TRUE(waitUntil([&] { return delegate.published.size() == 1; }));
    EXPECT_THAT(delegate.published.last(), testing::IsEmpty());

    late.listening = QList<qint64>{3001};
    table.add(7, late);
    monitor.refresh();
    ASSERT_TRUE(waitUntil([&] { return delegate.published.size() == 2; }));
    EXPECT_THAT(summaries(delegate.published.last()), ElementsAre(testing::StartsWith("node 7 3001")));
    EXPECT_EQ(runsWhere(isLsof), 2);
}
