// SPDX-License-Identifier: MIT
#include "statusbar/StatusBarController.h"

#include "config/Configuration.h"
#include "logging/Logger.h"
#include "platform/ChildProcess.h"
#include "platform/Dispatch.h"
#include "projects/ProjectLauncher.h"
#include "settings/SettingsWindow.h"
#include "statusbar/ErrorPresenter.h"
#include "statusbar/StatusImage.h"
#include "statusbar/StatusNotifierItem.h"
#include "statusbar/TrayMenu.h"

#include <QAction>
#include <QCoreApplication>
#include <QCursor>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QMenu>
#include <QTimer>
#include <QWidget>

namespace {

QPointer<StatusBarController>& sharedController()
{
    static QPointer<StatusBarController> controller;
    return controller;
}

// Only a desktop session has panels; tests run offscreen and stay off the session bus.
bool onDesktop()
{
    const QString platform = QGuiApplication::platformName();
    return platform == QStringLiteral("xcb") || platform.startsWith(QStringLiteral("wayland"));
}

// Main-thread steps are timed at debug level to check that a refresh never stalls the UI.
qint64 elapsedMicroseconds(const QElapsedTimer& clock)
{
    return clock.nsecsElapsed() / 1000;
}

} // namespace

StatusBarController::StatusBarController(const Parts& parts, QObject* parent)
    : QObject(parent)
    , m_configuration(parts.configuration)
    , m_processMonitor(parts.monitor)
    , m_logger(parts.logger)
    , m_projectLauncher(parts.launcher)
    , m_projectActions(parts.projectActions)
    , m_errorPresenter(parts.errors)
{
    sharedController() = this;
    setupStatusItem();

    m_menu = new TrayMenu(this);
    connect(m_menu->menu(), &QMenu::aboutToShow, this, &StatusBarController::menuWillOpen);
    connect(m_menu, &TrayMenu::refreshChosen, this, &StatusBarController::refreshProcesses);
    connect(m_menu, &TrayMenu::processChosen, this, &StatusBarController::killProcess);
    connect(m_menu, &TrayMenu::killAllChosen, this, &StatusBarController::killAllProcesses);
    connect(m_menu, &TrayMenu::settingsChosen, this, &StatusBarController::openSettings);
    connect(m_menu, &TrayMenu::quitChosen, this, &StatusBarController::quit);
    connect(m_menu, &TrayMenu::startProjectChosen, this, &StatusBarController::startProject);
    connect(m_menu, &TrayMenu::stopProjectChosen, this, &StatusBarController::stopProject);
    connect(m_menu, &TrayMenu::killProjectPortChosen, this, &StatusBarController::killProjectPort);
    // Built once now so the menu is never empty, even where a tray shows it without asking.
    updateMenu();
    if (m_statusItem)
        m_statusItem->setContextMenu(m_menu->menu());

    // A failed save is shown like any other failure; a lasting one is announced only once.
    connect(&m_configuration, &Configuration::saveFailed, this, &StatusBarController::showError);
    // What is watched has changed: the list should say so without waiting for the timer.
    for (const auto changed : {&Configuration::monitoredPortRangesChanged,
                               &Configuration::ignoredProcessesChanged, &Configuration::ignoredPortsChanged})
        connect(&m_configuration, changed, &m_processMonitor, &ProcessMonitor::refresh);

    m_processMonitor.setDelegate(this);
    m_processMonitor.refresh();

    m_timer = new QTimer(this);
    m_timer->setInterval(m_timing.refreshPeriod);
    // The controller is the connection's context: once it is gone the timer does nothing.
    // A tick that finds a cycle still running is skipped: cycles never pile up.
    connect(m_timer, &QTimer::timeout, this, [this] { m_processMonitor.refreshIfIdle(); });
    m_timer->start();
}

StatusBarController::~StatusBarController()
{
    // A publish already queued for the monitor must not reach a half-destroyed delegate.
    m_processMonitor.setDelegate(nullptr);
}

QPointer<StatusBarController> StatusBarController::shared()
{
    return sharedController();
}

void StatusBarController::setupStatusItem()
{
    // Qt settles D-Bus or XEmbed for the whole run when this icon is created; the same
    // question asked just before tells whether the icon will reach a watcher by itself.
    const bool followWatcher = onDesktop() && !StatusNotifierItem::hostAvailable();
    m_statusItem = std::make_unique<QSystemTrayIcon>();
    m_statusItem->setObjectName(QStringLiteral("statusItem"));
    m_statusItem->setIcon(statusItemImage());
    m_statusItem->setToolTip(QStringLiteral("Tarnwick+"));
    connect(m_statusItem.get(), &QSystemTrayIcon::activated, this, &StatusBarController::statusItemClicked);

    if (!QSystemTrayIcon::isSystemTrayAvailable()) {
        const QString notice = QStringLiteral(
            "No system tray is available; Tarnwick+ keeps running and shows its icon when a tray appears.");
        TW_LOG(m_logger, LogLevel::warning, notice);
    }
    // Shown even without a tray: the item docks by itself when a tray host starts later.
    m_statusItem->show();
    if (followWatcher)
        followLateStatusNotifierWatcher();
}

void StatusBarController::followLateStatusNotifierWatcher()
{
    m_lateStatusItem = std::make_unique<StatusNotifierItem>(QStringLiteral("Tarnwick+"),
                                                            QString::fromLatin1(kAppIdentifier));
    m_lateStatusItem->setIcon(statusItemImage());
    m_lateStatusItem->setToolTip(QStringLiteral("Tarnwick+"));
    connect(m_lateStatusItem.get(), &StatusNotifierItem::activated, this,
            [this](const QPoint& pos) { m_menu->menu()->popup(pos.isNull() ? QCursor::pos() : pos); });
    // While the panel shows this item, an XEmbed icon beside it would show the program twice
    // on panels that host both kinds; without the watcher, the XEmbed icon comes back.
    connect(m_lateStatusItem.get(), &StatusNotifierItem::registeredChanged, this, [this](bool registered) {
        if (m_statusItem)
            m_statusItem->setVisible(!registered);
        TW_LOG(m_logger, LogLevel::info,
               registered
                   ? QStringLiteral("Registered with a StatusNotifierWatcher that started after launch")
                   : QStringLiteral("The StatusNotifierWatcher left; back to the XEmbed tray icon"));
    });
    m_lateStatusItem->start();
}

void StatusBarController::setTiming(Timing timing)
{
    m_timing = timing;
    if (m_timer != nullptr)
        m_timer->setInterval(m_timing.refreshPeriod);
}

std::chrono::milliseconds StatusBarController::refreshPeriod() const
{
    if (m_timer == nullptr || !m_timer->isActive())
        return std::chrono::milliseconds{0};
    return m_timer->intervalAsDuration();
}

void StatusBarController::didUpdateProcesses()
{
    dispatch::onMain(this, [this] {
        if (!m_statusItem)
            return;
        // The image never depends on the processes. Setting the same image again would only
        // make the tray redraw it (and a StatusNotifierItem host fetch it anew) every cycle.
        if (!m_statusItem->icon().isNull())
            return;
        QElapsedTimer clock;
        clock.start();
        m_statusItem->setIcon(statusItemImage());
        TW_LOG(m_logger, LogLevel::debug,
               QStringLiteral("status image updated in %1 us").arg(elapsedMicroseconds(clock)));
    });
}

void StatusBarController::didEncounterError(const QString& description)
{
    dispatch::onMain(this, [this, description] { showError(description); });
}

void StatusBarController::showError(const QString& description)
{
    m_errorPresenter.showError(description);
}

void StatusBarController::cleanup()
{
    if (m_timer != nullptr) {
        m_timer->stop();
        delete m_timer;
        m_timer = nullptr;
    }
    m_lateStatusItem.reset();
    if (m_statusItem) {
        m_statusItem->hide();
        m_statusItem.reset();
    }
}

void StatusBarController::menuWillOpen()
{
    updateMenu();
}

void StatusBarController::updateMenu()
{
    QElapsedTimer clock;
    clock.start();
    const QList<ProcessInfo> processes = m_processMonitor.currentProcesses();
    m_menu->rebuild(processes, m_configuration.projects());
    TW_LOG(m_logger, LogLevel::debug,
           QStringLiteral("menu built with %1 processes in %2 us")
               .arg(processes.size())
               .arg(elapsedMicroseconds(clock)));
}

void StatusBarController::statusItemClicked(QSystemTrayIcon::ActivationReason reason)
{
    // Trays open the context menu on the right button only; the left button opens it too.
    if (reason == QSystemTrayIcon::Trigger)
        m_menu->menu()->popup(QCursor::pos());
}

void StatusBarController::killProcess(QAction* sender)
{
    const std::optional<ProcessInfo> process = TrayMenu::representedProcess(sender);
    if (!process)
        return;
    m_processMonitor.terminateProcess(*process);
}

void StatusBarController::killAllProcesses()
{
    m_processMonitor.terminateAllProcesses();
}

void StatusBarController::refreshProcesses()
{
    m_processMonitor.refresh();
}

void StatusBarController::quit()
{
    QCoreApplication::quit();
}

void StatusBarController::openSettings()
{
    if (!m_settingsWindow) {
        m_settingsWindow = std::make_unique<SettingsWindow>(m_configuration, nullptr, m_projectActions);
        // The menu's keys work in the settings window too.
        SettingsView* view = m_settingsWindow->view();
        connect(view, &SettingsView::refreshRequested, this, &StatusBarController::refreshProcesses);
        connect(view, &SettingsView::settingsRequested, this, &StatusBarController::openSettings);
        connect(view, &SettingsView::quitRequested, this, &StatusBarController::quit);
    }
    m_settingsWindow->present();
}

void StatusBarController::startProject(QAction* sender)
{
    if (const auto id = TrayMenu::projectId(sender))
        m_projectLauncher.startProject(*id);
}

void StatusBarController::stopProject(QAction* sender)
{
    if (const auto id = TrayMenu::projectId(sender))
        m_projectLauncher.stopProject(*id);
}

void StatusBarController::killProjectPort(QAction* sender)
{
    if (const auto id = TrayMenu::projectId(sender))
        m_projectLauncher.killProjectPort(*id);
}
