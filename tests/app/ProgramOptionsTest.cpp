// SPDX-License-Identifier: MIT
// Both programs as a terminal or a login session starts them: version, help, a mistyped
// command, no display, and where `tarnwick` finds the tray program.
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <gmock/gmock.h>

namespace {

// exitCode stays -1 when the program timed out, crashed or died by a signal, so it never matches
// an expected 0, 1 or 2.
struct ProgramRun
{
    int exitCode = -1;
    QString out;
    QString err;
};

QString cli()
{
    // The program path is taken from the environment; if the variable is unset the path is empty,
    // the start fails and run reports a timeout.
    return qEnvironmentVariable("TARNWICK_BINARY");
}

QString tray()
{
    return qEnvironmentVariable("TARNWICK_TRAY_BINARY");
}

// The environment of a terminal with no desktop session: no display of any kind.
QProcessEnvironment withoutDisplay()
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Removing all three variables means neither X, Wayland nor a platform forced through Qt can
    // be reached.
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        environment.remove(QString::fromLatin1(name));
    return environment;
}

ProgramRun run(const QString& program, const QStringList& arguments,
               const QProcessEnvironment& environment = withoutDisplay())
{
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    ProgramRun result;
    // After 30 seconds this records a failure, then kills and reaps the child so that no process
    // outlives the test. The result returned keeps -1 and empty output.
    if (!process.waitForFinished(30000)) {
        ADD_FAILURE() << program.toStdString() << " did not finish";
        process.kill();
        process.waitForFinished();
        return result;
    }
    // A crash reads as -1 instead of whatever exit code QProcess last held.
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.out = QString::fromLocal8Bit(process.readAllStandardOutput());
    result.err = QString::fromLocal8Bit(process.readAllStandardError());
    return result;
}

// Both cases compare this exact text, trailing newline included, against standard error.
const QString noDisplay = QStringLiteral("Tarnwick+ needs a graphical desktop session; in a terminal use: "
                                         "tarnwick list | kill PORT... | settings\n");

} // namespace

TEST(ProgramOptions, VersionAndHelpGoToStandardOutputWithoutADisplay)
{
    // TARNWICK_EXPECTED_VERSION must expand to a string literal, since it is pasted between two
    // literals at compile time.
    const QString version = QStringLiteral("tarnwick " TARNWICK_EXPECTED_VERSION "\n");
    for (const QString& program : {cli(), tray()}) {
        // Both programs print the same version line; only the usage line tells them apart.
        const QString usage = program == tray() ? QStringLiteral("Usage: tarnwick-tray [--background]\n")
                                                : QStringLiteral("Usage: tarnwick [COMMAND]\n");
        for (const char* flag : {"--version", "-V"}) {
            const ProgramRun r = run(program, {QString::fromLatin1(flag)});
            EXPECT_EQ(r.exitCode, 0) << program.toStdString() << ' ' << flag;
            EXPECT_EQ(r.out, version);
            EXPECT_EQ(r.err, QString());
        }
        for (const char* flag : {"--help", "-h"}) {
            const ProgramRun r = run(program, {QString::fromLatin1(flag)});
            EXPECT_EQ(r.exitCode, 0) << program.toStdString() << ' ' << flag;
            // Only the usage line at the start is checked exactly; the rest of the help needs just
            // to list the version option.
            EXPECT_TRUE(r.out.startsWith(usage)) << r.out.toStdString();
            EXPECT_THAT(r.out.toStdString(), ::testing::HasSubstr("-V, --version"));
            EXPECT_EQ(r.err, QString());
        }
    }
}

TEST(ProgramOptions, AMistypedCommandIsNamedBeforeTheUsage)
{
    struct Case
    {
        QString program;
        QStringList arguments;
        QString firstLines;
    };
    // Each case must exit with 2, print nothing on standard output and start standard error with
    // these lines.
    const Case cases[] = {
        {cli(), {"frobnicate"}, "tarnwick: unknown command 'frobnicate'\nUsage: tarnwick [COMMAND]\n"},
        {cli(), {"--lsit"}, "tarnwick: unknown command '--lsit'\nUsage: tarnwick [COMMAND]\n"},
        {tray(),
         {"frobnicate"},
         "tarnwick-tray: unknown option 'frobnicate'\nUsage: tarnwick-tray [--background]\n"},
        // Qt's own options pass, with their values; one without its value does not.
        {tray(),
         {"-style", "Fusion", "--bogus"},
         "tarnwick-tray: unknown option '--bogus'\nUsage: tarnwick-tray"},
        {tray(), {"-platform"}, "tarnwick-tray: unknown option '-platform'\nUsage: tarnwick-tray"},
    };
    for (const Case& c : cases) {
        const ProgramRun r = run(c.program, c.arguments);
        EXPECT_EQ(r.exitCode, 2) << c.arguments.join(' ').toStdString();
        EXPECT_TRUE(r.err.startsWith(c.firstLines)) << r.err.toStdString();
        EXPECT_EQ(r.out, QString());
    }
}

TEST(ProgramOptions, WithoutADisplayTheTrayProgramSaysWhatToDoInstead)
{
    // A display number nobody serves here.
    int unused = 4242;
    // Counting up from 4242 past every X socket present under /tmp/.X11-unix leaves a DISPLAY
    // number that no server answers.
    while (QFile::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(unused)))
        ++unused;
    // The temporary folder becomes XDG_RUNTIME_DIR for the Wayland case, so wayland-404 is looked
    // for where no socket exists.
    QTemporaryDir runtime;
    ASSERT_TRUE(runtime.isValid());

    struct Case
    {
        const char* what;
        QStringList set;
        QString program;
        QStringList arguments;
    };
    const Case cases[] = {
        {"no display at all", {}, tray(), {}},
        {"a start at login without a session", {}, tray(), {"--background"}},
        {"the command line without a command", {}, cli(), {}},
        {"an X display that is not there", {QStringLiteral("DISPLAY=:%1").arg(unused)}, tray(), {}},
        {"a Wayland socket that is not there",
         {"WAYLAND_DISPLAY=wayland-404", "XDG_RUNTIME_DIR=" + runtime.path()},
         tray(),
         {}},
        {"xcb asked for, no X display", {"QT_QPA_PLATFORM=xcb", "WAYLAND_DISPLAY=wayland-404"}, tray(), {}},
        {"xcb asked for on the command line", {}, tray(), {"-platform", "xcb"}},
    };
    for (const Case& c : cases) {
        QProcessEnvironment environment = withoutDisplay();
        for (const QString& assignment : c.set)
            environment.insert(assignment.section(u'=', 0, 0), assignment.section(u'=', 1));
        const ProgramRun r = run(c.program, c.arguments, environment);
        EXPECT_EQ(r.exitCode, 1) << c.what;
        EXPECT_EQ(r.err, noDisplay) << c.what;
    }
}

TEST(ProgramOptions, TheCommandLineFindsTheTrayProgramBesideItOrInLibexec)
{
    for (const char* trayPlace : {"bin/tarnwick-tray", "libexec/tarnwick/tarnwick-tray"}) {
        QTemporaryDir prefix;
        ASSERT_TRUE(prefix.isValid());
        // Both folders are made in every round, so the only difference between rounds is which one
        // holds the script.
        QDir(prefix.path()).mkpath(QStringLiteral("bin"));
        QDir(prefix.path()).mkpath(QStringLiteral("libexec/tarnwick"));
        const QString installed = prefix.filePath(QStringLiteral("bin/tarnwick"));
        // The copy makes the program's own location the temporary prefix, which is where it must
        // look for the tray program.
        ASSERT_TRUE(QFile::copy(cli(), installed));
        // A stand-in for the tray program that says where it was found.
        ASSERT_TRUE(testsupport::writeScript(prefix.filePath(QString::fromLatin1(trayPlace)),
                                             "#!/bin/sh\necho \"tray from $0\"\n"));

        // Run without arguments, the copy starts the script; the script echoes $0, so standard
        // output names the path that was found.
        const ProgramRun r = run(installed, {});
        EXPECT_EQ(r.exitCode, 0) << trayPlace << ": " << r.err.toStdString();
        EXPECT_EQ(r.out, "tray from " + prefix.filePath(QString::fromLatin1(trayPlace)) + "\n");
    }
}
