// SPDX-License-Identifier: MIT
// The real program, started as a user would start it (offscreen, with a private runtime
// folder per test so that instances of different tests never meet).
#include "support/TestSupport.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QThread>
#include <gmock/gmock.h>

#include <csignal>

#include <unistd.h>

using namespace std::chrono_literals;

namespace {

QString binary()
{
    return qEnvironmentVariable("TARNWICK_BINARY");
}

bool waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout = 20s)
{
    const QDeadlineTimer deadline(timeout);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QThread::msleep(20);
    }
    return true;
}

class TrayProgram : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(runtime.isValid());
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
    }

    void TearDown() override
    {
        for (QProcess* process : started) {
            if (process->state() != QProcess::NotRunning) {
                process->kill();
                process->waitForFinished(10000);
            }
            delete process;
        }
    }

    QProcess* start(const QStringList& arguments = {}, const QStringList& wrapper = {})
    {
        auto* process = new QProcess;
        started.append(process);
        process->setProcessEnvironment(environment);
        if (wrapper.isEmpty())
            process->start(binary(), arguments);
        else
            process->start(wrapper.first(), wrapper.mid(1) + QStringList{binary()} + arguments);
        process->waitForStarted(10000);
        return process;
    }

    static bool hasExited(QProcess* process, int waitMs = 50)
    {
        return process->state() == QProcess::NotRunning || process->waitForFinished(waitMs);
    }

    // The first instance is ready once it listens for later starts.
    bool listening() const { return QFileInfo::exists(runtime.filePath(QStringLiteral("tarnwick.socket"))); }

    QTemporaryDir runtime;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    QList<QProcess*> started;
};

} // namespace

TEST_F(TrayProgram, ASecondStartHandsOverAndExits)
{
    QProcess* first = start();
    ASSERT_TRUE(waitUntil([this] { return listening(); }));

    QProcess* second = start();
    ASSERT_TRUE(second->waitForFinished(20000));
    EXPECT_EQ(second->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second->exitCode(), 0);
    EXPECT_THAT(second->readAllStandardError().toStdString(), ::testing::HasSubstr("already running"));
    EXPECT_FALSE(hasExited(first, 1000));
}

TEST_F(TrayProgram, ARunThatCrashedLeavesNothingInTheWay)
{
    QProcess* crashed = start();
    ASSERT_TRUE(waitUntil([this] { return listening(); }));
    crashed->kill(); // SIGKILL: no clean-up at all
    ASSERT_TRUE(crashed->waitForFinished(10000));
    ASSERT_TRUE(listening()); // its socket and lock are still there

    // Of two new starts, one becomes the instance and the other hands over to it.
    QProcess* next = start();
    QProcess* later = start();
    ASSERT_TRUE(waitUntil([&] { return hasExited(next) || hasExited(later); }));
    QProcess* exited = hasExited(next) ? next : later;
    QProcess* running = exited == next ? later : next;
    EXPECT_EQ(exited->exitCode(), 0);
    EXPECT_FALSE(hasExited(running, 1000));
}

TEST_F(TrayProgram, SubcommandsNeedNoDisplay)
{
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        environment.remove(QString::fromLatin1(name));

    QProcess* unknown = start({QStringLiteral("frobnicate")});
    ASSERT_TRUE(unknown->waitForFinished(20000));
    EXPECT_EQ(unknown->exitCode(), 2);
    EXPECT_THAT(unknown->readAllStandardError().toStdString(), ::testing::HasSubstr("Usage: tarnwick"));

    QProcess* list = start({QStringLiteral("list")});
    ASSERT_TRUE(list->waitForFinished(60000));
    EXPECT_EQ(list->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(list->exitCode(), 0);
}

namespace {

// The pids of the processes whose parent is `parent` and whose command line holds `text`.
QList<qint64> childrenRunning(qint64 parent, const QByteArray& text)
{
    QList<qint64> found;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& entry : entries) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(entry));
        QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(entry));
        if (!stat.open(QIODevice::ReadOnly) || !cmdline.open(QIODevice::ReadOnly))
            continue;
        const QByteArray line = stat.readAll();
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 1 && fields[0] != "Z" && fields[1].toLongLong() == parent &&
            cmdline.readAll().replace('\0', ' ').contains(text))
            found.append(entry.toLongLong());
    }
    return found;
}

} // namespace

// A docker client that never answers keeps a scan child waiting; quitting (here through the
// TERM a session sends at logout, which quits like the menu's Quit) still ends the program
// at once and takes that child with it.
TEST_F(TrayProgram, QuitEndsPromptlyWhileAScanChildHangs)
{
    if (::geteuid() != 0 || QProcess::execute(QStringLiteral("/usr/bin/unshare"),
                                              {QStringLiteral("-m"), QStringLiteral("/bin/true")}) != 0)
        GTEST_SKIP() << "needs root and unshare to put a hanging docker in place";
    QTemporaryDir tools;
    ASSERT_TRUE(tools.isValid());
    const QString hanging = tools.filePath(QStringLiteral("docker"));
    ASSERT_TRUE(testsupport::writeScript(hanging, "#!/bin/sh\nexec /bin/sleep 100001\n"));
    environment.insert(QStringLiteral("PATH"),
                       tools.path() + u':' + environment.value(QStringLiteral("PATH")));
    // An engine over tcp is reached through the client alone.
    environment.insert(QStringLiteral("DOCKER_HOST"), QStringLiteral("tcp://127.0.0.1:9"));
    const QString script =
        QStringLiteral("for d in /usr/local/bin /opt/homebrew/bin /usr/bin /bin; do "
                       "if [ -e \"$d/docker\" ]; then mount --bind '%1' \"$d/docker\"; fi; done; exec \"$@\"")
            .arg(hanging);

    QProcess* tray =
        start({}, {QStringLiteral("/usr/bin/unshare"), QStringLiteral("-m"), QStringLiteral("/bin/sh"),
                   QStringLiteral("-c"), script, QStringLiteral("sh")});
    ASSERT_TRUE(waitUntil([this] { return listening(); }));
    // The program execs the tray program under the same pid; its docker ps is stuck.
    const qint64 pid = tray->processId();
    ASSERT_TRUE(waitUntil([&] { return !childrenRunning(pid, "sleep 100001").isEmpty(); }));
    const qint64 stuck = childrenRunning(pid, "sleep 100001").first();

    ::kill(pid_t(pid), SIGTERM);
    EXPECT_TRUE(tray->waitForFinished(5000));
    EXPECT_EQ(tray->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(tray->exitCode(), 0);
    EXPECT_TRUE(waitUntil([&] { return !QFileInfo::exists(QStringLiteral("/proc/%1").arg(stuck)); }, 5s));
}

TEST_F(TrayProgram, SettingsNamesWhatTheLoadSkippedOnceOnStandardError)
{
    // Whatever level the file sets: the person who asks for the settings sees what was skipped.
    for (const char* level : {"", "logLevel=error\n", "logLevel=debug\n"}) {
        SCOPED_TRACE(level);
        QTemporaryDir home;
        ASSERT_TRUE(QDir(home.path()).mkpath(QStringLiteral("tarnwick")));
        QFile file(home.filePath(QStringLiteral("tarnwick/tarnwick.conf")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray("[General]\n") + level +
                   "monitoredPortRanges=@ByteArray([{\"lowerBound\":4000,\"upperBound\":4100},"
                   "{\"lowerBound\":9000,\"upperBound\":3000}])\n");
        file.close();
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.path());

        QProcess* settings = start({QStringLiteral("settings")});
        ASSERT_TRUE(settings->waitForFinished(20000));
        EXPECT_EQ(settings->exitCode(), 0);
        EXPECT_THAT(settings->readAllStandardOutput().toStdString(),
                    ::testing::HasSubstr("monitoredPortRanges: 4000-4100\n"));
        const QString errors = QString::fromUtf8(settings->readAllStandardError());
        EXPECT_EQ(
            errors.count(QStringLiteral("monitoredPortRanges: skipped element 2 "
                                        "({\"lowerBound\":9000,\"upperBound\":3000}): the upper bound is "
                                        "below the lower bound")),
            1)
            << errors.toStdString();
        EXPECT_EQ(errors.count(QStringLiteral("copied to %1.bak").arg(file.fileName())), 1)
            << errors.toStdString();
    }
}
