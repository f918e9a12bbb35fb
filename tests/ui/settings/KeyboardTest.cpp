// SPDX-License-Identifier: MIT
// The settings by keyboard alone: the Tab order of every tab as a screen reader names its
// stops, the focus ring on each stop, Space and Return on the controls, and the window's keys.
#include "SeamFakes.h"
#include "SettingsTestSupport.h"

#include "settings/KeyboardAccess.h"
#include "settings/ProjectSettingsView.h"
#include "settings/SettingsView.h"
#include "settings/SettingsWindow.h"
#include "settings/SupportSettingsView.h"
#include "settings/TabButton.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QTest>

#include <functional>

namespace {

QString accessibleName(QWidget* widget)
{
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(widget);
    return face ? face->text(QAccessible::Name) : QString();
}

// The visible control of that accessible name below `root`.
QWidget* control(const QWidget* root, const QString& name)
{
    for (QWidget* widget : root->findChildren<QWidget*>()) {
        if (widget->focusPolicy() != Qt::NoFocus && widget->isVisible() && accessibleName(widget) == name)
            return widget;
    }
    ADD_FAILURE() << "no control named " << name.toStdString();
    return nullptr;
}

QWidget* shownRing(const QWidget* root)
{
    for (QWidget* ring : root->findChildren<QWidget*>(QStringLiteral("focusRing"))) {
        if (ring->isVisible())
            return ring;
    }
    return nullptr;
}

class KeyboardTest : public SettingsTest
{
protected:
    // A small fixture that gives every list of every tab an entry or two.
    void SetUp() override
    {
        configuration.setMonitoredPortRanges({{3000, 9999}, {8080, 8080}});
        configuration.setIgnoredPorts({5432});
        configuration.setIgnoredProcesses({QStringLiteral("kernel"), QStringLiteral("node")});
        ProjectConfig project;
        project.name = QStringLiteral("web");
        project.path = QStringLiteral("/srv/web");
        configuration.setProjects({project});
        saves.clear();
    }

    // From the tab's button round the window with Tab, naming every stop; on each one the
    // ring is drawn around the control, and it is a control (no stop that does nothing).
    QStringList walk(SettingsView& view)
    {
        auto* start = child<TabButton>(&view, QStringLiteral("tabButton%1").arg(view.selectedTab()));
        start->setFocus(Qt::TabFocusReason);
        QStringList names{accessibleName(start)};
        for (int press = 0; press < 40; ++press) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QWidget* now = QApplication::focusWidget();
            if (now == start)
                return names;
            names.append(accessibleName(now));
            EXPECT_TRUE(qobject_cast<QAbstractButton*>(now) || qobject_cast<QLineEdit*>(now) ||
                        qobject_cast<QComboBox*>(now))
                << "a stop that does nothing: " << now->metaObject()->className();
            const QWidget* ring = shownRing(&view);
            EXPECT_NE(ring, nullptr) << names.last().toStdString();
            if (ring) {
                const QRect around =
                    now->geometry().adjusted(-3, -3, 3, 3).intersected(now->parentWidget()->rect());
                EXPECT_EQ(ring->parentWidget(), now->parentWidget());
                EXPECT_EQ(ring->geometry(), around) << names.last().toStdString();
            }
        }
        ADD_FAILURE() << "Tab never came back to the tab bar";
        return names;
    }
};

TEST_F(KeyboardTest, TabFollowsTheReadingOrderOfEveryTab)
{
    const QList<std::pair<int, QStringList>> orders{
        {0, {"General", "Scan Interval", "Enable Notifications", "Docker Integration", "Start at Login"}},
        {1,
         {"Ports", "Delete range 3000–9999", "Delete port 8080", "Start Port", "End Port", "Single Port",
          "Delete ignored port 5432", "Ignored Port Number", "Development Ports (3000-9999)",
          "Web Ports (80, 443, 8080)", "Reset to Defaults"}},
        {2, {"Processes", "Remove kernel", "Remove node", "Process Name", "Add Process"}},
        {3, {"Projects", "Add Project", "Remove web"}},
        // The segments are one stop, at the chosen one; the arrow keys move among them.
        {4, {"Appearance", "System"}},
        {5, {"Support", "Buy Me a Coffee"}},
    };
    SettingsView view(configuration, 0, &alerts);
    view.show();
    view.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&view));
    for (const auto& [tab, expected] : orders) {
        SCOPED_TRACE(tab);
        view.setSelectedTab(tab);
        settle();
        EXPECT_EQ(walk(view), expected);
    }

    // The arrow keys move along the segments and choose, as in a group of radio buttons.
    view.setSelectedTab(4);
    settle();
    control(&view, "System")->setFocus(Qt::TabFocusReason);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Left);
    EXPECT_EQ(accessibleName(QApplication::focusWidget()), "Dark");
    EXPECT_NE(shownRing(&view), nullptr);
    EXPECT_EQ(configuration.appearanceMode(), AppearanceMode::dark);
    settle();
    EXPECT_EQ(walk(view), QStringList({"Appearance", "Dark"}));

    // A list built anew keeps the order: the new entry's trash button comes before the fields.
    view.setSelectedTab(1);
    settle();
    configuration.setMonitoredPortRanges({{3000, 9999}, {8080, 8080}, {5173, 5173}});
    settle();
    const QStringList names = walk(view);
    EXPECT_EQ(names.mid(0, 5), QStringList({"Ports", "Delete range 3000–9999", "Delete port 8080",
                                            "Delete port 5173", "Start Port"}));
    // The mouse hides the ring until the keyboard is used again.
    QTest::mouseClick(control(&view, "Start Port"), Qt::LeftButton);
    EXPECT_EQ(shownRing(&view), nullptr);
}

// Space and Return press every kind of button once. After a removal the focus goes to the
// field below the list, so a second press types there instead of removing the next entry.
TEST_F(KeyboardTest, SpaceAndReturnPressTheFocusedControl)
{
    struct Press
    {
        int tab;
        const char* name;
        Qt::Key key;
        std::function<bool(const Configuration&, const SettingsView&)> done;
        const char* focusAfter; // the accessible name of the control focused afterwards, or null
    };
    const QList<Press> presses{
        {0, "Docker Integration", Qt::Key_Space, [](auto& c, auto&) { return c.enableDockerIntegration(); },
         nullptr},
        {0, "Enable Notifications", Qt::Key_Return, [](auto& c, auto&) { return c.enableNotifications(); },
         nullptr},
        {1, "Delete range 3000–9999", Qt::Key_Space,
         [](auto& c, auto&) {
             return c.monitoredPortRanges() == QList<PortRange>{{8080, 8080}};
         },
         "Start Port"},
        {1, "Delete ignored port 5432", Qt::Key_Return,
         [](auto& c, auto&) { return c.ignoredPorts().isEmpty(); }, "Ignored Port Number"},
        {1, "Development Ports (3000-9999)", Qt::Key_Return,
         [](auto& c, auto&) { return c.monitoredPortRanges().size() == 3; }, nullptr},
        {2, "Remove kernel", Qt::Key_Space,
         [](auto& c, auto&) { return c.ignoredProcesses() == QSet<QString>{"node"}; }, "Process Name"},
        {2, "Remove node", Qt::Key_Return,
         [](auto& c, auto&) { return c.ignoredProcesses() == QSet<QString>{"kernel"}; }, "Process Name"},
        {3, "Remove web", Qt::Key_Return, [](auto& c, auto&) { return c.projects().isEmpty(); }, nullptr},
        {3, "Add Project", Qt::Key_Space,
         [](auto&, auto& v) {
             auto* projects = qobject_cast<ProjectSettingsView*>(v.content());
             return projects && projects->showingAddProject();
         },
         nullptr},
        {4, "Dark", Qt::Key_Space, [](auto& c, auto&) { return c.appearanceMode() == AppearanceMode::dark; },
         nullptr},
        {4, "System", Qt::Key_Return,
         [](auto& c, auto&) { return c.appearanceMode() == AppearanceMode::system; }, nullptr},
    };
    for (const Press& press : presses) {
        SCOPED_TRACE(press.name);
        SetUp();
        configuration.setEnableDockerIntegration(false);
        configuration.setEnableNotifications(false);
        configuration.setAppearanceMode(AppearanceMode::light);
        SettingsView view(configuration, press.tab, &alerts);
        view.show();
        view.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&view));
        QWidget* target = control(&view, QString::fromUtf8(press.name));
        ASSERT_NE(target, nullptr);
        target->setFocus(Qt::TabFocusReason);
        QTest::keyClick(target, press.key);
        settle();
        EXPECT_TRUE(press.done(configuration, view));
        if (press.focusAfter) {
            ASSERT_NE(QApplication::focusWidget(), nullptr);
            EXPECT_EQ(accessibleName(QApplication::focusWidget()), QString::fromUtf8(press.focusAfter));
        }
        if (auto* projects = qobject_cast<ProjectSettingsView*>(view.content());
            projects && projects->addProjectSheet())
            projects->addProjectSheet()->reject();
        settle();
    }

    // The Support tab's one button, with an opener that only records.
    RecordingUrlOpener opener;
    SupportSettingsView support(&opener, QStringLiteral("https://example.org/coffee"));
    new KeyboardAccess(&support); // what the settings view gives its tabs
    support.show();
    support.activateWindow();
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == &support; }, 5000));
    QWidget* coffee = control(&support, "Buy Me a Coffee");
    ASSERT_NE(coffee, nullptr);
    coffee->setFocus(Qt::TabFocusReason);
    QTest::keyClick(coffee, Qt::Key_Return);
    QTest::keyClick(coffee, Qt::Key_Space);
    EXPECT_EQ(opener.opened.size(), 2);
}

TEST_F(KeyboardTest, WindowKeysCloseTheWindowStepThroughTabsAndReachTheMenuCommands)
{
    SettingsWindow window(configuration, &alerts);
    window.present();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    SettingsView* view = window.view();
    const auto press = [](Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(QApplication::focusWidget(), key, modifiers);
        settle();
    };
    child<QLineEdit>(&window, "scanIntervalField")->setFocus(Qt::OtherFocusReason);

    const QList<std::tuple<Qt::Key, Qt::KeyboardModifiers, int>> steps{
        {Qt::Key_Tab, Qt::ControlModifier, 1},
        {Qt::Key_PageDown, Qt::ControlModifier, 2},
        {Qt::Key_PageUp, Qt::ControlModifier, 1},
        {Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier, 0},
        {Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier, 5}, // round to the last
        {Qt::Key_Tab, Qt::ControlModifier, 0},
    };
    for (const auto& [key, modifiers, tab] : steps) {
        press(key, modifiers);
        EXPECT_EQ(view->selectedTab(), tab) << QKeySequence(key | modifiers).toString().toStdString();
    }

    QSignalSpy refresh(view, &SettingsView::refreshRequested);
    QSignalSpy settings(view, &SettingsView::settingsRequested);
    QSignalSpy quit(view, &SettingsView::quitRequested);
    press(Qt::Key_R, Qt::ControlModifier);
    press(Qt::Key_Comma, Qt::ControlModifier);
    press(Qt::Key_Q, Qt::ControlModifier);
    EXPECT_EQ(refresh.count(), 1);
    EXPECT_EQ(settings.count(), 1);
    EXPECT_EQ(quit.count(), 1);

    press(Qt::Key_W, Qt::ControlModifier);
    EXPECT_FALSE(window.isVisible());
    window.present();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    press(Qt::Key_Escape);
    EXPECT_FALSE(window.isVisible());

    // With the sheet open, Escape closes the sheet first.
    window.present();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    view->setSelectedTab(3);
    settle();
    auto* projects = qobject_cast<ProjectSettingsView*>(view->content());
    ASSERT_NE(projects, nullptr);
    projects->showAddProject();
    AddProjectSheet* sheet = projects->addProjectSheet();
    ASSERT_NE(sheet, nullptr);
    sheet->activateWindow();
    ASSERT_TRUE(QTest::qWaitFor([sheet] { return QApplication::activeWindow() == sheet; }, 5000));
    press(Qt::Key_Escape);
    EXPECT_FALSE(projects->showingAddProject());
    EXPECT_TRUE(window.isVisible());
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == &window; }, 5000));
    press(Qt::Key_Escape);
    EXPECT_FALSE(window.isVisible());
}

// A sheet opened from the keyboard goes on with the keyboard: its first field has the ring at
// once. Opened with the mouse, it shows none until a key is pressed.
TEST_F(KeyboardTest, ASheetOpenedFromTheKeyboardShowsTheRingAtOnce)
{
    for (const bool byKeyboard : {true, false}) {
        SCOPED_TRACE(byKeyboard ? "keyboard" : "mouse");
        SettingsWindow window(configuration, &alerts);
        window.present();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        window.view()->setSelectedTab(3);
        settle();
        auto* projects = qobject_cast<ProjectSettingsView*>(window.view()->content());
        ASSERT_NE(projects, nullptr);
        QWidget* add = control(projects, QStringLiteral("Add Project"));
        ASSERT_NE(add, nullptr);
        if (byKeyboard) {
            add->setFocus(Qt::TabFocusReason);
            QTest::keyClick(add, Qt::Key_Space);
        } else {
            QTest::mouseClick(add, Qt::LeftButton);
        }
        AddProjectSheet* sheet = projects->addProjectSheet();
        ASSERT_NE(sheet, nullptr);
        sheet->activateWindow();
        ASSERT_TRUE(QTest::qWaitFor([sheet] { return QApplication::activeWindow() == sheet; }, 5000));
        settle();
        const QWidget* ring = shownRing(sheet);
        EXPECT_EQ(ring != nullptr, byKeyboard);
        if (ring) {
            EXPECT_EQ(ring->parentWidget(), QApplication::focusWidget()->parentWidget());
        }
        sheet->reject();
    }
}

} // namespace
