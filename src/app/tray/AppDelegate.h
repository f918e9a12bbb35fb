// SPDX-License-Identifier: MIT
#pragma once

#include "statusbar/StatusBarController.h"

#include <QObject>

#include <memory>

class SettingsWindow;

// Creates the status-bar controller once the event loop runs and tears it down at quit.
// Everything it and the windows it opens work with comes from the program's main.
class AppDelegate final : public QObject
{
    Q_OBJECT

public:
    explicit AppDelegate(const StatusBarController::Parts& parts, QObject* parent = nullptr);
    ~AppDelegate() override;

    StatusBarController* statusBarController() const { return m_statusBarController.get(); }
    SettingsWindow* launchWindow() const { return m_launchWindow.get(); }
    // The window "Settings" opened, if it did.
    SettingsWindow* settingsWindow() const;

    // Opens the settings window that the program shows at every start.
    void openLaunchWindow();

public Q_SLOTS:
    // Launching has finished: the event loop has started.
    void applicationDidFinishLaunching();
    // The application is about to quit.
    void applicationWillTerminate();
    // A second start of the program asked this one to come to the front: the settings window
    // already shown comes to the front, or one opens.
    void activateRequested();

private:
    StatusBarController::Parts m_parts;
    std::unique_ptr<SettingsWindow> m_launchWindow;
    std::unique_ptr<StatusBarController> m_statusBarController;
};
