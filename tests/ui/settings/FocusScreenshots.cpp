// SPDX-License-Identifier: MIT
// Not a test: every tab in the light and the dark appearance with the keyboard's focus ring
// on one of its controls (a Remove link, a segment, a trash button among them). Run by
// scripts/settings-screenshots.sh under a virtual X display.
#include "ScreenshotSupport.h"
#include "SettingsTestSupport.h"

#include "settings/Appearance.h"
#include "settings/SettingsWindow.h"
#include "settings/TabButton.h"

#include <QAccessible>
#include <QApplication>
#include <QTest>

namespace {

QString accessibleName(QWidget* widget)
{
    QAccessibleInterface* face = widget ? QAccessible::queryAccessibleInterface(widget) : nullptr;
    return face ? face->text(QAccessible::Name) : QString();
}

TEST_F(SettingsTest, DISABLED_ScreenshotsFocus)
{
    configuration.setMonitoredPortRanges({{3000, 9999}, {8080, 8080}});
    configuration.setIgnoredPorts({5432});
    ProjectConfig project;
    project.name = QStringLiteral("web-client");
    project.path = QStringLiteral("/home/developer/code/web-client");
    configuration.setProjects({project});
    SettingsWindow window(configuration);
    // The control each tab's picture shows focused.
    const QList<std::pair<const char*, const char*>> stops{
        {"general", "Docker Integration"}, {"ports", "Delete range 3000–9999"},
        {"processes", "Remove kernel"},    {"projects", "Add Project"},
        {"appearance", nullptr},           {"support", "Buy Me a Coffee"},
    };
    for (AppearanceMode mode : {AppearanceMode::light, AppearanceMode::dark}) {
        const QString look = rawText(mode);
        configuration.setAppearanceMode(mode);
        window.present();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        const QPalette wanted =
            mode == AppearanceMode::dark ? darkAppearancePalette() : lightAppearancePalette();
        ASSERT_TRUE(QTest::qWaitFor([&] {
            return QApplication::palette().color(QPalette::Window) == wanted.color(QPalette::Window);
        }));
        pump();
        for (int index = 0; index < stops.size(); ++index) {
            window.view()->setSelectedTab(index);
            pump();
            auto* start = child<TabButton>(&window, QStringLiteral("tabButton%1").arg(index));
            start->setFocus(Qt::TabFocusReason);
            // The picker's stop is the chosen segment, named like the look.
            const QString wantedStop = stops[index].second ? QString::fromUtf8(stops[index].second)
                                                           : look.left(1).toUpper() + look.mid(1);
            for (int press = 0; press < 20 && accessibleName(QApplication::focusWidget()) != wantedStop;
                 ++press)
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            EXPECT_EQ(accessibleName(QApplication::focusWidget()), wantedStop);
            pump();
            saveScreenshot(window.grab(),
                           QStringLiteral("%1-focus-tab%2-%3").arg(look).arg(index).arg(stops[index].first));
        }
        // The same with the focus in the tab bar.
        window.view()->setSelectedTab(0);
        pump();
        child<TabButton>(&window, "tabButton0")->setFocus(Qt::TabFocusReason);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right);
        pump();
        saveScreenshot(window.grab(), QStringLiteral("%1-focus-tab-bar").arg(look));
    }
}

} // namespace
