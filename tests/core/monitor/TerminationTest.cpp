// SPDX-License-Identifier: MIT
// The kill sequence against made-up processes: a recording runner plays kill and ps, and a
// process table of our own says whether the process is still there.
#include "support/FakeProcessTable.h"
#include "support/RecordingRunner.h"

#include "monitor/Termination.h"

#include <gmock/gmock.h>

#include <csignal>

using namespace std::chrono_literals;
using testing::IsEmpty;

namespace {

// The exact command lines the sequence may run against pid 4242. Each case compares them whole, in
// order, with what the recording runner saw: TERM first, then a ps check, then KILL.
const QStringList term{"/bin/kill", "-TERM", "4242"};
const QStringList check{"/bin/ps", "-p", "4242"};
const QStringList forceKill{"/bin/kill", "-KILL", "4242"};

// Passed to killPid as the listed start time. A table entry at 4242 with any other start time
// counts as another process that has reused the pid.
constexpr quint64 listedStart = 77; // the start time the scan recorded
// The port the entry was listed on. The pinned cases compare it with the ports the process holds
// sockets on.
constexpr qint64 listedPort = 3000;

// How the made-up process 4242 behaves, and how the tools answer.
struct Behaviour
{
    // The default Behaviour is a process that ignores TERM and ends on KILL, so each case sets
    // only what differs from it.
    bool endsOnTerm = false;
    bool endsOnKill = true;
    // When set, every kill call answers status 1 without ending the process. The same text also
    // goes into the table entry, so the pinned path sees the refusal too.
    std::optional<QString> refusal; // signals refused: kill fails with status 1
    QString failingTool;            // this tool cannot start
    QString hangingTool;            // this tool does not answer in time
    // Every ps call first replaces entry 4242 with one whose start time is listedStart + 1. The
    // check still finds a live pid, but it no longer matches the listed process.
    bool reusedBeforeKill = false;  // the pid belongs to another process by the time of ps
};

// One change from the plain process that ignores TERM and ends on KILL.
Behaviour with(void (*change)(Behaviour&))
{
    Behaviour behaviour;
    // A null change gives the plain default process, which is how the "ignores TERM" case asks for
    // it.
    if (change)
        change(behaviour);
    return behaviour;
}

// The table is captured by reference, so a KILL that ends 4242 is seen by any later ps. The
// behaviour is captured by value.
RecordingRunner::Responder tools(FakeProcessTable& table, const Behaviour& b)
{
    return [&table, b](const ProcessSpec& plan) {
        // A failing or hanging tool is answered before anything else, so that tool never touches
        // the table.
        if (plan.executable == b.failingTool)
            return RecordingRunner::launchFailure(QStringLiteral("Permission denied: ") + plan.executable);
        if (plan.executable == b.hangingTool)
            return RecordingRunner::stopped(plan.executable + QStringLiteral(" did not answer within 5 s"));
        // For kill the first argument is the signal option, such as "-TERM". value(0) gives an
        // empty string when there are no arguments.
        const QString option = plan.arguments.value(0);
        if (plan.executable == QStringLiteral("/bin/ps")) {
            if (b.reusedBeforeKill)
                table.add(4242, {listedStart + 1, QStringLiteral("other")});
            // ps answers 0 while the table holds pid 4242 and 1 otherwise. That status is what
            // decides whether KILL follows.
            return RecordingRunner::exited(table.status(4242) ? 0 : 1);
        }
        // A refusal fails every kill call before its signal can take effect.
        if (b.refusal)
            return RecordingRunner::exited(1);
        // Only the matching signal ends the process. With the defaults, "-TERM" leaves 4242 in the
        // table and "-KILL" removes it.
        if ((option == QStringLiteral("-TERM") && b.endsOnTerm) ||
            (option == QStringLiteral("-KILL") && b.endsOnKill))
            table.end(4242);
        return RecordingRunner::exited(0);
    };
}

} // namespace

// An empty expected error stands for success, so result.ok is checked as error.isEmpty().
TEST(KillPid, Sequences)
{
    const struct
    {
        const char* what;
        Behaviour behaviour;
        QList<QStringList> runs;
        QString error; // empty: success
        // True where the process is still there at the end: after a KILL it outlived, or after
        // refused signals.
        bool survived = false;
    } cases[] = {
        {"ends on TERM: nothing more", with([](Behaviour& b) { b.endsOnTerm = true; }), {term}, {}},
        {"ignores TERM: ps, then KILL", with(nullptr), {term, check, forceKill}, {}},
        {"outlives KILL",
         with([](Behaviour& b) { b.endsOnKill = false; }),
         {term, check, forceKill},
         "still running after SIGKILL",
         true},
        {"signals refused: said at once",
         with([](Behaviour& b) { b.refusal = QStringLiteral("Operation not permitted"); }),
         {term},
         "Operation not permitted",
         true},
        {"pid reused before the KILL: not signalled",
         with([](Behaviour& b) { b.reusedBeforeKill = true; }),
         {term, check},
         {}},
        {"kill cannot start",
         with([](Behaviour& b) { b.failingTool = QStringLiteral("/bin/kill"); }),
         {term},
         "Permission denied: /bin/kill"},
        {"ps cannot start: no KILL",
         with([](Behaviour& b) { b.failingTool = QStringLiteral("/bin/ps"); }),
         {term, check},
         "Permission denied: /bin/ps"},
        {"ps hangs: no KILL",
         with([](Behaviour& b) { b.hangingTool = QStringLiteral("/bin/ps"); }),
         {term, check},
         "/bin/ps did not answer within 5 s"},
    };
    // Each case gets a fresh table and runner, so no process state or recorded command carries
    // over between cases.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FakeProcessTable table;
        // The entry carries the same start time killPid is given, so the identity check passes and
        // the signals are reached.
        table.add(4242, {listedStart, QStringLiteral("node"), true, c.behaviour.refusal});
        RecordingRunner runner;
        runner.setResponder(tools(table, c.behaviour));
        const StepResult result =
            killPid(runner, table, 4242, listedStart, listedPort, KillTiming{0ms, 0ms, 5s});
        EXPECT_EQ(runner.commandLines(), c.runs);
        EXPECT_EQ(result.ok, c.error.isEmpty());
        EXPECT_EQ(result.error, c.error);
        EXPECT_EQ(result.survived, c.survived);
        for (const ProcessSpec& plan : runner.runs()) {
            // No run gets a PATH prefix, since every tool is named by its absolute path.
            EXPECT_FALSE(plan.pathPrefix);
            EXPECT_EQ(plan.deadline, 5s);
            // The tools' own lines never reach the terminal: the result says what happened.
            EXPECT_TRUE(plan.captureOutput);
            EXPECT_TRUE(plan.captureError);
        }
    }
}

// Each case fails the identity check in one way: a missing pid, a different start time, a zombie,
// or a process no longer on the port. Each must still end in success with no tool run at all.
TEST(KillPid, AnEntryWhoseProcessIsGoneOrReplacedIsNeverSignalled)
{
    const struct
    {
        const char* what;
        std::optional<FakeProcessTable::Process> now; // what pid 4242 is now
    } cases[] = {
        {"no such process", std::nullopt},
        {"another process with the same pid",
         FakeProcessTable::Process{listedStart + 5, QStringLiteral("bash")}},
        {"a zombie", FakeProcessTable::Process{listedStart, QStringLiteral("node"), false}},
        {"the listed process, no longer listening on the port",
         [] {
             FakeProcessTable::Process moved{listedStart, QStringLiteral("node")};
             // Same pid and start time as listed, but listening one port above listedPort, so only
             // the port check can tell it apart.
             moved.listening = QList<qint64>{listedPort + 1};
             return moved;
         }()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FakeProcessTable table;
        // The "no such process" case leaves the table empty.
        if (c.now)
            table.add(4242, *c.now);
        RecordingRunner runner;
        const StepResult result =
            killPid(runner, table, 4242, listedStart, listedPort, KillTiming{0ms, 0ms, 5s});
        // A process that is already gone or has been replaced counts as success, not as an error.
        EXPECT_TRUE(result.ok);
        EXPECT_THAT(runner.runs(), IsEmpty());
    }
}

// Where pidfds pin the process, the signals go to it directly, no kill child runs, and a
// process that does not hold a socket on the port is left alone.
TEST(KillPid, APinnedProcessIsSignalledOnlyWhileItListensOnThePort)
{
    const struct
    {
        const char* what;
        QList<qint64> listening; // the ports the process holds sockets on
        std::optional<QString> refusal;
        QList<FakeProcessTable::Signal> sent;
        QString error;
        QString note;
    } cases[] = {
        {"listens there: TERM", {listedPort}, std::nullopt, {{4242, SIGTERM}}, {}, {}},
        {"listens elsewhere: left alone", {listedPort + 1}, std::nullopt, {}, {}, "no longer listening"},
        {"listens nowhere: left alone", {}, std::nullopt, {}, {}, "no longer listening"},
        {"refused",
         {listedPort},
         QStringLiteral("Operation not permitted"),
         {},
         "Operation not permitted",
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FakeProcessTable table;
        // With pinning on, killPid signals through the table rather than a kill child. That is why
        // runner.runs() must stay empty and the signals are read from the table.
        table.setPinning(true);
        FakeProcessTable::Process process{listedStart, QStringLiteral("node"), true, c.refusal};
        process.listening = c.listening;
        table.add(4242, process);
        RecordingRunner runner;
        const StepResult result =
            killPid(runner, table, 4242, listedStart, listedPort, KillTiming{0ms, 0ms, 5s});
        EXPECT_THAT(runner.runs(), IsEmpty());
        EXPECT_EQ(table.sentSignals(), c.sent);
        EXPECT_EQ(result.ok, c.error.isEmpty());
        EXPECT_EQ(result.error, c.error);
        // survived follows the refusal alone. A process left alone for not listening is not
        // reported as surviving.
        EXPECT_EQ(result.survived, c.refusal.has_value());
        // The note explains a skipped process. It stays empty when a signal was sent or refused.
        EXPECT_EQ(result.note, c.note);
    }
}

// Zero, -1 and every negative id name groups rather than one process. Each must be rejected with
// the id in the message, before any tool runs.
TEST(KillPid, RefusesIdsThatNameGroups)
{
    // kill -TERM 0 would signal our own process group, and -1 every process we may signal.
    for (const qint64 pid : {qint64(0), qint64(-1), qint64(-4242)}) {
        RecordingRunner runner;
        FakeProcessTable table;
        // An empty table would otherwise count as a process that is already gone and give success.
        // The id check must therefore come before any lookup.
        const StepResult result = killPid(runner, table, pid, 0, listedPort, KillTiming{0ms, 0ms, 5s});
        EXPECT_FALSE(result.ok);
        EXPECT_EQ(result.error, QStringLiteral("Refusing to signal process id ") + QString::number(pid));
        EXPECT_THAT(runner.runs(), IsEmpty());
    }
}

TEST(KillPid, AMissingToolIsNamedWithItsPackage)
{
    FakeProcessTable table;
    table.add(4242, {listedStart, QStringLiteral("node")});
    RecordingRunner runner;
    // The responder still gives the raw launch failure. The expected error shows that killPid
    // replaces it with the tool's name and package when the runner reports the tool missing.
    runner.setMissingTools({QStringLiteral("/bin/kill")});
    runner.setResponder([](const ProcessSpec& plan) {
        return RecordingRunner::launchFailure(QStringLiteral("No such file or directory: ") +
                                              plan.executable);
    });
    const StepResult result = killPid(runner, table, 4242, listedStart, listedPort, KillTiming{0ms, 0ms, 5s});
    EXPECT_EQ(result.error, QStringLiteral("kill is not installed (Debian package: procps)"));
}

// The sequence both the kill path and Stop Server run, against scripted steps: what each step
// answers decides how far it goes, and each wait gets its own part of the timing.
namespace {

// One scripted run of endGracefully: what TERM answers, whether the wait sees the process end, and
// what KILL answers. It also holds the expected Ending and the steps in the order they are taken.
struct EndingCase
{
    const char* what;
    SignalStep onTerm;
    bool endsInGrace;
    SignalStep onKill;
    Ending expected;
    QStringList steps;
};

} // namespace

TEST(EndGracefully, TermThenGraceThenKill)
{
    // With 2000 ms of grace and 1000 ms after KILL, the recorded waits show which share each wait
    // gets. For example, "KILL after the grace period" records "wait 2000" and then "wait 1000". A
    // stop answer ends the sequence at once. notSent after TERM still waits, but notSent after
    // KILL skips the last wait.
    const EndingCase cases[] = {
        {"TERM has the answer", SignalStep::stop, true, SignalStep::sent, Ending::stopped, {"TERM"}},
        {"ends within the grace period",
         SignalStep::sent,
         true,
         SignalStep::sent,
         Ending::endedAfterTerm,
         {"TERM", "wait 2000"}},
        {"TERM not needed still waits",
         SignalStep::notSent,
         true,
         SignalStep::sent,
         Ending::endedAfterTerm,
         {"TERM", "wait 2000"}},
        {"KILL after the grace period",
         SignalStep::sent,
         false,
         SignalStep::sent,
         Ending::killed,
         {"TERM", "wait 2000", "KILL", "wait 1000"}},
        {"KILL not needed is not waited for",
         SignalStep::sent,
         false,
         SignalStep::notSent,
         Ending::notKilled,
         {"TERM", "wait 2000", "KILL"}},
        {"KILL has the answer",
         SignalStep::sent,
         false,
         SignalStep::stop,
         Ending::stopped,
         {"TERM", "wait 2000", "KILL"}},
    };
    for (const EndingCase& c : cases) {
        QStringList steps;
        // Stands in for sending a signal: it records the signal's name and returns the case's
        // scripted answer for it.
        const auto signal = [&](int number) {
            steps.append(number == SIGKILL ? QStringLiteral("KILL") : QStringLiteral("TERM"));
            return number == SIGKILL ? c.onKill : c.onTerm;
        };
        // Records each wait with its limit in milliseconds. It gives the same endsInGrace answer
        // for the wait after KILL as for the grace wait.
        const auto waitUntilEnded = [&](std::chrono::milliseconds limit) {
            steps.append(QStringLiteral("wait %1").arg(limit.count()));
            return c.endsInGrace;
        };
        EXPECT_EQ(endGracefully(signal, waitUntilEnded, KillTiming{2000ms, 1000ms, 5s}), c.expected)
            << c.what;
        EXPECT_EQ(steps, c.steps) << c.what;
    }
}
