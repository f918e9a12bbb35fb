// SPDX-License-Identifier: MIT
// How the command line and the menu name and describe entries; the listener side runs end to
// end in CliTest, the Docker side here, since no Docker engine runs on the test machines.
#include "MonitorTestSupport.h"

#include "monitor/ProcessText.h"

#include <QJsonObject>

#include <gtest/gtest.h>

// processLine writes "name (PID: n, Port: p)" and appends " [docker]" for a container, whose pid
// is 0.
TEST(ProcessText, LinesAndJsonMarkContainers)
{
    // The "a%1b" name below checks that a name is inserted as literal text and never used as a
    // format string.
    const ProcessInfo web = monitortest::container(QStringLiteral("web"), 3000, QStringLiteral("abc123"));
    // A name is taken as it is, even one that looks like a format placeholder.
    const ProcessInfo odd = monitortest::listener(QStringLiteral("a%1b"), 77, 8080);

    EXPECT_EQ(processLine(web), QStringLiteral("web (PID: 0, Port: 3000) [docker]"));
    EXPECT_EQ(processLine(odd), QStringLiteral("a%1b (PID: 77, Port: 8080)"));

    // processesToJson keeps the order it is given, so the listener is element 0 and the container
    // element 1.
    const QJsonArray json = processesToJson({odd, web});
    ASSERT_EQ(json.size(), 2);
    // A container's object carries protocol TCP, its "Docker: " command and docker true. Its
    // detail keys are present but null because their values are empty.
    EXPECT_EQ(json[1].toObject(), (QJsonObject{{"pid", 0},
                                               {"name", "web"},
                                               {"port", 3000},
                                               {"protocol", "TCP"},
                                               {"command", "Docker: abc123"},
                                               {"docker", true},
                                               {"cmdline", QJsonValue::Null},
                                               {"cwd", QJsonValue::Null},
                                               {"user", QJsonValue::Null},
                                               {"project", QJsonValue::Null}}));
    // A plain listener reports docker as false, not as a missing key.
    EXPECT_EQ(json[0].toObject().value("docker"), QJsonValue(false));
}

namespace {

// Builds a node listener, pid 4711 on port 3000, with the given details; an empty string stands
// for a detail that could not be read.
ProcessInfo described(const QString& commandLine, const QString& folder, const QString& user, bool otherUser,
                      const QString& project)
{
    ProcessInfo entry = monitortest::listener(QStringLiteral("node"), 4711, 3000);
    entry.commandLine = commandLine;
    entry.workingFolder = folder;
    entry.user = user;
    entry.otherUser = otherUser;
    entry.project = project;
    return entry;
}

// One entry, a label for failures, and the detail lines expected for the home folder "/home/dev".
struct DetailCase
{
    const char* what;
    ProcessInfo entry;
    QStringList lines;
};

} // namespace

// Lines appear in the order Command, Folder, User, Project, each only when its value is non-empty.
// The User line appears only when otherUser is set, so "dev" on our own process gives none. A
// folder under the home folder becomes "~/…" and the home folder itself becomes "~".
// "/home/developer/x" stays whole, because the home prefix must end at a path separator. A
// container gives only its Container and ID lines.
TEST(ProcessText, DetailLinesSayWhatCouldBeRead)
{
    const QString home = QStringLiteral("/home/dev");
    const QString command = QStringLiteral("/usr/bin/node server.js --port 3000");
    const DetailCase cases[] = {
        {"everything, ours",
         described(command, "/home/dev/src/shop", "dev", false, "shop"),
         {"Command: /usr/bin/node server.js --port 3000", "Folder: ~/src/shop", "Project: shop"}},
        {"another user's",
         described(command, "/srv/www", "www-data", true, "site"),
         {"Command: /usr/bin/node server.js --port 3000", "Folder: /srv/www", "User: www-data",
          "Project: site"}},
        {"another user's, folder unreadable",
         described(command, "", "root", true, ""),
         {"Command: /usr/bin/node server.js --port 3000", "User: root"}},
        {"the home folder itself", described("", "/home/dev", "dev", false, ""), {"Folder: ~"}},
        {"a folder beside the home folder",
         described("", "/home/developer/x", "", false, ""),
         {"Folder: /home/developer/x"}},
        {"nothing readable", described("", "", "", false, ""), {}},
        {"a container",
         monitortest::container(QStringLiteral("web"), 3000, QStringLiteral("abc123def456")),
         {"Container: web", "ID: abc123def456"}},
    };
    // c.what labels the failing case.
    for (const DetailCase& c : cases)
        EXPECT_EQ(processDetailLines(c.entry, home), c.lines) << c.what;

    // A home of "/" (a system user's) abbreviates nothing.
    EXPECT_EQ(processDetailLines(described("", "/srv/www", "", false, ""), QStringLiteral("/")),
              QStringList{"Folder: /srv/www"});
    // The tooltip is the same detail lines joined with '\n', here those of the other user's entry.
    EXPECT_EQ(processToolTip(cases[1].entry, home),
              QStringLiteral("Command: /usr/bin/node server.js --port 3000\nFolder: /srv/www\nUser: "
                             "www-data\nProject: site"));
    // The title and the command-line listing stay as they were.
    EXPECT_EQ(processLine(cases[1].entry), QStringLiteral("node (PID: 4711, Port: 3000)"));
}

// In JSON the folder stays absolute and the user is present even when it is ours, unlike the
// detail lines. The "command" field keeps the value set by monitortest::listener, separate from
// commandLine.
TEST(ProcessText, JsonCarriesTheDetails)
{
    ProcessInfo entry = described(QStringLiteral("node server.js"), QStringLiteral("/home/dev/shop"),
                                  QStringLiteral("dev"), false, QStringLiteral("shop"));
    // processesToJson of one entry gives a one-element array, so first() is that entry's object.
    const QJsonObject object = processesToJson({entry}).first().toObject();
    EXPECT_EQ(object.value("cmdline"), QJsonValue("node server.js"));
    EXPECT_EQ(object.value("cwd"), QJsonValue("/home/dev/shop")); // never abbreviated
    EXPECT_EQ(object.value("user"), QJsonValue("dev"));           // also when it is ours
    EXPECT_EQ(object.value("project"), QJsonValue("shop"));
    EXPECT_EQ(object.value("pid"), QJsonValue(4711));
    EXPECT_EQ(object.value("command"), QJsonValue("node line"));
}
