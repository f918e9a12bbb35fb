// SPDX-License-Identifier: MIT
#pragma once

#include <QObject>

#include <memory>

class StatusBarController;

// Creates the status-bar controller once the event loop runs and tears it down at quit.
class AppDelegate final : public QObject
{
    Q_OBJECT

public:
    explicit AppDelegate(QObject* parent = nullptr);
    ~AppDelegate() override;

    StatusBarController* statusBarController() const { return m_statusBarController.get(); }

public Q_SLOTS:
    // Launching has finished: the event loop has started.
    void applicationDidFinishLaunching();
    // The application is about to quit.
    void applicationWillTerminate();
    // A second start of the program asked this one to come to the front.
    void activateRequested();

private:
    std::unique_ptr<StatusBarController> m_statusBarController;
};
