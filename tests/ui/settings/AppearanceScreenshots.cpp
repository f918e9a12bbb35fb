// SPDX-License-Identifier: MIT
// Not a test: renders the Projects, Appearance and Support tabs and the add-project sheet,
// and every tab again, in the light and the dark appearance. Run by
// scripts/settings-screenshots.sh under a virtual X display.
#include "ScreenshotSupport.h"
#include "SettingsTestSupport.h"

#include "settings/AddProjectSheet.h"
#include "settings/Appearance.h"
#include "settings/ProjectSettingsView.h"
#include "settings/SettingsWindow.h"
#include "settings/TabButton.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

namespace {

// Fills only the fields a project row shows. The id and every other field keep ProjectConfig's
// defaults.
ProjectConfig project(const QString& name, const QString& path, PackageManager manager, bool running,
                      std::optional<qint64> port)
{
    ProjectConfig result;
    result.name = name;
    result.path = path;
    result.packageManager = manager;
    result.isRunning = running;
    result.port = port;
    return result;
}

// Google Test skips it by default because of the DISABLED_ prefix. It runs only when disabled
// tests are asked for.
TEST_F(SettingsTest, DISABLED_ScreenshotsLightAndDark)
{
    configuration.setEnableNotifications(true);
    SettingsWindow window(configuration);
    // These are file-name parts, indexed by tab button number 0 to 5.
    const char* names[] = {"general", "ports", "processes", "projects", "appearance", "support"};
    for (AppearanceMode mode : {AppearanceMode::light, AppearanceMode::dark}) {
        const QString look = rawText(mode);
        configuration.setAppearanceMode(mode);
        // Each pass starts from an empty project list, so the first tab screenshots show the empty
        // state.
        configuration.setProjects({});
        window.present();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        // The mode reaches the application palette through queued work, so the loop waits for the
        // window colour to match before any grab.
        const QPalette wanted =
            mode == AppearanceMode::dark ? darkAppearancePalette() : lightAppearancePalette();
        ASSERT_TRUE(QTest::qWaitFor([&] {
            return QApplication::palette().color(QPalette::Window) == wanted.color(QPalette::Window);
        }));
        pump();

        for (int index : {0, 1, 2, 3, 4, 5}) {
            QTest::mouseClick(child<TabButton>(&window, QStringLiteral("tabButton%1").arg(index)),
                              Qt::LeftButton);
            pump();
            saveScreenshot(window.grab(),
                           QStringLiteral("%1-tab%2-%3").arg(look).arg(index).arg(names[index]));
        }

        // The window switches to Projects first, so the rows set below are laid out in view.
        QTest::mouseClick(child<TabButton>(&window, "tabButton3"), Qt::LeftButton);
        pump();
        // There are three rows: running with a port, stopped with a long path and a port, and
        // running with no port.
        configuration.setProjects({
            project("web-client", "/home/developer/code/web-client", PackageManager::npm, true, 3000),
            project("api",
                    "/home/developer/code/services/internal/platform/payments/"
                    "api-gateway-with-a-rather-long-name/server/packages/main",
                    PackageManager::bun, false, 8080),
            project("docs", "/home/developer/code/docs", PackageManager::yarn, true, std::nullopt),
        });
        pump();
        saveScreenshot(window.grab(), QStringLiteral("%1-tab3-projects-rows").arg(look));

        // A long list with a name of 115 characters and no spaces, then a project added
        // to its end: one scroll bar, every row within the list, the new row in view.
        QList<ProjectConfig> many;
        many.append(project(QString(115, 'x'), "/home/developer/code/x", PackageManager::npm, true, 3001));
        for (int i = 0; i < 10; ++i)
            many.append(project(QStringLiteral("service-%1").arg(i), QStringLiteral("/srv/service-%1").arg(i),
                                PackageManager::pnpm, false, std::nullopt));
        configuration.setProjects(many);
        pump();
        // The list is scrolled to the top so the long first row is shown.
        child<QScrollArea>(&window, "projectList")->verticalScrollBar()->setValue(0);
        pump();
        saveScreenshot(window.grab(), QStringLiteral("%1-tab3-projects-long").arg(look));
        auto* projects = window.findChild<ProjectSettingsView*>();
        ASSERT_NE(projects, nullptr);
        // The project is added through the view rather than the sheet. The wait and pump let any
        // deferred scrolling finish before the grab.
        projects->addProject("newest", "/srv/newest", PackageManager::bun);
        QTest::qWait(100);
        pump();
        saveScreenshot(window.grab(), QStringLiteral("%1-tab3-projects-added").arg(look));
        configuration.setProjects({});
        pump();

        // The Ports tab right after "Add Port": the page stays where it was and the focus
        // stays in the field typed in.
        QTest::mouseClick(child<TabButton>(&window, "tabButton1"), Qt::LeftButton);
        pump();
        auto* single = child<QLineEdit>(&window, "singlePortField");
        // Focus goes to the field first, so the grab shows where it stays after Return adds port
        // 4321.
        single->setFocus(Qt::MouseFocusReason);
        QTest::keyClicks(single, "4321");
        QTest::keyClick(single, Qt::Key_Return);
        pump();
        saveScreenshot(window.grab(), QStringLiteral("%1-tab1-ports-after-add").arg(look));
        QTest::mouseClick(child<TabButton>(&window, "tabButton3"), Qt::LeftButton);
        pump();

        // The sheet is opened by the Projects tab's button, then found as a child of the window.
        QTest::mouseClick(child<QPushButton>(&window, "addProjectButton"), Qt::LeftButton);
        pump();
        auto* sheet = window.findChild<AddProjectSheet*>();
        ASSERT_NE(sheet, nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(sheet));
        pump();
        saveScreenshot(sheet->grab(), QStringLiteral("%1-sheet-empty").arg(look));
        QTest::keyClicks(child<QLineEdit>(sheet, "projectNameField"), "storefront");
        QTest::keyClicks(child<QLineEdit>(sheet, "projectPathField"), "/home/developer/code/storefront");
        // Index 3 is bun.
        child<QComboBox>(sheet, "packageManagerPicker")->setCurrentIndex(3);
        pump();
        saveScreenshot(sheet->grab(), QStringLiteral("%1-sheet-filled").arg(look));
        // grabWindow(0) captures the whole screen, so the sheet appears over the window with both
        // frames. This is skipped when the window has no screen.
        if (QScreen* screen = window.screen())
            saveScreenshot(screen->grabWindow(0), QStringLiteral("%1-sheet-over-window").arg(look));
        // Rejecting closes the sheet without adding anything, so the next mode's pass starts with
        // no sheet open.
        sheet->reject();
        pump();
    }
}

} // namespace
