// SPDX-License-Identifier: MIT
#include "MenuDescription.h"
#include "support/ProjectConfigs.h"

#include "monitor/ProcessText.h"
#include "statusbar/TrayMenu.h"
#include "support/TestCase.h"

#include <QAction>
#include <QMenu>
#include <gmock/gmock.h>

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

// With no processes and no projects, no "Projects" header appears. Two separators stand where that
// section would be, the count reads 0 and a disabled placeholder row stands in for processes.
TEST(TrayMenu, NothingToShow)
{
    TrayMenu menu;
    menu.rebuild({}, {});
    EXPECT_THAT(describeMenu(menu.menu()),
                ElementsAre("Refresh [Ctrl+R]", "---", "---", "Tarnwick+ - 0 process(es) (disabled)", "---",
                            "No processes found (disabled)", "---", "Settings [Ctrl+,]",
                            "Quit Tarnwick+ [Ctrl+Q]"));
}

TEST(TrayMenu, ProjectsAndProcessesRowByRow)
{
    // The arguments are name, package manager, port and running. "api" runs under yarn on port
    // 3000, and "web" is stopped with no port.
    const QList<ProjectConfig> projects{
        makeProject(QStringLiteral("api"), PackageManager::yarn, 3000, true),
        makeProject(QStringLiteral("web"), PackageManager::npm, std::nullopt, false)};
    // The trailing true marks the row as docker, which shows as the last word in its braces.
    const QList<ProcessInfo> processes{listedProcess(QStringLiteral("node"), 4242, 3000),
                                       listedProcess(QStringLiteral("postgres-dev"), 0, 5432, true)};
    // An indented line belongs to the submenu of the nearest " >" row above it.
    const QStringList expected{
        "Refresh [Ctrl+R]",
        "---",
        "Projects (disabled)",
        "api >",
        "  \u25CF Running on port 3000 (disabled)",
        "  ---",
        "  Stop Server {project api}",
        "  Kill Port 3000 {project api}",
        "web >",
        "  \u25CB Stopped (disabled)",
        "  ---",
        "  Start Server (npm) {project web}",
        "---",
        "---",
        "Tarnwick+ - 2 process(es) (disabled)",
        "---",
        "node (PID: 4242, Port: 3000) {node 4242 3000 TCP}",
        "postgres-dev (PID: 0, Port: 5432) {postgres-dev 0 5432 TCP docker}",
        "---",
        "Kill All Processes",
        "---",
        "Settings [Ctrl+,]",
        "Quit Tarnwick+ [Ctrl+Q]",
    };

    TrayMenu menu;
    menu.rebuild(processes, projects);
    EXPECT_THAT(describeMenu(menu.menu(), projects), ElementsAreArray(expected));
    // 16 top-level actions: the 23 described lines less the 7 indented submenu lines.
    EXPECT_EQ(menu.menu()->actions().size(), 16);

    // Every opening rebuilds from scratch: nothing doubles and old submenus go away.
    menu.rebuild(processes, projects);
    EXPECT_THAT(describeMenu(menu.menu(), projects), ElementsAreArray(expected));
    // After the second rebuild the menu still has exactly two direct child menus, one per project.
    // The first build's submenus are therefore no longer its children.
    EXPECT_EQ(menu.menu()->findChildren<QMenu*>(Qt::FindDirectChildrenOnly).size(), 2);
}

// A project, and the rows of its submenu.
using SubmenuCase = testsupport::Case<ProjectConfig, QStringList>;

using ProjectSubmenu = ::testing::TestWithParam<SubmenuCase>;

// With a single project, action 3 is that project's row. It must be enabled whatever the project's
// state, so its submenu can be opened.
TEST_P(ProjectSubmenu, ShowsTheCommandsOfItsState)
{
    TrayMenu menu;
    menu.rebuild({}, {GetParam().input});
    const QAction* item = menu.menu()->actions().at(3);
    ASSERT_NE(item->menu(), nullptr);
    EXPECT_TRUE(item->isEnabled());
    EXPECT_THAT(describeMenu(item->menu(), {GetParam().input}), ElementsAreArray(GetParam().expected));
}

// Kill Port appears only when a running project has a port. A stopped project offers only Start,
// even with a stored port, and Start names its package manager.
INSTANTIATE_TEST_SUITE_P(
    States, ProjectSubmenu,
    ::testing::Values(SubmenuCase{"RunningWithoutPort",
                                  makeProject("a", PackageManager::pnpm, std::nullopt, true),
                                  {"\u25CF Running (disabled)", "---", "Stop Server {project a}"}},
                      SubmenuCase{"RunningOnAPort",
                                  makeProject("b", PackageManager::bun, 8080, true),
                                  {"\u25CF Running on port 8080 (disabled)", "---", "Stop Server {project b}",
                                   "Kill Port 8080 {project b}"}},
                      SubmenuCase{"StoppedWithAPort",
                                  makeProject("c", PackageManager::pnpm, 8080, false),
                                  {"\u25CB Stopped (disabled)", "---", "Start Server (pnpm) {project c}"}},
                      SubmenuCase{"StoppedYarn",
                                  makeProject("d", PackageManager::yarn, std::nullopt, false),
                                  {"\u25CB Stopped (disabled)", "---", "Start Server (yarn) {project d}"}},
                      SubmenuCase{"StoppedBun",
                                  makeProject("e", PackageManager::bun, std::nullopt, false),
                                  {"\u25CB Stopped (disabled)", "---", "Start Server (bun) {project e}"}}),
    testsupport::CaseName());

// With no processes, row 3 is "a" and row 4 is "b". In each submenu, action 0 is the status line
// and 1 a separator. Action 2 is Start or Stop, and action 3 is Kill Port, which only the running
// "b" on port 4000 has.
TEST(TrayMenu, ChoosingAProjectCommandPassesItsItem)
{
    const QList<ProjectConfig> projects{makeProject("a", PackageManager::npm, std::nullopt, false),
                                        makeProject("b", PackageManager::npm, 4000, true)};
    TrayMenu menu;
    menu.rebuild({}, projects);
    QList<std::pair<QString, QUuid>> chosen;
    // Builds one slot per command name. Each slot records the id that projectId reads back from
    // the triggered action, or a null QUuid if there is none, so a missing id fails the
    // comparison.
    auto record = [&chosen](const char* command) {
        return [&chosen, command](QAction* item) {
            chosen.append({QString::fromLatin1(command), TrayMenu::projectId(item).value_or(QUuid())});
        };
    };
    QObject::connect(&menu, &TrayMenu::startProjectChosen, &menu, record("start"));
    QObject::connect(&menu, &TrayMenu::stopProjectChosen, &menu, record("stop"));
    QObject::connect(&menu, &TrayMenu::killProjectPortChosen, &menu, record("killPort"));

    const QList<QAction*> rows = menu.menu()->actions();
    // Sender and receiver share a thread, so the connections are direct. trigger() therefore fills
    // chosen before the comparison below.
    rows.at(3)->menu()->actions().at(2)->trigger();
    rows.at(4)->menu()->actions().at(2)->trigger();
    rows.at(4)->menu()->actions().at(3)->trigger();

    const QList<std::pair<QString, QUuid>> expected{
        {"start", projects[0].id}, {"stop", projects[1].id}, {"killPort", projects[1].id}};
    EXPECT_EQ(chosen, expected);
}

// The details read during the scan show when a process row is pointed at; the titles stay.
TEST(TrayMenu, ProcessRowsTellWhatTheyAreWhenPointedAt)
{
    // "shop" fills every detail field, the second node row leaves them all empty, and "web" is a
    // docker row whose command carries the container id.
    ProcessInfo shop = listedProcess(QStringLiteral("node"), 4242, 3000);
    shop.commandLine = QStringLiteral("node server.js");
    shop.workingFolder = QStringLiteral("/srv/shop");
    shop.user = QStringLiteral("www-data");
    shop.otherUser = true;
    shop.project = QStringLiteral("shop");
    const ProcessInfo unreadable = listedProcess(QStringLiteral("node"), 4243, 3001);
    ProcessInfo web = listedProcess(QStringLiteral("web"), 0, 8080, true);
    web.command = QStringLiteral("Docker: abc123def456");

    TrayMenu menu;
    menu.rebuild({shop, unreadable, web}, {});
    // QMenu hides action tooltips unless toolTipsVisible is set, so this must be on for any of
    // them to show.
    EXPECT_TRUE(menu.menu()->toolTipsVisible());
    EXPECT_THAT(describeMenu(menu.menu()),
                testing::IsSupersetOf({"node (PID: 4242, Port: 3000) {node 4242 3000 TCP}",
                                       "node (PID: 4243, Port: 3001) {node 4243 3001 TCP}",
                                       "web (PID: 0, Port: 8080) {web 0 8080 TCP docker}"}));

    EXPECT_EQ(shownToolTip(menu.menu(), QStringLiteral("node (PID: 4242, Port: 3000)")),
              QStringLiteral("Command: node server.js\nFolder: /srv/shop\nUser: www-data\nProject: shop"));
    // A docker row shows its name as the container and the text after "Docker: " in its command as
    // the ID.
    EXPECT_EQ(shownToolTip(menu.menu(), QStringLiteral("web (PID: 0, Port: 8080)")),
              QStringLiteral("Container: web\nID: abc123def456"));
    // Nothing could be read, and nothing else has a tooltip.
    EXPECT_EQ(shownToolTip(menu.menu(), QStringLiteral("node (PID: 4243, Port: 3001)")), QString());
    EXPECT_EQ(shownToolTip(menu.menu(), QStringLiteral("Kill All Processes")), QString());
    // Closes the menu so it does not stay open into later tests.
    menu.menu()->hide();
}

// A text, and how the menu shows it.
using TextCase = testsupport::Case<QString, QString>;

using MenuText = ::testing::TestWithParam<TextCase>;

TEST_P(MenuText, ElidesInTheMiddleAndWrapsAtTheWidth)
{
    const TextCase& c = GetParam();
    // One list serves both functions. Names starting with "elide" test elidedInMiddle at 9
    // characters, and the rest test wrappedLines at 10.
    if (QString(c.name).startsWith(QStringLiteral("elide")))
        EXPECT_EQ(elidedInMiddle(c.input, 9), c.expected);
    else
        EXPECT_EQ(wrappedLines(c.input, 10), c.expected);
}

// "abcdefghijklmnop" becomes 4 leading characters, the ellipsis and 4 trailing ones, 9 in all. In
// the surrogate case the fourth leading unit would split the emoji, so only "abc" is kept, giving
// 8 units. Wrapping drops the space at a break: "Folder: /srv/x" is 14 characters, so it splits
// into "Folder:" and "/srv/x".
INSTANTIATE_TEST_SUITE_P(
    Cases, MenuText,
    ::testing::Values(
        TextCase{"elideFits", QStringLiteral("123456789"), QStringLiteral("123456789")},
        TextCase{"elideLong", QStringLiteral("abcdefghijklmnop"), QStringLiteral("abcd\u2026mnop")},
        // A character outside the basic plane is kept whole or dropped whole.
        TextCase{"elideSurrogates", QStringLiteral("abc\U0001F600defghijk\U0001F600lm"),
                 QStringLiteral("abc\u2026\U0001F600lm")},
        TextCase{"wrapFits", QStringLiteral("short\nlines"), QStringLiteral("short\nlines")},
        TextCase{"wrapAtSpaces", QStringLiteral("one two three four"), QStringLiteral("one two\nthree four")},
        TextCase{"wrapPathsBeforeASlash", QStringLiteral("/srv/apps/shop/api"),
                 QStringLiteral("/srv/apps\n/shop/api")},
        TextCase{"wrapAnywhereElse", QStringLiteral("abcdefghijklmnopqrstuvwxyz"),
                 QStringLiteral("abcdefghij\nklmnopqrst\nuvwxyz")},
        TextCase{"wrapEachLine", QStringLiteral("Folder: /srv/x\nUser: www-data"),
                 QStringLiteral("Folder:\n/srv/x\nUser:\nwww-data")}),
    testsupport::CaseName());

// A long name neither widens the menu nor is lost: the row shows its two ends, the tooltip
// all of it, on lines that do not cover the neighbouring rows; the bus menu reads the same rows.
TEST(TrayMenu, LongTitlesAreShortenedAndShownWholeWhenPointedAt)
{
    const QString longName =
        QStringLiteral("storefront-") + QString(100, u'x') + QStringLiteral("-admin-panel");
    // 11 characters of "storefront-", 100 x's and 12 of "-admin-panel" make 123.
    ASSERT_EQ(longName.size(), 123);
    ProcessInfo server = listedProcess(longName, 4242, 3000);
    // 107 characters with spaces, long enough to need several tooltip lines.
    server.commandLine = QStringLiteral("node ") + QString(90, u'y') + QStringLiteral(" --port 3000");

    TrayMenu menu;
    menu.rebuild({server}, {makeProject(longName, PackageManager::npm, std::nullopt, false)});

    QStringList titles;
    // rows() holds the entries the bus menu reads. Their titles must contain the same shortened
    // texts as the widget menu.
    for (const MenuEntry& row : menu.rows())
        titles << row.text;
    const QString project = elidedInMiddle(longName, kMenuTitleLength);
    const QString row = elidedInMiddle(processTitle(server), kMenuTitleLength);
    EXPECT_THAT(titles, testing::IsSupersetOf({project, row}));
    // The shortened name is exactly kMenuTitleLength long and keeps both ends of the original.
    EXPECT_EQ(project.size(), kMenuTitleLength);
    EXPECT_TRUE(project.startsWith(QStringLiteral("storefront-x")) &&
                project.endsWith(QStringLiteral("x-admin-panel")))
        << project.toStdString();
    // Cutting in the middle keeps the PID and port at the title's end.
    EXPECT_TRUE(row.endsWith(QStringLiteral("(PID: 4242, Port: 3000)"))) << row.toStdString();

    // Wrapping breaks lines where they had spaces; the characters are all there.
    const auto squeezed = [](QString text) { return text.remove(u' ').remove(u'\n'); };
    const QString processTip = shownToolTip(menu.menu(), row);
    // Removing spaces and newlines ignores where the wrap broke lines. Every character of the full
    // title must still start the tooltip.
    EXPECT_TRUE(squeezed(processTip).startsWith(squeezed(processTitle(server)))) << processTip.toStdString();
    EXPECT_TRUE(processTip.contains(QStringLiteral("Command: node"))) << processTip.toStdString();
    // Every row's tooltip, split at its newlines, must keep each line within
    // kMenuToolTipLineLength.
    for (const MenuEntry& entry : menu.rows()) {
        for (const QString& line : entry.toolTip.split(u'\n'))
            EXPECT_LE(line.size(), kMenuToolTipLineLength) << line.toStdString();
    }
    const QString projectTip = shownToolTip(menu.menu(), project);
    // The name has no spaces or slashes, and its hyphens are not break points. It splits only at
    // the width: 70 characters, then the remaining 53.
    EXPECT_EQ(projectTip, QString(longName).insert(70, u'\n'));
    menu.menu()->hide();
}
