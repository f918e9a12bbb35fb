// SPDX-License-Identifier: MIT
#include "ControllerParts.h"
#include "MenuDescription.h"
#include "support/FakeProcessTable.h"
#include "support/MemorySettingsStore.h"
#include "support/RecordingLogSink.h"
#include "support/TestSupport.h"

#include "config/Configuration.h"
#include "platform/ChildProcess.h"
#include "settings/SettingsWindow.h"
#include "statusbar/DBusMenu.h"
#include "statusbar/ErrorPresenter.h"
#include "statusbar/StatusBarController.h"
#include "statusbar/TrayMenu.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QMenu>
#include <QMessageBox>
#include <QSignalSpy>
#include <QTest>
#include <gmock/gmock.h>

using namespace std::chrono_literals;
using ::testing::ElementsAre;

namespace {

// The fake monitor never runs a child process; a runner that cannot launch anything makes
// sure of it.
class NoProcesses final : public ProcessRunner
{
public:
    ProcessResult run(const ProcessSpec&) override
    {
        ProcessResult result;
        result.error = QStringLiteral("not in this test");
        return result;
    }
    std::shared_ptr<RunningChild> start(const ProcessSpec&, QString* error) override
    {
        *error = QStringLiteral("not in this test");
        return nullptr;
    }
};

// Records what the controller asks of the monitor and publishes whatever the test sets.
class FakeMonitor final : public ProcessMonitor
{
public:
    explicit FakeMonitor(Configuration& configuration)
        : ProcessMonitor(configuration, runner(), table(), logger())
    {}

    QList<ProcessInfo> currentProcesses() const override { return processes; }
    void refresh() override { ++refreshCount; }
    void refreshIfIdle() override { ++refreshCount; }
    void terminateProcess(const ProcessInfo& entry) override { terminated.append(entry); }
    void terminateAllProcesses() override { ++terminateAllCount; }

    QList<ProcessInfo> processes;
    int refreshCount = 0;
    int terminateAllCount = 0;
    QList<ProcessInfo> terminated;

private:
    static ProcessRunner& runner()
    {
        static NoProcesses none;
        return none;
    }
    static ProcessTable& table()
    {
        static FakeProcessTable empty;
        return empty;
    }
    static Logger& logger()
    {
        static Configuration configuration{std::make_shared<MemorySettingsStore>()};
        static Logger logger{std::make_shared<RecordingLogSink>()};
        return logger;
    }
};

class RecordingPresenter final : public ErrorPresenter
{
public:
    void showError(const QString& description) override { shown.append(description); }
    QStringList shown;
};

QAction* itemTitled(const QMenu* menu, const QString& title)
{
    for (QAction* item : menu->actions()) {
        if (item->text() == title)
            return item;
    }
    return nullptr;
}

class StatusBarControllerTest : public ::testing::Test
{
protected:
    StatusBarControllerTest()
    {
        auto fake = std::make_unique<FakeMonitor>(configuration);
        monitor = fake.get();
        parts = std::make_unique<ControllerParts>(configuration, presenter, std::move(fake));
        controller = std::make_unique<StatusBarController>(parts->parts());
    }

    // What the platform does just before the menu appears.
    QMenu* openMenu()
    {
        QMenu* menu = controller->menu()->menu();
        Q_EMIT menu->aboutToShow();
        return menu;
    }

    Configuration configuration{std::make_shared<MemorySettingsStore>()};
    RecordingPresenter presenter;
    FakeMonitor* monitor = nullptr;
    std::unique_ptr<ControllerParts> parts;
    std::unique_ptr<StatusBarController> controller;
};

} // namespace

TEST_F(StatusBarControllerTest, ConstructionShowsTheItemAndStartsTheFirstScan)
{
    ASSERT_NE(controller->statusItem(), nullptr);
    EXPECT_TRUE(controller->statusItem()->isVisible());
    EXPECT_FALSE(controller->statusItem()->icon().isNull());
    EXPECT_EQ(controller->statusItem()->contextMenu(), controller->menu()->menu());
    EXPECT_EQ(monitor->refreshCount, 1);
    EXPECT_EQ(monitor->delegate(), controller.get());
}

TEST_F(StatusBarControllerTest, RefreshPeriodIsFiveSecondsWhateverTheScanInterval)
{
    EXPECT_EQ(controller->refreshPeriod(), 5000ms);
    for (const double seconds : {1.0, 30.0}) {
        configuration.setScanInterval(seconds);
        EXPECT_EQ(controller->refreshPeriod(), 5000ms);
    }
}

TEST_F(StatusBarControllerTest, ChangingWhatIsWatchedAsksForARefresh)
{
    configuration.setMonitoredPortRanges({{4000, 4100}});
    configuration.setIgnoredProcesses({QStringLiteral("node")});
    configuration.setIgnoredPorts({4001});
    EXPECT_EQ(monitor->refreshCount, 4);
    configuration.setScanInterval(12.0); // steers nothing
    EXPECT_EQ(monitor->refreshCount, 4);
}

TEST_F(StatusBarControllerTest, TimerAsksForARefreshEachPeriod)
{
    // Started before the timer is, so that the elapsed time covers all of its periods.
    QElapsedTimer clock;
    clock.start();
    controller->setTiming({100ms});
    EXPECT_EQ(controller->refreshPeriod(), 100ms);
    // At least: on a loaded machine two periods may pass between two looks at the count.
    ASSERT_TRUE(testsupport::waitUntil([this] { return monitor->refreshCount >= 3; }, 20s));
    // Coarse timers may fire up to 5 % early, never much earlier.
    EXPECT_GE(clock.elapsed(), 190);
}

TEST_F(StatusBarControllerTest, EachOpeningShowsTheLatestProcessesAndProjects)
{
    EXPECT_THAT(describeMenu(openMenu()), ::testing::Contains("No processes found (disabled)"));

    monitor->processes = {listedProcess(QStringLiteral("node"), 11, 3000),
                          listedProcess(QStringLiteral("ruby"), 12, 4000)};
    ProjectConfig site;
    site.name = QStringLiteral("site");
    configuration.setProjects({site});
    const QStringList rows = describeMenu(openMenu());
    EXPECT_THAT(rows, ::testing::Contains("site >"));
    EXPECT_THAT(rows, ::testing::Contains("Tarnwick+ - 2 process(es) (disabled)"));
    EXPECT_THAT(rows, ::testing::Contains("ruby (PID: 12, Port: 4000) {ruby 12 4000 TCP}"));
}

TEST_F(StatusBarControllerTest, ChoosingAProcessKillsTheRecordItStandsFor)
{
    monitor->processes = {listedProcess(QStringLiteral("node"), 11, 3000),
                          listedProcess(QStringLiteral("ruby"), 12, 4000)};
    QMenu* menu = openMenu();
    // The list may change before the click; the item still carries the record it was built with.
    monitor->processes.clear();
    itemTitled(menu, QStringLiteral("ruby (PID: 12, Port: 4000)"))->trigger();

    ASSERT_EQ(monitor->terminated.size(), 1);
    EXPECT_EQ(monitor->terminated.at(0).name, QStringLiteral("ruby"));
    EXPECT_EQ(monitor->terminated.at(0).pid, 12);
    EXPECT_EQ(monitor->terminated.at(0).port, 4000);
}

TEST_F(StatusBarControllerTest, AnItemWithoutAProcessRecordKillsNothing)
{
    QAction bare;
    QAction foreign;
    foreign.setData(QStringLiteral("node (PID: 11, Port: 3000)"));
    QAction number;
    number.setData(11);
    for (QAction* item : {static_cast<QAction*>(nullptr), &bare, &foreign, &number})
        controller->killProcess(item);
    EXPECT_TRUE(monitor->terminated.isEmpty());
}

TEST_F(StatusBarControllerTest, KillAllAndRefreshReachTheMonitor)
{
    monitor->processes = {listedProcess(QStringLiteral("node"), 11, 3000)};
    QMenu* menu = openMenu();
    itemTitled(menu, QStringLiteral("Kill All Processes"))->trigger();
    itemTitled(menu, QStringLiteral("Refresh"))->trigger();
    EXPECT_EQ(monitor->terminateAllCount, 1);
    EXPECT_EQ(monitor->refreshCount, 2);
    EXPECT_TRUE(monitor->terminated.isEmpty());
}

TEST_F(StatusBarControllerTest, EveryErrorReachesThePresenter)
{
    controller->didEncounterError(QStringLiteral("lsof could not be started"));
    controller->didEncounterError(QStringLiteral("lsof could not be started"));
    controller->didEncounterError(QStringLiteral("Failed to stop Docker container: db"));
    ASSERT_TRUE(testsupport::waitUntil([this] { return presenter.shown.size() == 3; }));
    EXPECT_THAT(presenter.shown, ElementsAre("lsof could not be started", "lsof could not be started",
                                             "Failed to stop Docker container: db"));
}

TEST_F(StatusBarControllerTest, AFailedSaveIsShownOnceAsAnError)
{
    auto& store = static_cast<MemorySettingsStore&>(configuration.store());
    store.flushFailure = QStringLiteral("Could not save the settings to /x/tarnwick.conf: the disk is full.");
    configuration.saveSettings();
    configuration.saveSettings();
    EXPECT_THAT(presenter.shown,
                ElementsAre("Could not save the settings to /x/tarnwick.conf: the disk is full."));
}

TEST_F(StatusBarControllerTest, CleanupStopsTheTimerAndRemovesTheItem)
{
    controller->didUpdateProcesses(); // already queued when termination starts
    controller->cleanup();
    EXPECT_EQ(controller->statusItem(), nullptr);
    EXPECT_EQ(controller->refreshPeriod(), 0ms);
    // The queued update finds no item and does nothing; a later scan does nothing either.
    controller->didUpdateProcesses();
    QCoreApplication::processEvents();
    EXPECT_EQ(controller->statusItem(), nullptr);
}

TEST_F(StatusBarControllerTest, SettingsOpensOneWindowAndBringsItBackAtItsSize)
{
    QAction* settings = itemTitled(openMenu(), QStringLiteral("Settings"));
    ASSERT_NE(settings, nullptr);
    settings->trigger();
    SettingsWindow* window = controller->settingsWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->size(), SettingsWindow::contentSize);

    window->resize(900, 700);
    window->close();
    EXPECT_FALSE(window->isVisible());

    itemTitled(openMenu(), QStringLiteral("Settings"))->trigger();
    EXPECT_EQ(controller->settingsWindow(), window);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->size(), SettingsWindow::contentSize);
}

// Panels that draw the exported menu get the current rows as they open it, hear of rows
// that changed after a cycle, and a click there acts on the record its row was built with.
TEST_F(StatusBarControllerTest, TheMenuOnTheBusFollowsTheProcesses)
{
    DBusMenu* bus = controller->busMenu();
    ASSERT_NE(bus, nullptr);
    QSignalSpy updates(bus, &DBusMenu::LayoutUpdated);
    const auto labels = [bus] {
        DBusMenuLayoutItem root;
        bus->GetLayout(0, -1, {}, root);
        QMap<QString, int> ids;
        for (const DBusMenuLayoutItem& item : root.children)
            ids.insert(item.properties.value(QStringLiteral("label")).toString(), item.id);
        return ids;
    };

    monitor->processes = {listedProcess(QStringLiteral("node"), 11, 3000)};
    EXPECT_TRUE(bus->AboutToShow(0));
    EXPECT_TRUE(labels().contains(QStringLiteral("node (PID: 11, Port: 3000)")));
    EXPECT_EQ(updates.size(), 1);

    // A cycle with the same rows says nothing; one with another row sends LayoutUpdated.
    controller->didUpdateProcesses();
    QCoreApplication::processEvents();
    EXPECT_EQ(updates.size(), 1);
    monitor->processes.append(listedProcess(QStringLiteral("ruby"), 12, 4000));
    controller->didUpdateProcesses();
    ASSERT_TRUE(testsupport::waitUntil([&] { return updates.size() == 2; }));

    const int ruby = labels().value(QStringLiteral("ruby (PID: 12, Port: 4000)"));
    ASSERT_NE(ruby, 0);
    monitor->processes.clear();
    bus->Event(ruby, QStringLiteral("clicked"), QDBusVariant(QString()), 0);
    ASSERT_TRUE(testsupport::waitUntil([&] { return monitor->terminated.size() == 1; }));
    EXPECT_EQ(monitor->terminated.at(0).pid, 12);
    EXPECT_EQ(monitor->terminated.at(0).port, 4000);
}

// A project marked running by an earlier run: its commands take the port path through the
// monitor, since this run started no server for it.
TEST_F(StatusBarControllerTest, ProjectCommandsFromTheMenuReachTheProjectServers)
{
    ProjectConfig earlier;
    earlier.name = QStringLiteral("api");
    earlier.path = QStringLiteral("/srv/api");
    earlier.isRunning = true;
    earlier.port = 3000;
    configuration.setProjects({earlier});
    monitor->processes = {listedProcess(QStringLiteral("node"), 4242, 3000),
                          listedProcess(QStringLiteral("ruby"), 7, 4000)};

    QMenu* submenu = itemTitled(openMenu(), QStringLiteral("api"))->menu();
    ASSERT_NE(submenu, nullptr);
    itemTitled(submenu, QStringLiteral("Kill Port 3000"))->trigger();
    ASSERT_EQ(monitor->terminated.size(), 1);
    EXPECT_EQ(monitor->terminated.at(0).pid, 4242);
    EXPECT_TRUE(configuration.projects().at(0).isRunning); // "Kill Port" leaves the state alone

    submenu = itemTitled(openMenu(), QStringLiteral("api"))->menu();
    itemTitled(submenu, QStringLiteral("Stop Server"))->trigger();
    ASSERT_EQ(monitor->terminated.size(), 2);
    EXPECT_EQ(monitor->terminated.at(1).pid, 4242);
    EXPECT_FALSE(configuration.projects().at(0).isRunning);
    EXPECT_FALSE(configuration.projects().at(0).port.has_value());
}

namespace {

QList<QMessageBox*> visibleBoxes()
{
    QList<QMessageBox*> boxes;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* box = qobject_cast<QMessageBox*>(widget); box != nullptr && box->isVisible())
            boxes.append(box);
    }
    return boxes;
}

} // namespace

// A lasting failure reports itself every refresh: it must not stack up boxes. The open box
// shows the newest text, and after it is closed the next failure opens a box again.
TEST(MessageBoxErrorPresenter, OneWarningAtATimeShowingTheNewestFailure)
{
    MessageBoxErrorPresenter presenter;
    presenter.showError(QStringLiteral("lsof is not installed (Debian package: lsof)"));
    presenter.showError(QStringLiteral("Failed to stop Docker container: db"));
    presenter.showError(QStringLiteral("lsof did not answer within 20 s"));

    QList<QMessageBox*> boxes = visibleBoxes();
    ASSERT_EQ(boxes.size(), 1);
    QMessageBox* box = boxes.at(0);
    EXPECT_EQ(box, presenter.openAlert());
    EXPECT_EQ(box->windowTitle(), QStringLiteral("Error"));
    EXPECT_EQ(box->text(), QStringLiteral("Error"));
    EXPECT_EQ(box->icon(), QMessageBox::Warning);
    EXPECT_EQ(box->windowModality(), Qt::NonModal);
    EXPECT_EQ(box->informativeText(), QStringLiteral("lsof did not answer within 20 s"));

    // Closing deletes it; the next failure gets a box of its own.
    box->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(visibleBoxes().isEmpty());
    presenter.showError(QStringLiteral("second failure"));
    boxes = visibleBoxes();
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes.at(0)->informativeText(), QStringLiteral("second failure"));
    boxes.at(0)->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The alert blocks nothing: while it shows, the tray menu opens and its items work. Once the
// user has closed a lasting failure it stays closed, though every report of it is logged,
// until its text changes or a scan succeeds in between.
TEST(MessageBoxErrorPresenter, AClosedFailureStaysClosedUntilAScanSucceeds)
{
    Configuration configuration{std::make_shared<MemorySettingsStore>()};
    MessageBoxErrorPresenter presenter;
    auto fake = std::make_unique<FakeMonitor>(configuration);
    FakeMonitor* monitor = fake.get();
    ControllerParts parts(configuration, presenter, std::move(fake));
    StatusBarController controller(parts.parts());
    const auto settle = [] { QCoreApplication::sendPostedEvents(); };
    const auto closeBox = [&] {
        ASSERT_EQ(visibleBoxes().size(), 1);
        visibleBoxes().first()->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    };
    const QString lasting = QStringLiteral("lsof did not answer within 20 s");

    controller.didEncounterError(lasting);
    settle();
    ASSERT_EQ(visibleBoxes().size(), 1);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    QMenu* menu = controller.menu()->menu();
    menu->popup(QPoint(20, 20));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(menu));
    const int refreshes = monitor->refreshCount;
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(itemTitled(menu, "Refresh")).center());
    EXPECT_EQ(monitor->refreshCount, refreshes + 1);
    EXPECT_TRUE(visibleBoxes().first()->isVisible());

    closeBox();
    for (int i = 0; i < 3; ++i) {
        controller.didEncounterError(lasting);
        settle();
        EXPECT_TRUE(visibleBoxes().isEmpty()) << "report " << i;
    }
    EXPECT_THAT(
        parts.log->recordStrings(LogLevel::error),
        ::testing::AllOf(::testing::SizeIs(4), ::testing::Each(::testing::EndsWith(lasting.toStdString()))));

    // Another text is news; closed in turn, it stays closed until a scan has succeeded.
    const QString other = QStringLiteral("lsof is not installed (Debian package: lsof)");
    controller.didEncounterError(other);
    settle();
    ASSERT_EQ(visibleBoxes().size(), 1);
    EXPECT_EQ(visibleBoxes().first()->informativeText(), other);
    closeBox();
    controller.didEncounterError(other);
    settle();
    EXPECT_TRUE(visibleBoxes().isEmpty());
    controller.didUpdateProcesses();
    controller.didEncounterError(other);
    settle();
    ASSERT_EQ(visibleBoxes().size(), 1);
    closeBox();
}

// The whole path with the real monitor: a real listener shows in the menu, "Kill All
// Processes" ends it, and the next opening no longer lists it. The monitored range is the
// listener's port alone, so nothing else on the machine is ever touched.
TEST(StatusBarWithRealMonitor, KillAllEndsRealListeners)
{
    testsupport::StartedListener listener(testsupport::freeLoopbackPort());
    ASSERT_TRUE(listener.ready()) << qPrintable(listener.error());
    Configuration configuration{std::make_shared<MemorySettingsStore>()};
    configuration.setMonitoredPortRanges({PortRange{listener.port(), listener.port()}});
    RecordingPresenter presenter;
    ControllerParts parts(configuration, presenter);
    StatusBarController controller(parts.parts());
    QMenu* menu = controller.menu()->menu();

    ASSERT_TRUE(
        testsupport::waitUntil([&] { return !controller.processMonitor().currentProcesses().isEmpty(); }));
    Q_EMIT menu->aboutToShow();
    QList<qint64> listed;
    for (const QAction* item : menu->actions()) {
        if (const auto process = TrayMenu::representedProcess(item))
            listed.append(process->pid);
    }
    EXPECT_THAT(listed, ::testing::Contains(listener.pid()));

    itemTitled(menu, QStringLiteral("Kill All Processes"))->trigger();
    EXPECT_TRUE(testsupport::waitUntil([&] { return !testsupport::processAlive(listener.pid()); }));
    EXPECT_TRUE(
        testsupport::waitUntil([&] { return controller.processMonitor().currentProcesses().isEmpty(); }));
    Q_EMIT menu->aboutToShow();
    EXPECT_THAT(describeMenu(menu), ::testing::Contains("No processes found (disabled)"));
    EXPECT_TRUE(presenter.shown.isEmpty()) << qPrintable(presenter.shown.join(u'\n'));
}
