// SPDX-License-Identifier: MIT
#include "statusbar/StatusBarController.h"

#include "config/Configuration.h"
#include "logging/Logger.h"
#include "platform/AppIdentifier.h"
#include "platform/ChildProcess.h"
#include "platform/Dispatch.h"
#include "projects/ProjectLauncher.h"
#include "settings/SettingsWindow.h"
#include "statusbar/DBusMenu.h"
#include "statusbar/ErrorPresenter.h"
#include "statusbar/StatusImage.h"
#include "statusbar/StatusNotifierItem.h"
#include "statusbar/TrayMenu.h"

#include <QAction>
#include <QCoreApplication>
#include <QCursor>
#include <QDBusConnection>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QMenu>
#include <QScreen>
#include <QTimer>
#include <QWidget>

namespace {

// Only a desktop session has panels; tests run offscreen and stay off the session bus.
bool onDesktop()
{
    const QString platform = QGuiApplication::platformName();
    return platform == QStringLiteral("xcb") || platform.startsWith(QStringLiteral("wayland"));
}

bool onWayland()
{
    return QGuiApplication::platformName().startsWith(QStringLiteral("wayland"));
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
    m_busMenu = new DBusMenu(*m_menu, m_logger, this);
    // A panel about to draw the menu gets the current rows, as an opening of the QMenu does.
    connect(m_busMenu, &DBusMenu::aboutToShowRequested, this, &StatusBarController::updateMenu);
    // Built once now so the menu is never empty, even where a tray shows it without asking.
    updateMenu();
    setupStatusItem();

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

// One item of the program's own on the session bus for every StatusNotifierItem host, and
// Qt's QSystemTrayIcon only as the XEmbed icon for trays without a watcher.
//
// Qt's QSystemTrayIcon becomes a StatusNotifierItem of Qt's own (with a menu on the bus
// built once, and no way to rebuild it on opening) whenever its platform theme says so as
// the icon is created: always on Wayland, and on X11 when a StatusNotifierWatcher is on the
// bus at that moment (Qt 6.4 asks once per run; later versions ask per icon). No public
// switch turns that off, and QT_QPA_PLATFORMTHEME only picks a theme that makes the same
// choice (or one that always makes its own item). So the icon is created only where that
// choice is certain to be XEmbed: on X11, at a moment without a watcher, and never before
// (QSystemTrayIcon::isSystemTrayAvailable() asks the theme too). It is then kept for the
// whole run and hidden while our item is registered; with a watcher from the start it is
// created the first time the watcher goes away.
void StatusBarController::setupStatusItem()
{
    if (!onDesktop()) {
        createXEmbedIcon();
        return;
    }
    startNotifierItem();
    if (!onWayland() && !StatusNotifierItem::watcherPresent())
        createXEmbedIcon();
}

void StatusBarController::createXEmbedIcon()
{
    if (m_statusItem)
        return;
    m_statusItem = std::make_unique<QSystemTrayIcon>();
    m_statusItem->setObjectName(QStringLiteral("statusItem"));
    m_statusItem->setIcon(statusItemImage());
    m_statusItem->setToolTip(QStringLiteral("Tarnwick+"));
    m_statusItem->setContextMenu(m_menu->menu());
    connect(m_statusItem.get(), &QSystemTrayIcon::activated, this, &StatusBarController::statusItemClicked);

    if (!QSystemTrayIcon::isSystemTrayAvailable() && !(m_notifierItem && m_notifierItem->isRegistered())) {
        const QString notice = QStringLiteral(
            "No system tray is available; Tarnwick+ keeps running and shows its icon when a tray appears.");
        TW_LOG(m_logger, LogLevel::warning, notice);
    }
    // Shown even without a tray: the item docks by itself when a tray host starts later.
    m_statusItem->setVisible(!(m_notifierItem && m_notifierItem->isRegistered()));
}

void StatusBarController::startNotifierItem()
{
    if (!QDBusConnection::sessionBus().isConnected())
        return;
    m_notifierItem =
        std::make_unique<StatusNotifierItem>(QString::fromLatin1(kAppIdentifier), QStringLiteral("Tarnwick+"),
                                             QString::fromLatin1(kAppIdentifier));
    m_notifierItem->setIcon(statusItemImage());
    m_notifierItem->setToolTip(QStringLiteral("Tarnwick+"));
    m_notifierItem->setMenu(m_busMenu, QString::fromLatin1(DBusMenu::kPath));
    connect(m_notifierItem.get(), &StatusNotifierItem::activated, this, &StatusBarController::menuRequested);
    connect(m_notifierItem.get(), &StatusNotifierItem::activationTokenProvided, this,
            [this](const QString& token) { m_activationToken = token; });
    // While a panel shows the item, an XEmbed icon beside it would show the program twice on
    // panels that host both kinds; without the watcher, the XEmbed icon comes (back).
    connect(m_notifierItem.get(), &StatusNotifierItem::registeredChanged, this, [this](bool registered) {
        TW_LOG(m_logger, LogLevel::info,
               registered
                   ? QStringLiteral("Registered with the StatusNotifierWatcher")
                   : QStringLiteral("No StatusNotifierWatcher holds the item; the XEmbed tray icon shows"));
        if (!registered && !onWayland())
            createXEmbedIcon();
        if (m_statusItem)
            m_statusItem->setVisible(!registered);
    });
    m_notifierItem->start();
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
        // A failure the user closed may show again once it comes back after this success.
        m_errorPresenter.scanSucceeded();
        // Panels that keep the exported menu hear of rows that changed (LayoutUpdated). An
        // open QMenu is left alone: rows must not move under the pointer.
        if (!m_menu->menu()->isVisible())
            updateMenu();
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
    // Logged every time, while the alert shows a lasting failure only until it is dismissed.
    TW_LOG(m_logger, LogLevel::error, description);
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
    m_notifierItem.reset();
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

QPoint StatusBarController::menuPosition(const QPoint& requested, const QPoint& pointer,
                                         const QList<ScreenArea>& screens)
{
    if (requested.isNull())
        return pointer;
    for (const ScreenArea& screen : screens) {
        if (!screen.geometry.contains(requested))
            continue;
        if (!screen.available.contains(requested))
            return pointer;
        // QMenu::popup keeps the whole menu on the screen from here.
        return requested;
    }
    return pointer;
}

void StatusBarController::menuRequested(const QPoint& pos)
{
    if (onWayland()) {
        // A Wayland client cannot place a window at a point of its choosing, and a popup needs
        // a window of ours to hang from; a QMenu shown without one becomes a titled window in
        // the middle of the screen. Hosts that draw the exported menu never get here.
        TW_LOG(m_logger, LogLevel::info,
               QStringLiteral(
                   "The panel asked for the menu without drawing it; the settings window opens instead"));
        openSettings();
        return;
    }
    QList<ScreenArea> screens;
    for (const QScreen* screen : QGuiApplication::screens())
        screens.append({screen->geometry(), screen->availableGeometry()});
    m_menu->menu()->popup(menuPosition(pos, QCursor::pos(), screens));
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

void StatusBarController::followMenuKeys(SettingsWindow& window)
{
    SettingsView* view = window.view();
    connect(view, &SettingsView::refreshRequested, this, &StatusBarController::refreshProcesses);
    connect(view, &SettingsView::settingsRequested, this, &StatusBarController::openSettings);
    connect(view, &SettingsView::quitRequested, this, &StatusBarController::quit);
}

void StatusBarController::openSettings()
{
    if (!m_settingsWindow) {
        m_settingsWindow = std::make_unique<SettingsWindow>(m_configuration, nullptr, m_projectActions);
        followMenuKeys(*m_settingsWindow);
    }
    // On Wayland a window gets the focus only with a token from the surface the user
    // clicked; the panel handed one over, and Qt reads it from here as the window asks to be
    // activated.
    if (!m_activationToken.isEmpty()) {
        qputenv("XDG_ACTIVATION_TOKEN", m_activationToken.toUtf8());
        m_activationToken.clear();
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
