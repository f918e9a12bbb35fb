// SPDX-License-Identifier: MIT
#pragma once

#include <QObject>

#include <memory>

class SettingsWindow;
class StatusBarController;

// Creates the status-bar controller once the event loop runs and tears it down at quit.
class AppDelegate final : public QObject
{
    Q_OBJECT

public:
    explicit AppDelegate(QObject* parent = nullptr);
    ~AppDelegate() override;

    StatusBarController* statusBarController() const { return m_statusBarController.get(); }
    SettingsWindow* launchWindow() const { return m_launchWindow.get(); }

    // Opens the settings window that the program shows at every start.
    void openLaunchWindow();

public Q_SLOTS:
    // Launching has finished: the event loop has started.
    void applicationDidFinishLaunching();
    // The application is about to quit.
    void applicationWillTerminate();
    // A second start of the program asked this one to come to the front.
    void activateRequested();

private:
    std::unique_ptr<SettingsWindow> m_launchWindow;
    std::unique_ptr<StatusBarController> m_statusBarController;
};
