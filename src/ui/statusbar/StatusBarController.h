// SPDX-License-Identifier: MIT
#pragma once

#include "monitor/ProcessMonitor.h"

#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QSystemTrayIcon>

#include <chrono>
#include <memory>

class Configuration;
class ErrorPresenter;
class Logger;
class ProjectActions;
class ProjectLauncher;
class DBusMenu;
class QAction;
class QTimer;
class SettingsWindow;
class StatusNotifierItem;
class TrayMenu;

// Everything the program shows in the tray: the status item, its menu, the refresh timer,
// and the menu commands. Created once when launching has finished.
class StatusBarController final : public QObject, public ProcessMonitorDelegate
{
    Q_OBJECT

public:
    // What the controller works with, built by the program's main and outliving it.
    struct Parts
    {
        Configuration& configuration;
        Logger& logger;
        ProcessMonitor& monitor;
        // Runs the project commands of the menu.
        ProjectLauncher& launcher;
        // Shows failures, one "Error" alert at a time.
        ErrorPresenter& errors;
        // Handed to the settings window: starts the projects added there. May be null.
        ProjectActions* projectActions = nullptr;
    };

    explicit StatusBarController(const Parts& parts, QObject* parent = nullptr);
    ~StatusBarController() override;

    struct Timing
    {
        // The fixed refresh period; the configured scan interval does not change it.
        std::chrono::milliseconds refreshPeriod{5000};
    };
    // Tests shorten the period; the program keeps the fixed one.
    void setTiming(Timing timing);

    // ProcessMonitorDelegate
    void didUpdateProcesses() override;
    void didEncounterError(const QString& description) override;

    // Stops the refresh timer and removes the status item; run at termination.
    void cleanup();

    // The menu's keys (Ctrl+R, Ctrl+, and Ctrl+Q) also work while this window has the focus.
    void followMenuKeys(SettingsWindow& window);

    // Empties the menu and adds every item again from the current processes and projects.
    void updateMenu();

    // The XEmbed icon, for trays without a StatusNotifierWatcher; null while it is not
    // needed (on Wayland, or while a watcher has been there since the start).
    QSystemTrayIcon* statusItem() const { return m_statusItem.get(); }
    // The program's StatusNotifierItem; null off a desktop session or without a session bus.
    StatusNotifierItem* notifierItem() const { return m_notifierItem.get(); }
    TrayMenu* menu() const { return m_menu; }
    // The menu as exported on the session bus.
    DBusMenu* busMenu() const { return m_busMenu; }
    ProcessMonitor& processMonitor() const { return m_processMonitor; }
    ProjectLauncher& projectLauncher() const { return m_projectLauncher; }
    // The running timer's period; zero once cleaned up.
    std::chrono::milliseconds refreshPeriod() const;
    SettingsWindow* settingsWindow() const { return m_settingsWindow.get(); }

public Q_SLOTS:
    void menuWillOpen();
    void statusItemClicked(QSystemTrayIcon::ActivationReason reason);
    // A host asked the program itself to show the menu at pos (null: it did not say where).
    void menuRequested(const QPoint& pos);

    void killProcess(QAction* sender);
    void killAllProcesses();
    void refreshProcesses();
    void quit();
    void openSettings();

    void startProject(QAction* sender);
    void stopProject(QAction* sender);
    void killProjectPort(QAction* sender);

public:
    // A screen's whole area and the part panels leave free.
    struct ScreenArea
    {
        QRect geometry;
        QRect available;
    };
    // Where a menu asked for at requested opens: there, kept inside the screen's free area,
    // unless the point is null, no place on any screen, or in a panel's own strip (hosts that
    // pass coordinates relative to their bar), where it opens at the pointer.
    static QPoint menuPosition(const QPoint& requested, const QPoint& pointer,
                               const QList<ScreenArea>& screens);

private:
    void setupStatusItem();
    void createXEmbedIcon();
    void startNotifierItem();
    void showError(const QString& description);

    Configuration& m_configuration;
    std::unique_ptr<QSystemTrayIcon> m_statusItem;
    std::unique_ptr<StatusNotifierItem> m_notifierItem;
    TrayMenu* m_menu = nullptr;
    DBusMenu* m_busMenu = nullptr;
    // The token a host handed over for the next window the menu opens (Wayland focus).
    QString m_activationToken;
    ProcessMonitor& m_processMonitor;
    Logger& m_logger;
    // Project servers started in this run; their commands come from the menu.
    ProjectLauncher& m_projectLauncher;
    ProjectActions* m_projectActions;
    // Created by the first "Settings" and reused for the rest of the run.
    std::unique_ptr<SettingsWindow> m_settingsWindow;
    QTimer* m_timer = nullptr;
    Timing m_timing;

    ErrorPresenter& m_errorPresenter;
};
