// SPDX-License-Identifier: MIT
#pragma once

#include "SeamFakes.h"
#include "SettingsTestSupport.h"

#include "settings/AddProjectSheet.h"
#include "settings/ProjectSettingsView.h"

#include <QApplication>
#include <QPushButton>
#include <QTest>

#include <memory>

// A shown Projects tab with recording seams.
class ProjectsTest : public SettingsTest
{
protected:
    RecordingProjectActions actions;
    FakeFolderPicker folders;
    std::unique_ptr<ProjectSettingsView> view;

    void SetUp() override
    {
        view = std::make_unique<ProjectSettingsView>(configuration, &actions, &folders);
        view->resize(750, 460);
        view->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
    }

    // Presses "Add Project" and waits until the sheet takes the keyboard.
    AddProjectSheet* openSheet()
    {
        QTest::mouseClick(child<QPushButton>(view.get(), "addProjectButton"), Qt::LeftButton);
        AddProjectSheet* sheet = view->addProjectSheet();
        EXPECT_NE(sheet, nullptr);
        if (!sheet)
            return nullptr;
        sheet->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(sheet));
        // The widgets' own idea of the active window follows a little later; keys typed
        // before would reach the window behind.
        EXPECT_TRUE(QTest::qWaitFor([sheet] { return QApplication::activeWindow() == sheet; }, 5000));
        return sheet;
    }

    static ProjectConfig project(const QString& name, const QString& path, bool isRunning = false,
                                 std::optional<qint64> port = std::nullopt,
                                 PackageManager manager = PackageManager::npm)
    {
        ProjectConfig result;
        result.name = name;
        result.path = path;
        result.isRunning = isRunning;
        result.port = port;
        result.packageManager = manager;
        return result;
    }
};
