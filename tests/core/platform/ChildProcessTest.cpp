// SPDX-License-Identifier: MIT
// The child-process facility against real programs.
#include "platform/ChildProcess.h"
#include "platform/Dispatch.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMap>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <future>
#include <thread>

#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

using testsupport::ScopedEnvironmentVariable;
using testsupport::waitUntil;

namespace {

// Runs a program to its end through the shared system runner, with both streams captured and the
// other plan fields left at their defaults.
ProcessResult runCaptured(const QString& program, const QStringList& arguments,
                          std::optional<QString> pathPrefix = std::nullopt)
{
    ProcessSpec plan;
    plan.executable = program;
    plan.arguments = arguments;
    plan.pathPrefix = std::move(pathPrefix);
    plan.captureOutput = true;
    plan.captureError = true;
    return systemRunner().run(plan);
}

ProcessResult runShell(const QString& script)
{
    // The whole script is one argument after -c, so the shell, not the runner, parses it.
    return runCaptured(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), script});
}

// Splits the output of env into "NAME=value" lines, cutting each at its first '='. A value may
// therefore hold '=' itself, as one of the extras does with "x=y".
QMap<QString, QString> environmentOf(const ProcessResult& result)
{
    QMap<QString, QString> environment;
    for (const QString& line : QString::fromUtf8(result.output).split(u'\n', Qt::SkipEmptyParts)) {
        const qsizetype equals = line.indexOf(u'=');
        environment.insert(line.left(equals), line.mid(equals + 1));
    }
    return environment;
}

// The fields read from /proc/<pid>/stat: the state letter, the parent pid and the process group.
struct ProcStat
{
    qint64 pid = 0;
    char state = 0;
    qint64 parent = 0;
    qint64 group = 0;
};

// Takes a snapshot of every process from /proc. Non-numeric names and processes that vanish before
// their stat file is opened are skipped.
QList<ProcStat> allProcesses()
{
    QList<ProcStat> processes;
    const QStringList names = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& name : names) {
        bool numeric = false;
        const qint64 pid = name.toLongLong(&numeric);
        if (!numeric)
            continue;
        QFile file(QStringLiteral("/proc/%1/stat").arg(name));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QByteArray line = file.readAll();
        // The command name in parentheses may contain spaces or ')'. Parsing therefore starts two
        // bytes past the last ')', skipping it and the space after it; the next three fields are
        // state, parent and group.
        const QList<QByteArray> rest = line.mid(line.lastIndexOf(')') + 2).split(' ');
        if (rest.size() < 3)
            continue;
        processes.append({pid, rest[0].at(0), rest[1].toLongLong(), rest[2].toLongLong()});
    }
    return processes;
}

// Zombies whose parent is this test process, that is, children that ended and were never reaped.
// Several tests expect this list to be empty after their runs.
QList<qint64> ourZombieChildren()
{
    QList<qint64> zombies;
    for (const ProcStat& process : allProcesses()) {
        if (process.parent == ::getpid() && process.state == 'Z')
            zombies.append(process.pid);
    }
    return zombies;
}

// Counts a group's members that are not zombies, so an ended but unreaped member does not count as
// alive.
int liveMembersOfGroup(qint64 group)
{
    int members = 0;
    for (const ProcStat& process : allProcesses()) {
        if (process.group == group && process.state != 'Z')
            ++members;
    }
    return members;
}

// Starts sh -c in a new process group without waiting for it. The RunningChild tests count group
// members by the child's pid, relying on the group id being that pid.
std::shared_ptr<RunningChild> startGroup(const QString& script)
{
    ProcessSpec plan;
    plan.executable = QStringLiteral("/bin/sh");
    plan.arguments = {QStringLiteral("-c"), script};
    plan.newProcessGroup = true;
    QString error;
    auto child = systemRunner().start(plan, &error);
    EXPECT_TRUE(child) << qPrintable(error);
    return child;
}

TEST(ChildProcess, ArgumentsReachTheChildVerbatim)
{
    // Each word must reach printf as one argv entry, with no shell in between. Quotes, $HOME, *,
    // the empty string, a backslash, shell operators and non-ASCII UTF-8 must all come back
    // unchanged.
    const QStringList words = {QStringLiteral("two words"),
                               QStringLiteral("say \"hi\""),
                               QStringLiteral("'single'"),
                               QStringLiteral("$HOME"),
                               QStringLiteral("*"),
                               QString(),
                               QStringLiteral("back\\slash"),
                               QStringLiteral("a;b|c&d > e"),
                               QString::fromUtf8("\xc3\xbcnic\xc3\xb6"
                                                 "de")};
    // printf reuses its format for each argument, so n words give n lines, matching words joined
    // by newlines plus a final one.
    const ProcessResult result = runCaptured(QStringLiteral("/usr/bin/printf"), QStringList{"%s\n"} + words);
    ASSERT_TRUE(result.launched) << qPrintable(result.error);
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_EQ(QString::fromUtf8(result.output), words.join(u'\n') + u'\n');
}

TEST(ChildProcess, TheChildsEnvironmentIsOursWithThePrefixAndTheExtras)
{
    struct Case
    {
        const char* what;
        std::optional<QByteArray> ourPath; // none: we have no PATH
        std::optional<QString> prefix;
        QStringList extras;
        QMap<QString, QString> seen; // what the child sees, beside what we have ourselves
    };
    // The prefix ends in ':', so our PATH can be appended directly. For example, "/opt/x:" plus
    // "/usr/bin:/bin" gives "/opt/x:/usr/bin:/bin".
    const QString prefix = QStringLiteral("/usr/local/bin:/opt/homebrew/bin:");
    // One extra replaces a variable we set ourselves, and the other adds a new variable whose
    // value holds '='.
    const QStringList extras = {QStringLiteral("TARNWICK_GIVEN=theirs"), QStringLiteral("TARNWICK_NEW=x=y")};
    const Case cases[] = {
        {"the prefix goes before our PATH",
         "/usr/bin:/bin",
         prefix,
         {},
         {{"PATH", prefix + "/usr/bin:/bin"}}},
        {"PATH is the prefix alone when we have none", std::nullopt, prefix, {}, {{"PATH", prefix}}},
        {"without a prefix PATH is ours", "/usr/bin:/bin", std::nullopt, {}, {{"PATH", "/usr/bin:/bin"}}},
        {"extra entries replace ours of the same name",
         "/usr/bin:/bin",
         std::nullopt,
         extras,
         {{"PATH", "/usr/bin:/bin"}, {"TARNWICK_GIVEN", "theirs"}, {"TARNWICK_NEW", "x=y"}}},
        {"extra entries beside a prefix",
         "/usr/bin:/bin",
         QStringLiteral("/opt/x:"),
         extras,
         {{"PATH", "/opt/x:/usr/bin:/bin"}, {"TARNWICK_GIVEN", "theirs"}, {"TARNWICK_NEW", "x=y"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each scoped variable restores our own environment when the case ends.
        ScopedEnvironmentVariable path("PATH", c.ourPath);
        ScopedEnvironmentVariable marker("TARNWICK_MARKER", QByteArray("one two $three"));
        ScopedEnvironmentVariable given("TARNWICK_GIVEN", QByteArray("ours"));
        // Both variables are set in our own environment and must reach the child. insert then lets
        // a case's expected entries, such as a replaced GIVEN, override these.
        QMap<QString, QString> expected = {{"TARNWICK_MARKER", "one two $three"}, {"TARNWICK_GIVEN", "ours"}};
        expected.insert(c.seen);

        ProcessSpec plan;
        plan.executable = QStringLiteral("/usr/bin/env");
        plan.pathPrefix = c.prefix;
        plan.extraEnvironment = c.extras;
        plan.captureOutput = true;
        const ProcessResult result = systemRunner().run(plan);
        ASSERT_TRUE(result.launched) << qPrintable(result.error);
        const QMap<QString, QString> seen = environmentOf(result);
        const QStringList lines = QString::fromUtf8(result.output).split(u'\n');
        for (auto it = expected.cbegin(); it != expected.cend(); ++it) {
            EXPECT_EQ(seen.value(it.key()), it.value()) << qPrintable(it.key());
            // Replaced, not given twice.
            EXPECT_EQ(lines.filter(QRegularExpression(u'^' + it.key() + u'=')).size(), 1)
                << qPrintable(it.key());
        }
        if (c.prefix) {
            // environmentWithPathPrefix must build the same PATH the child saw, as a "PATH=..."
            // entry.
            EXPECT_TRUE(environmentWithPathPrefix(*c.prefix).contains("PATH=" + expected.value("PATH")));
        }

        // Read afresh on every run.
        ::setenv("TARNWICK_MARKER", "changed", 1);
        EXPECT_EQ(environmentOf(systemRunner().run(plan)).value("TARNWICK_MARKER"), "changed");
    }
}

// Each bad plan must fail through both run and start with the system error text and the path at
// fault. No child may be left unreaped.
TEST(ChildProcess, LaunchFailuresNameTheCulpritAndLeaveNoChild)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString plainFile = dir.filePath("plain");
    QFile file(plainFile);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // A file with a shebang but no execute permission. It serves both as a working directory that
    // is not a directory and as a program that cannot be executed.
    file.write("#!/bin/sh\n");
    file.close();

    struct Case
    {
        QString executable;
        QString workingDirectory;
        QString expected;
    };
    const Case cases[] = {
        {"/no/such/program", {}, "No such file or directory: /no/such/program"},
        {"/usr/bin/true", "/no/such/dir", "No such file or directory: /no/such/dir"},
        {"/usr/bin/true", plainFile, "Not a directory: " + plainFile},
        {plainFile, {}, "Permission denied: " + plainFile},
        {{}, {}, "No program to run"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(qPrintable(c.expected));
        ProcessSpec plan;
        plan.executable = c.executable;
        plan.workingDirectory = c.workingDirectory;
        plan.captureOutput = true;
        const ProcessResult result = systemRunner().run(plan);
        EXPECT_FALSE(result.launched);
        EXPECT_EQ(result.error, c.expected);

        // start only takes plans without captured output, so capture is switched off to reach the
        // same launch failure.
        plan.captureOutput = false;
        QString error;
        EXPECT_EQ(systemRunner().start(plan, &error), nullptr);
        EXPECT_EQ(error, c.expected);
    }
    EXPECT_EQ(ourZombieChildren(), QList<qint64>());
}

TEST(ChildProcess, RunsInTheGivenWorkingDirectory)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ProcessSpec plan;
    plan.executable = QStringLiteral("/bin/pwd");
    plan.workingDirectory = dir.path();
    plan.captureOutput = true;
    const ProcessResult result = systemRunner().run(plan);
    ASSERT_TRUE(result.launched) << qPrintable(result.error);
    // Compared after resolving symbolic links, so a temporary folder reached through a link still
    // matches.
    EXPECT_EQ(QString::fromUtf8(result.output).trimmed(), QDir(dir.path()).canonicalPath());
}

TEST(ChildProcess, ChattyChildOnBothStreamsFinishes)
{
    // Standard error fills first: a reader that drained standard output to its end before
    // looking at standard error would wait forever.
    const ProcessResult result =
        runShell("/usr/bin/head -c 10000000 /dev/zero >&2; /usr/bin/head -c 10000000 /dev/zero; exit 3");
    ASSERT_TRUE(result.launched) << qPrintable(result.error);
    EXPECT_EQ(result.exitStatus, 3);
    // Both streams must arrive whole. 10,000,000 bytes each is far more than a pipe holds, so both
    // have to be drained as they fill.
    EXPECT_EQ(result.output.size(), 10'000'000);
    EXPECT_EQ(result.errorOutput.size(), 10'000'000);
}

TEST(ChildProcess, CapturedStreamsStaySeparate)
{
    const ProcessResult result = runShell("echo out; echo err >&2");
    EXPECT_EQ(result.output, "out\n");
    EXPECT_EQ(result.errorOutput, "err\n");
}

TEST(ChildProcess, ExitStatusIsTheCodeOr128PlusTheSignal)
{
    // A child ended by a signal reports 128 plus the signal number, as shells do. For example,
    // TERM (15) gives 143.
    const std::pair<const char*, int> cases[] = {
        {"exit 0", 0},
        {"exit 7", 7},
        {"kill -TERM $$", 128 + SIGTERM},
        {"kill -KILL $$", 128 + SIGKILL},
    };
    for (const auto& [script, status] : cases) {
        SCOPED_TRACE(script);
        const ProcessResult result = runShell(script);
        ASSERT_TRUE(result.launched);
        EXPECT_EQ(result.exitStatus, status);
    }
}

TEST(ChildProcess, ChildNeverInheritsAnIgnoredOrBlockedTerm)
{
    struct sigaction ignore = {};
    ignore.sa_handler = SIG_IGN;
    struct sigaction previous = {};
    ASSERT_EQ(::sigaction(SIGTERM, &ignore, &previous), 0);
    sigset_t term;
    sigemptyset(&term);
    sigaddset(&term, SIGTERM);
    sigset_t previousMask;
    ASSERT_EQ(::pthread_sigmask(SIG_BLOCK, &term, &previousMask), 0);

    // The disposition and mask are restored right after the run and before any expectation, so
    // later tests see TERM as before. The child still dies of TERM, so ignoring and blocking must
    // not pass on to it.
    const ProcessResult result = runShell("kill -TERM $$; exit 5");

    ::pthread_sigmask(SIG_SETMASK, &previousMask, nullptr);
    ::sigaction(SIGTERM, &previous, nullptr);
    EXPECT_EQ(result.exitStatus, 128 + SIGTERM);
}

TEST(ChildProcess, ChildHoldsOnlyItsStandardStreams)
{
    // A descriptor we opened without close-on-exec must not leak into children either.
    const int leaky = ::open("/dev/null", O_RDONLY);
    ASSERT_GE(leaky, 0);
    // The listing shows the shell's own descriptors. Only 0, 1 and 2 may be there, so the capture
    // pipes and the descriptor opened above must all be closed in the child.
    const ProcessResult result = runShell("ls /proc/$$/fd");
    ::close(leaky);
    EXPECT_EQ(QString::fromUtf8(result.output).split(u'\n', Qt::SkipEmptyParts),
              QStringList({"0", "1", "2"}));
}

TEST(ChildProcess, StartedChildCannotCaptureOutput)
{
    ProcessSpec plan;
    plan.executable = QStringLiteral("/usr/bin/true");
    plan.captureOutput = true;
    QString error;
    // start refuses a plan that captures output: it returns null and gives a non-empty error.
    EXPECT_EQ(systemRunner().start(plan, &error), nullptr);
    EXPECT_FALSE(error.isEmpty());
}

TEST(ChildProcess, ADeadlineKillsAHungChildReapsItAndSaysSo)
{
    // Each script hangs in another way; none may hold the run past its deadline. The
    // grandchild's pid is printed first so that the test can clean up what it started.
    struct Case
    {
        const char* script;
        bool newProcessGroup;
    };
    const Case cases[] = {
        {"echo $$; exec /bin/sleep 1000", false},                // the child itself hangs
        {"echo $$; exec >&- 2>&-; exec /bin/sleep 1000", false}, // closes its pipes, never exits
        {"/bin/sleep 1000 & echo $!; wait", false},              // a grandchild holds the pipes
        {"/bin/sleep 1000 & echo $!; trap '' TERM; wait", true}, // a whole group
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        ProcessSpec plan;
        plan.executable = QStringLiteral("/bin/sh");
        plan.arguments = {QStringLiteral("-c"), QString::fromUtf8(c.script)};
        plan.captureOutput = true;
        plan.captureError = true;
        plan.newProcessGroup = c.newProcessGroup;
        // A 300 ms deadline appears in the message as "0.3 s". The message uses plan.name rather
        // than the executable's name.
        plan.deadline = std::chrono::milliseconds(300);
        plan.name = QStringLiteral("fake tool");
        const ProcessResult result = systemRunner().run(plan);
        EXPECT_TRUE(result.launched);
        EXPECT_FALSE(result.completed());
        EXPECT_EQ(result.end, RunEnd::timedOut);
        EXPECT_EQ(result.error, QStringLiteral("fake tool did not answer within 0.3 s"));
        // A run past its deadline is ended with KILL, so its status is 128 + 9.
        EXPECT_EQ(result.exitStatus, 128 + SIGKILL);
        // The first line is the pid to clean up. In the first two cases exec has replaced the
        // shell with sleep, so $$ is the sleep itself.
        const qint64 leftover = QString::fromUtf8(result.output).trimmed().toLongLong();
        ASSERT_GT(leftover, 0);
        // In a new group the deadline kill reaches the grandchild too, so it must die by itself.
        // Otherwise the test kills the leftover sleep directly.
        if (c.newProcessGroup)
            EXPECT_TRUE(waitUntil([&] { return !testsupport::processAlive(leftover); }));
        else
            ::kill(pid_t(leftover), SIGKILL);
    }
    EXPECT_EQ(ourZombieChildren(), QList<qint64>());
}

TEST(ChildProcess, DeadlineMessagesSayTheSeconds)
{
    using std::chrono::milliseconds;
    // Seconds are shown with a fraction only when needed: 10000 ms gives "10 s" and 1500 ms gives
    // "1.5 s".
    EXPECT_EQ(deadlineMessage(QStringLiteral("docker ps"), milliseconds(10'000)),
              QStringLiteral("docker ps did not answer within 10 s"));
    EXPECT_EQ(deadlineMessage(QStringLiteral("lsof"), milliseconds(1'500)),
              QStringLiteral("lsof did not answer within 1.5 s"));
}

TEST(ChildProcess, OutputPastTheLimitStopsTheRun)
{
    // yes writes without end, so only the output limit can stop this run.
    ProcessSpec plan;
    plan.executable = QStringLiteral("/usr/bin/yes");
    plan.captureOutput = true;
    plan.outputLimit = 1024 * 1024;
    const ProcessResult result = systemRunner().run(plan);
    EXPECT_EQ(result.end, RunEnd::outputTooLarge);
    EXPECT_LE(result.output.size(), plan.outputLimit);
    // 1024 * 1024 bytes is written as "1 MB". With no name set, the message uses "yes" from the
    // executable's path.
    EXPECT_EQ(result.error, QStringLiteral("yes wrote more than 1 MB of output and was stopped"));
    EXPECT_EQ(ourZombieChildren(), QList<qint64>());
}

TEST(ChildProcess, AbandonedRunsEndAtOnceAndLaterOnesDoNotLaunch)
{
    // A runner of its own, so abandoning runs leaves the shared system runner usable by the other
    // tests.
    const std::unique_ptr<ProcessRunner> runner = newSystemProcessRunner();
    ProcessSpec plan;
    plan.executable = QStringLiteral("/bin/sh");
    // A grandchild keeps the pipe open, so only the wake-up can end the drain.
    plan.arguments = {QStringLiteral("-c"), QStringLiteral("/bin/sleep 1000 & echo $!; wait")};
    plan.captureOutput = true;
    std::promise<ProcessResult> promise;
    std::future<ProcessResult> pending = promise.get_future();
    // The run blocks, so it runs on a thread of its own and hands its result back through the
    // promise.
    dispatch::onOwnThread([&runner, &plan, &promise] { promise.set_value(runner->run(plan)); });
    // Give the run time to launch; the outcome must be the same either way.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    runner->abandonRuns();
    // abandonRuns must end the drain well within 10 s, although the sleep would hold the pipe open
    // for 1000 s.
    ASSERT_EQ(pending.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    const ProcessResult abandoned = pending.get();
    EXPECT_FALSE(abandoned.completed());
    EXPECT_EQ(abandoned.error, QStringLiteral("sh was stopped because Tarnwick+ is quitting"));
    // The pid is present only if the shell printed it before the run was stopped; the leftover
    // sleep is then killed.
    if (const qint64 leftover = QString::fromUtf8(abandoned.output).trimmed().toLongLong(); leftover > 0)
        ::kill(pid_t(leftover), SIGKILL);

    // Once abandoned, the runner launches nothing more and answers with the same message.
    const ProcessResult later = runner->run(plan);
    EXPECT_FALSE(later.launched);
    EXPECT_EQ(later.error, abandoned.error);
}

TEST(ChildProcess, FindExecutableSearchesThePrefixedPathButNeverTheCurrentFolder)
{
    QTemporaryDir first;
    QTemporaryDir second;
    ASSERT_TRUE(first.isValid() && second.isValid());
    const auto makeFile = [](const QString& path, bool executable) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("#!/bin/sh\n");
        file.close();
        file.setPermissions(executable ? QFile::ReadOwner | QFile::ExeOwner : QFile::ReadOwner);
    };
    // The prefix is searched first, but its tool is not executable, so the search moves on to PATH
    // and finds the one in the second folder.
    makeFile(first.filePath(QStringLiteral("tool")), false); // not executable: passed over
    makeFile(second.filePath(QStringLiteral("tool")), true);
    makeFile(second.filePath(QStringLiteral("here")), true);

    const ScopedEnvironmentVariable path("PATH", second.path().toUtf8());
    const QString prefix = first.path() + u':';
    EXPECT_EQ(findExecutable(QStringLiteral("tool"), prefix), second.filePath(QStringLiteral("tool")));
    EXPECT_EQ(findExecutable(QStringLiteral("missing"), prefix), std::nullopt);
    // An absolute path is returned as it is when the prefix is empty.
    EXPECT_EQ(findExecutable(second.filePath(QStringLiteral("here")), QString()),
              second.filePath(QStringLiteral("here")));

    // "::" and a trailing ":" are empty entries; they never mean the current folder.
    const QString cwd = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(second.path()));
    const ScopedEnvironmentVariable noPath("PATH", QByteArray(""));
    // Here PATH is empty and the prefix adds only a missing folder and empty entries. "here" sits
    // in the current folder, yet must not be found.
    EXPECT_EQ(findExecutable(QStringLiteral("here"), QStringLiteral("/nonexistent::")), std::nullopt);
    QDir::setCurrent(cwd);
}

TEST(RunningChild, OneThreadWaitsWhileAnotherSignals)
{
    ProcessSpec plan;
    plan.executable = QStringLiteral("/bin/sleep");
    plan.arguments = {QStringLiteral("1000")};
    QString error;
    const std::shared_ptr<RunningChild> child = systemRunner().start(plan, &error);
    ASSERT_TRUE(child) << qPrintable(error);

    // -2 is a value no exit status takes, so it marks "not yet returned".
    std::atomic<int> waited = -2;
    // waitForExit blocks on this other thread while this one checks the child and signals it.
    dispatch::onOwnThread([child, &waited] { waited = child->waitForExit(); });
    EXPECT_TRUE(child->isRunning());
    EXPECT_TRUE(child->groupAlive());
    child->terminate();
    ASSERT_TRUE(waitUntil([&] { return waited != -2; }));
    EXPECT_EQ(waited, 128 + SIGTERM);
    EXPECT_FALSE(child->isRunning());
    EXPECT_FALSE(child->groupAlive());
    // Once the child is reaped its pid may be reused, so kill must send nothing. waitForExit then
    // gives the stored status again.
    child->kill(); // reaped: must send nothing
    EXPECT_EQ(child->waitForExit(), 128 + SIGTERM);
}

TEST(RunningChild, TerminateEndsTheWholeGroup)
{
    const auto child = startGroup("/bin/sleep 1000 & wait");
    ASSERT_TRUE(child);
    // Waits for the background sleep to join the group, so that terminate meets both members and
    // not the leader alone.
    ASSERT_TRUE(waitUntil([&] { return liveMembersOfGroup(child->pid()) == 2; }));
    child->terminate();
    EXPECT_EQ(child->waitForExit(), 128 + SIGTERM);
    EXPECT_TRUE(waitUntil([&] { return !child->groupAlive(); }));
    // terminate signals the whole group, so the sleep must be gone as well as the shell.
    EXPECT_EQ(liveMembersOfGroup(child->pid()), 0);
}

TEST(RunningChild, KillEndsAGroupThatIgnoresTerm)
{
    const auto child = startGroup("trap '' TERM; /bin/sleep 1000 & wait");
    ASSERT_TRUE(child);
    ASSERT_TRUE(waitUntil([&] { return liveMembersOfGroup(child->pid()) == 2; }));
    // The shell ignores TERM, so only the following kill ends the group. The status therefore
    // reflects KILL.
    child->terminate();
    child->kill();
    EXPECT_EQ(child->waitForExit(), 128 + SIGKILL);
    EXPECT_TRUE(waitUntil([&] { return !child->groupAlive(); }));
}

TEST(RunningChild, GroupStaysAliveWhileAMemberOutlivesTheLeader)
{
    const auto child = startGroup("/bin/sleep 1000 & exit 0");
    ASSERT_TRUE(child);
    // The leader exits 0 at once while its sleep stays in the group. isRunning turns false while
    // groupAlive stays true, and kill must still reach the remaining member.
    EXPECT_EQ(child->waitForExit(), 0);
    EXPECT_FALSE(child->isRunning());
    EXPECT_TRUE(child->groupAlive());
    child->kill();
    EXPECT_TRUE(waitUntil([&] { return !child->groupAlive(); }));
}

// As the tray program is: the subreaper of its descendants' orphans. Restored afterwards, so
// that no other test runs as one.
class AsSubreaper : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The previous setting is kept so that TearDown can restore it.
        m_was = isChildSubreaper();
        ASSERT_TRUE(setChildSubreaper(true));
    }
    void TearDown() override
    {
        // Orphans adopted during the test are reaped before the role is dropped, so none stays a
        // zombie of this process.
        reapAdoptedChildren();
        setChildSubreaper(m_was);
    }

private:
    bool m_was = false;
};

TEST_F(AsSubreaper, AnOrphanOfADescendantIsAdoptedAndReaped)
{
    EXPECT_TRUE(isChildSubreaper());
    // The subshell starts sleep and ends at once: sleep is orphaned and comes to us.
    const ProcessResult result = runShell("(sleep 0.2 >/dev/null 2>&1 & echo $!)");
    ASSERT_TRUE(result.completed()) << qPrintable(result.error);
    const qint64 orphan = result.output.trimmed().toLongLong();
    ASSERT_GT(orphan, 0);
    ASSERT_TRUE(waitUntil([&] { return ourZombieChildren().contains(orphan); }));

    // reapAdoptedChildren returns the pids it reaped, and the orphan must be among them.
    EXPECT_TRUE(reapAdoptedChildren().contains(orphan));
    EXPECT_FALSE(ourZombieChildren().contains(orphan));
}

TEST_F(AsSubreaper, NeverReapsAChildThatARunOrAStartWaitsFor)
{
    std::atomic<bool> done = false;
    // Reaps every millisecond alongside the runs. It must take only adopted orphans, never a child
    // that run or start is waiting on; otherwise the exit statuses 5 and 7 below would be lost.
    std::thread reaper([&] {
        while (!done) {
            reapAdoptedChildren();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(runShell("exit 5").exitStatus, 5);
    ProcessSpec plan;
    plan.executable = QStringLiteral("/bin/sh");
    plan.arguments = {QStringLiteral("-c"), QStringLiteral("exit 7")};
    QString error;
    const std::shared_ptr<RunningChild> child = systemRunner().start(plan, &error);
    ASSERT_TRUE(child) << qPrintable(error);
    // Ended and left for its owner, however often the reaper looks meanwhile.
    EXPECT_TRUE(waitUntil([&] { return ourZombieChildren().contains(child->pid()); }));
    // A condition that never holds makes this a plain 200 ms pause, while the reaper keeps
    // looking.
    waitUntil([] { return false; }, std::chrono::milliseconds(200));
    done = true;
    reaper.join();
    EXPECT_TRUE(ourZombieChildren().contains(child->pid()));
    EXPECT_EQ(child->waitForExit(), 7);
}

// A server that double-forks again and again: each orphan comes to us and is reaped as it
// ends, not left a zombie until a later round. Condition-based: every orphan must be gone
// within a generous bound, and no zombie of ours may stay through checks spanning 3 s (the
// server runs about 6 s). The server itself, and runs beside it, keep their exit statuses.
TEST_F(AsSubreaper, AdoptedOrphansAreReapedAsTheyEnd)
{
    // Turns background reaping on. The Stop guard turns it off when the scope ends, even after a
    // failed assertion returns early.
    ASSERT_TRUE(reapAdoptedChildrenAsTheyEnd(true));
    struct Stop
    {
        ~Stop() { reapAdoptedChildrenAsTheyEnd(false); }
    } stop;
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString orphans = folder.filePath(QStringLiteral("orphans"));
    ProcessSpec plan;
    plan.executable = QStringLiteral("/bin/sh");
    plan.arguments = {
        QStringLiteral("-c"),
        QStringLiteral("for i in $(seq 30); do (sleep 0.1 & echo $! >>'%1'); sleep 0.2; done; exit 3")
            .arg(orphans)};
    QString error;
    const std::shared_ptr<RunningChild> server = systemRunner().start(plan, &error);
    ASSERT_TRUE(server) << qPrintable(error);

    // How long each zombie of ours has been seen without a break.
    QHash<qint64, QElapsedTimer> seen;
    qint64 longest = 0;
    qint64 longestPid = 0;
    int runsBeside = 0;
    while (server->isRunning()) {
        QHash<qint64, QElapsedTimer> still;
        for (const qint64 zombie : ourZombieChildren()) {
            // The server is our own child that ends last, and waitForExit collects it.
            if (zombie == server->pid())
                continue;
            // A timer carried over from the previous pass keeps running. An invalid timer means
            // the zombie is newly seen, so it starts now.
            QElapsedTimer since = seen.value(zombie);
            if (!since.isValid())
                since.start();
            if (since.elapsed() > longest) {
                longest = since.elapsed();
                longestPid = zombie;
            }
            still.insert(zombie, since);
        }
        // Only zombies seen in this pass are kept, so the timer of a reaped pid is dropped and a
        // later zombie with that pid starts afresh.
        seen = still;
        // Up to 20 plain runs go alongside the background reaping, and each must keep its own exit
        // status.
        if (runsBeside < 20) {
            EXPECT_EQ(runShell("exit 5").exitStatus, 5);
            ++runsBeside;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_EQ(server->waitForExit(), 3);
    EXPECT_LT(longest, 3000) << "zombie " << longestPid << " stayed " << longest << " ms";

    QFile written(orphans);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    const QList<QByteArray> pids = written.readAll().split('\n');
    // split also yields the empty piece after the last newline, so 30 written pids give 31 pieces.
    EXPECT_GE(pids.size(), 30);
    for (const QByteArray& pid : pids) {
        if (pid.trimmed().isEmpty())
            continue;
        // An orphan's /proc entry disappears only once it has been reaped, which is what shows it
        // was not left a zombie.
        EXPECT_TRUE(waitUntil(
            [&] { return !QFileInfo::exists(QStringLiteral("/proc/") + QString::fromLatin1(pid.trimmed())); },
            std::chrono::seconds(10)))
            << "orphan " << pid.toStdString() << " was never reaped";
    }
}

} // namespace
