// SPDX-License-Identifier: MIT
// What a listener tells about itself: reading it through the process table, cutting its
// command line, and finding the configured project that holds its folder.
#include "support/FakeProcessTable.h"

#include "monitor/ProcessDetails.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gmock/gmock.h>

using testing::ElementsAre;

namespace {

// A folder to look up and the project expected to contain it.
struct ContainingCase
{
    const char* folder;
    const char* project; // nullptr: none
};

} // namespace

TEST(ProjectMatching, TheDeepestWholeFolderWins)
{
    // Nested folders, one folder listed twice and a folder with a space cover the ways matching
    // can go wrong.
    const QList<ProjectFolder> projects{
        {QStringLiteral("app"), QStringLiteral("/srv/app")},
        {QStringLiteral("app-web"), QStringLiteral("/srv/app/web")},
        {QStringLiteral("again"), QStringLiteral("/srv/app/web")}, // the same folder twice: the first
        {QStringLiteral("home"), QStringLiteral("/home/dev")},
        {QStringLiteral("spaced"), QStringLiteral("/home/dev/my shop")},
    };
    // Matching goes by whole path parts: "/srv/app2" is not under "/srv/app", and "/home/dev/my
    // shopping" falls back to "/home/dev" because it is not under "my shop"; where "app" and
    // "app-web" both contain a folder, the deeper "app-web" wins.
    const ContainingCase cases[] = {
        {"/srv/app", "app"},
        {"/srv/app/server/src", "app"},
        {"/srv/app/web", "app-web"},
        {"/srv/app/web/dist", "app-web"},
        {"/srv/app2", nullptr}, // a longer name is no subfolder
        {"/srv/ap", nullptr},
        {"/srv", nullptr},
        {"/home/dev/my shop/api", "spaced"},
        {"/home/dev/my shopping", "home"},
        {"/home/developer", nullptr},
        {"", nullptr},        // unknown folder
        {"srv/app", nullptr}, // not an absolute folder
    };
    for (const ContainingCase& c : cases) {
        const std::optional<QString> found = projectContaining(QString::fromUtf8(c.folder), projects);
        // A null project means the lookup must return nullopt.
        if (c.project == nullptr)
            EXPECT_EQ(found, std::nullopt) << c.folder;
        else
            EXPECT_EQ(found, QString::fromUtf8(c.project)) << c.folder;
    }
    // A project at the root holds everything, and gives way to any deeper one.
    const QList<ProjectFolder> withRoot{{QStringLiteral("root"), QStringLiteral("/")}, projects.first()};
    // "/etc" lies only under the root project; "/srv/app/x" lies under both, and the deeper "app"
    // wins.
    EXPECT_EQ(projectContaining(QStringLiteral("/etc"), withRoot), QStringLiteral("root"));
    EXPECT_EQ(projectContaining(QStringLiteral("/srv/app/x"), withRoot), QStringLiteral("app"));
    // An empty project list never matches.
    EXPECT_EQ(projectContaining(QStringLiteral("/srv/app"), {}), std::nullopt);
}

// The kernel names a working folder without symbolic links; a project folder reached through
// one still holds it.
TEST(ProjectMatching, ProjectFoldersAreMadeCanonical)
{
    // The temporary folder and everything made in it are removed when base goes out of scope.
    QTemporaryDir base;
    ASSERT_TRUE(base.isValid());
    const QString real = base.filePath(QStringLiteral("real/shop"));
    ASSERT_TRUE(QDir().mkpath(real));
    // Makes "link" point at "real", so that "link/shop" reaches the same folder as "real/shop".
    ASSERT_TRUE(QFile::link(base.filePath(QStringLiteral("real")), base.filePath(QStringLiteral("link"))));
    // The base itself is made canonical too, so the expected folder matches whatever canonicalPath
    // gives for it.
    const QString canonicalBase = QDir(base.path()).canonicalPath();

    auto project = [](const QString& name, const QString& path) {
        ProjectConfig config;
        config.name = name;
        config.path = path;
        return config;
    };
    // These are a project reached through the link with a trailing slash, a missing one whose path
    // contains "..", and a relative one.
    const QList<ProjectFolder> folders = projectFolders({
        project(QStringLiteral("linked"), base.filePath(QStringLiteral("link/shop/"))),
        project(QStringLiteral("gone"), QStringLiteral("/nonexistent/../srv/gone/")),
        project(QStringLiteral("relative"), QStringLiteral("src/shop")),
    });
    // The relative path is dropped, which leaves two folders in their input order.
    ASSERT_EQ(folders.size(), 2);
    EXPECT_EQ(folders[0].name, QStringLiteral("linked"));
    // The link is resolved and the trailing slash removed.
    EXPECT_EQ(folders[0].folder, canonicalBase + QStringLiteral("/real/shop"));
    EXPECT_EQ(folders[1].folder, QStringLiteral("/srv/gone")); // missing: kept as typed, cleaned
    // A working folder named the canonical way is still found under the project configured through
    // the link.
    EXPECT_EQ(projectContaining(canonicalBase + QStringLiteral("/real/shop/api"), folders),
              QStringLiteral("linked"));
}

TEST(CommandLine, CutToTwoHundredCharactersWithAnEllipsis)
{
    // Exactly 200 characters come back unchanged, and an empty line stays empty.
    const QString fits(200, u'a');
    EXPECT_EQ(shortCommandLine(fits), fits);
    EXPECT_EQ(shortCommandLine(QString()), QString());

    // 201 characters: 199 are kept and the ellipsis U+2026 is added, giving 200.
    const QString cut = shortCommandLine(QString(201, u'b'));
    EXPECT_EQ(cut.size(), 200);
    EXPECT_EQ(cut, QString(199, u'b') + QChar(0x2026));

    // A character outside the basic plane straddling the cut is left out whole.
    const QString wide = QString(198, u'c') + QString::fromUtf8("\U0001F680") + QString(10, u'd');
    // The rocket takes two UTF-16 units at positions 199 and 200; keeping 199 units would split
    // it, so it is dropped whole, leaving 198 characters plus the ellipsis, 199 in all.
    EXPECT_EQ(shortCommandLine(wide), QString(198, u'c') + QChar(0x2026));
}

TEST(ReadProcessDetails, FillsWhatEachProcessLetsUsRead)
{
    // The fake table answers by pid for the processes added to it.
    FakeProcessTable table;
    FakeProcessTable::Process mine(501, QStringLiteral("node"));
    mine.commandLine = QStringLiteral("node server.js 3000");
    mine.workingFolder = QStringLiteral("/home/dev/shop");
    mine.owner = ProcessOwner{QStringLiteral("dev"), true};
    table.add(41, mine);
    // Another user's: its folder cannot be read.
    FakeProcessTable::Process theirs(502, QStringLiteral("nginx"));
    theirs.commandLine = QString(300, u'x');
    theirs.owner = ProcessOwner{QStringLiteral("www-data"), false};
    table.add(42, theirs);

    ProcessInfo first;
    first.pid = 41;
    first.name = QStringLiteral("node");
    first.port = 3000;
    // Two records for the same pid on different ports must both be filled.
    ProcessInfo sameProcess = first;
    sameProcess.port = 3001;
    ProcessInfo other;
    other.pid = 42;
    other.name = QStringLiteral("nginx");
    ProcessInfo gone;
    // Pid 43 is never added to the table.
    gone.pid = 43;
    gone.name = QStringLiteral("gone");
    // A container record has no pid set and must stay unfilled.
    ProcessInfo container;
    container.name = QStringLiteral("web");
    container.isDocker = true;
    QList<ProcessInfo> records{first, sameProcess, other, gone, container};

    // Fills the records in place from the table.
    readProcessDetails(records, table);
    for (const ProcessInfo& record : {records[0], records[1]}) {
        EXPECT_EQ(record.commandLine, QStringLiteral("node server.js 3000"));
        EXPECT_EQ(record.workingFolder, QStringLiteral("/home/dev/shop"));
        EXPECT_EQ(record.user, QStringLiteral("dev"));
        EXPECT_FALSE(record.otherUser);
    }
    // The 300-character command line is cut to 199 plus the ellipsis; the folder stays empty, but
    // the owner is still known and flagged as another user.
    EXPECT_EQ(records[2].commandLine, QString(199, u'x') + QChar(0x2026));
    EXPECT_EQ(records[2].workingFolder, QString());
    EXPECT_EQ(records[2].user, QStringLiteral("www-data"));
    EXPECT_TRUE(records[2].otherUser);
    // The unknown pid and the container get nothing, and otherUser stays false.
    for (const ProcessInfo& record : {records[3], records[4]}) {
        EXPECT_EQ(record.commandLine, QString()) << record.name.toStdString();
        EXPECT_EQ(record.workingFolder, QString()) << record.name.toStdString();
        EXPECT_EQ(record.user, QString()) << record.name.toStdString();
        EXPECT_FALSE(record.otherUser) << record.name.toStdString();
    }

    // Projects are matched by working folder, so the record with no readable folder gets none.
    assignProjects(records, {{QStringLiteral("shop"), QStringLiteral("/home/dev/shop")}});
    EXPECT_EQ(records[0].project, QStringLiteral("shop"));
    EXPECT_EQ(records[2].project, QString());
    // Running again with no projects clears the earlier assignment.
    assignProjects(records, {});
    EXPECT_EQ(records[0].project, QString());
}
