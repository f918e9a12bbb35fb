// SPDX-License-Identifier: MIT
#include "MenuDescription.h"
#include "support/MemorySettingsStore.h"
#include "support/ProjectConfigs.h"
#include "support/RecordingLogSink.h"
#include "support/TestSupport.h"

#include "config/Configuration.h"
#include "logging/Logger.h"
#include "statusbar/DBusMenu.h"
#include "statusbar/StatusBarController.h"
#include "statusbar/TrayMenu.h"

#include <QAction>
#include <QMenu>
#include <QRegularExpression>
#include <QSignalSpy>
#include <gmock/gmock.h>

using ::testing::ElementsAreArray;

namespace {

// The exported layout in describeMenu's words, read only from what a host gets: labels
// (access-key marks taken out), enabled states, shortcuts, separators and submenus.
QStringList describeLayout(const DBusMenuLayoutItem& parent, const QString& indent = {})
{
    QStringList rows;
    for (const DBusMenuLayoutItem& item : parent.children) {
        const QVariantMap& p = item.properties;
        if (p.value(QStringLiteral("type")).toString() == QStringLiteral("separator")) {
            rows << indent + QStringLiteral("---");
            continue;
        }
        QString row =
            indent +
            p.value(QStringLiteral("label")).toString().replace(QStringLiteral("__"), QStringLiteral("_"));
        if (!p.value(QStringLiteral("enabled"), true).toBool())
            row += QStringLiteral(" (disabled)");
        if (p.contains(QStringLiteral("shortcut"))) {
            // Only the first key combination of the shortcut list is used, and the bus names for
            // the Control modifier and the comma key are turned into PortableText spellings, so
            // the keys {"Control", "comma"} become " [Ctrl+,]", as describeMenu writes them.
            QStringList keys = p.value(QStringLiteral("shortcut")).value<QList<QStringList>>().value(0);
            keys.replaceInStrings(QStringLiteral("Control"), QStringLiteral("Ctrl"));
            keys.replaceInStrings(QStringLiteral("comma"), QStringLiteral(","));
            row += QStringLiteral(" [%1]").arg(keys.join(u'+'));
        }
        // A submenu row gets " >" and its children follow it, indented two more spaces: the same
        // shape describeMenu gives a QMenu with submenus.
        if (p.value(QStringLiteral("children-display")).toString() == QStringLiteral("submenu")) {
            rows << row + QStringLiteral(" >") << describeLayout(item, indent + QStringLiteral("  "));
            continue;
        }
        rows << row;
    }
    return rows;
}

// Asks for the whole tree in one call: parent id 0, depth -1 and an empty property list. The
// revision it returns is not used here.
DBusMenuLayoutItem layoutOf(DBusMenu& bus)
{
    DBusMenuLayoutItem root;
    bus.GetLayout(0, -1, {}, root);
    return root;
}

// The id of the exported row labelled `label` (at any depth); 0 when there is none.
int idOf(const DBusMenuLayoutItem& parent, const QString& label)
{
    // Searches depth first, checking a row before its children, and returns the first row whose
    // label matches exactly. This is how rows inside project submenus, such as "Stop Server", are
    // found.
    for (const DBusMenuLayoutItem& item : parent.children) {
        if (item.properties.value(QStringLiteral("label")).toString() == label)
            return item.id;
        if (const int id = idOf(item, label))
            return id;
    }
    return 0;
}

// Each test gets a fresh TrayMenu and a DBusMenu exporting it, with a logger that writes into a
// recording sink.
class BusMenu : public ::testing::Test
{
protected:
    BusMenu()
    {
        // The logger follows the configuration's level; debug is switched on so that debug records
        // such as "item N was ignored" reach the sink.
        followLogLevel(logger, configuration);
        configuration.setLogLevel(LogLevel::debug);
    }

    Configuration configuration{std::make_shared<MemorySettingsStore>()};
    std::shared_ptr<RecordingLogSink> log = std::make_shared<RecordingLogSink>();
    Logger logger{log};
    TrayMenu menu;
    // Declared after menu and logger because it is built from both, and members are constructed in
    // declaration order.
    DBusMenu bus{menu, logger};
};

} // namespace

// One model, two renderers: the bus shows exactly the QMenu's rows.
TEST_F(BusMenu, ShowsTheRowsOfTheQMenu)
{
    const QList<ProjectConfig> projects{
        makeProject(QStringLiteral("api"), PackageManager::npm, 3000, true),
        makeProject(QStringLiteral("web"), PackageManager::npm, std::nullopt, false)};
    // The underscore in "my_server" checks how labels are escaped; two listed processes give the
    // title its count.
    menu.rebuild({listedProcess(QStringLiteral("node"), 4242, 3000),
                  listedProcess(QStringLiteral("my_server"), 77, 8080)},
                 projects);

    // Rendered from the same TrayMenu, so both lists come from one rebuild.
    QStringList expected = describeMenu(menu.menu());
    // The records the QActions carry are not shown; everything else is.
    expected.replaceInStrings(QRegularExpression(QStringLiteral(" \\{.*\\}$")), QString());
    const DBusMenuLayoutItem root = layoutOf(bus);
    EXPECT_THAT(describeLayout(root), ElementsAreArray(expected));
    // The root reports that its children form a submenu.
    EXPECT_EQ(root.properties.value(QStringLiteral("children-display")).toString(),
              QStringLiteral("submenu"));
    // An underscore in a name is doubled, or the host would take it for an access-key mark.
    EXPECT_NE(idOf(root, QStringLiteral("my__server (PID: 77, Port: 8080)")), 0);

    // A host may ask for one row, or for some properties only.
    const int quit = idOf(root, QStringLiteral("Quit Tarnwick+"));
    EXPECT_EQ(bus.GetProperty(quit, QStringLiteral("label")).variant().toString(),
              QStringLiteral("Quit Tarnwick+"));
    // Filtering by a property name returns only that key for the row, even though the row has more
    // properties.
    const DBusMenuItemList group = bus.GetGroupProperties({quit}, {QStringLiteral("enabled")});
    ASSERT_EQ(group.size(), 1);
    EXPECT_EQ(group.first().properties.keys(), QStringList{QStringLiteral("enabled")});
}

TEST_F(BusMenu, AClickRunsTheCommandOfTheQActionWithItsRecord)
{
    const QList<ProjectConfig> projects{makeProject(QStringLiteral("api"), PackageManager::npm, 3000, true)};
    menu.rebuild({listedProcess(QStringLiteral("node"), 4242, 3000),
                  listedProcess(QStringLiteral("ruby"), 4243, 4000)},
                 projects);
    QList<ProcessInfo> killed;
    QList<QUuid> stopped;
    int quits = 0;
    // Each handler reads the record its QAction carries, so the test sees what a click on the bus
    // would act on.
    QObject::connect(&menu, &TrayMenu::processChosen, &menu,
                     [&](QAction* item) { killed.append(*TrayMenu::representedProcess(item)); });
    QObject::connect(&menu, &TrayMenu::stopProjectChosen, &menu,
                     [&](QAction* item) { stopped.append(*TrayMenu::projectId(item)); });
    QObject::connect(&menu, &TrayMenu::quitChosen, &menu, [&] { ++quits; });

    const DBusMenuLayoutItem root = layoutOf(bus);
    // Three clicks on commands: a process row, a project's "Stop Server" inside the "api" submenu,
    // and Quit.
    for (const char* label : {"ruby (PID: 4243, Port: 4000)", "Stop Server", "Quit Tarnwick+"})
        bus.Event(idOf(root, QString::fromUtf8(label)), QStringLiteral("clicked"), QDBusVariant(QString()),
                  0);
    // Hovering and opening run nothing; a disabled row and a submenu run nothing either.
    bus.Event(idOf(root, QStringLiteral("node (PID: 4242, Port: 3000)")), QStringLiteral("hovered"),
              QDBusVariant(QString()), 0);
    // The title row is disabled, and "api" is a submenu row, so neither click may emit a signal.
    bus.Event(idOf(root, QStringLiteral("Tarnwick+ - 2 process(es)")), QStringLiteral("clicked"),
              QDBusVariant(QString()), 0);
    bus.Event(idOf(root, QStringLiteral("api")), QStringLiteral("clicked"), QDBusVariant(QString()), 0);

    // The clicks may take effect later, so the test waits until Quit, clicked last, has run before
    // it counts.
    ASSERT_TRUE(testsupport::waitUntil([&] { return quits == 1; }));
    // Only ruby was killed: the hovered node row added nothing.
    ASSERT_EQ(killed.size(), 1);
    EXPECT_EQ(killed.first().pid, 4243);
    EXPECT_EQ(killed.first().port, 4000);
    EXPECT_EQ(stopped, QList<QUuid>{projects.first().id});
}

// Ids outlive a rebuild only with their row: an id read before a listener went can never
// reach the row that took its place.
TEST_F(BusMenu, AnIdFromAnOlderLayoutWhoseRowIsGoneDoesNothing)
{
    menu.rebuild(
        {listedProcess(QStringLiteral("node"), 11, 3000), listedProcess(QStringLiteral("ruby"), 12, 4000)},
        {});
    const DBusMenuLayoutItem before = layoutOf(bus);
    // Both ids are read before the rebuild, as a host holding an old layout would hold them.
    const int node = idOf(before, QStringLiteral("node (PID: 11, Port: 3000)"));
    const int ruby = idOf(before, QStringLiteral("ruby (PID: 12, Port: 4000)"));

    // node ended and its pid came back as another listener on the same port.
    menu.rebuild(
        {listedProcess(QStringLiteral("python3"), 11, 3000), listedProcess(QStringLiteral("ruby"), 12, 4000)},
        {});
    const DBusMenuLayoutItem after = layoutOf(bus);
    // ruby's row is unchanged and keeps its id. python3 has the same pid and port as node, but it
    // is a new row with a new id.
    EXPECT_EQ(idOf(after, QStringLiteral("ruby (PID: 12, Port: 4000)")), ruby);
    EXPECT_NE(idOf(after, QStringLiteral("python3 (PID: 11, Port: 3000)")), node);

    QList<qint64> killed;
    QObject::connect(&menu, &TrayMenu::processChosen, &menu,
                     [&](QAction* item) { killed.append(TrayMenu::representedProcess(item)->pid); });
    // The stale node id matches no row, so the click is dropped and logged at debug level.
    bus.Event(node, QStringLiteral("clicked"), QDBusVariant(QString()), 0);
    bus.Event(ruby, QStringLiteral("clicked"), QDBusVariant(QString()), 0);
    ASSERT_TRUE(testsupport::waitUntil([&] { return !killed.isEmpty(); }));
    // Only ruby's click arrived, carrying pid 12.
    EXPECT_EQ(killed, QList<qint64>{12});
    EXPECT_THAT(log->recordStrings(LogLevel::debug),
                ::testing::Contains(
                    ::testing::HasSubstr(QStringLiteral("item %1 was ignored").arg(node).toStdString())));
}

TEST_F(BusMenu, TheRevisionMovesOnlyWhenRowsDiffer)
{
    QSignalSpy updates(&bus, &DBusMenu::LayoutUpdated);
    menu.rebuild({listedProcess(QStringLiteral("node"), 11, 3000)}, {});
    const uint first = menu.revision();
    // Going from no rows to one row is a change, so one LayoutUpdated is emitted.
    EXPECT_EQ(updates.size(), 1);
    // Identical rows leave the revision and the signal count unchanged.
    menu.rebuild({listedProcess(QStringLiteral("node"), 11, 3000)}, {});
    EXPECT_EQ(updates.size(), 1);
    menu.rebuild({}, {});
    ASSERT_EQ(updates.size(), 2);
    // The signal's first argument is the new revision: one more than after the first rebuild.
    EXPECT_EQ(updates.last().at(0).toUInt(), first + 1);
    DBusMenuLayoutItem root;
    // GetLayout returns the same revision that the signal carried.
    EXPECT_EQ(bus.GetLayout(0, -1, {}, root), first + 1);
}

TEST(MenuPosition, OpensAtTheGivenPointOnlyWhereItMeansAPlaceOnTheScreen)
{
    // One 1024 x 640 screen with a 32-pixel panel along the top, a second one to its right.
    const QList<StatusBarController::ScreenArea> screens{
        {QRect(0, 0, 1024, 640), QRect(0, 32, 1024, 608)},
        {QRect(1024, 0, 800, 600), QRect(1024, 0, 800, 600)}};
    // The pointer is the fallback position whenever the requested point cannot be used.
    const QPoint pointer(1000, 16);
    const struct
    {
        const char* name;
        QPoint requested;
        QPoint expected;
    } cases[] = {
        {"no point given", QPoint(), pointer},
        {"a point in the free area", QPoint(500, 300), QPoint(500, 300)},
        {"a point on the second screen", QPoint(1500, 500), QPoint(1500, 500)},
        {"a point in the panel's strip (relative to the bar)", QPoint(40, 12), pointer},
        {"a point outside every screen", QPoint(-30, 700), pointer},
    };
    // A null point, a point in the full geometry but outside the free area (y 12 lies inside the
    // 32-pixel panel), or a point on no screen all give the pointer. A point in any screen's free
    // area is kept as given.
    for (const auto& c : cases)
        EXPECT_EQ(StatusBarController::menuPosition(c.requested, pointer, screens), c.expected) << c.name;
}
