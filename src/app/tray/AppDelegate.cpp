// SPDX-License-Identifier: MIT
#include "tray/AppDelegate.h"

#include "logging/Logger.h"
#include "settings/SettingsWindow.h"

AppDelegate::AppDelegate(const StatusBarController::Parts& parts, QObject* parent)
    : QObject(parent)
    , m_parts(parts)
{}

AppDelegate::~AppDelegate() = default;

void AppDelegate::applicationDidFinishLaunching()
{
    // A regular windowed application already: it has a window icon and a desktop entry, and
    // closing its last window does not quit it (set up in main).
    m_statusBarController = std::make_unique<StatusBarController>(m_parts);
}

void AppDelegate::applicationWillTerminate()
{
    if (!m_statusBarController)
        return;
    m_statusBarController->cleanup();
}

void AppDelegate::openLaunchWindow()
{
    m_launchWindow.reset(SettingsWindow::createLaunchWindow(m_parts.configuration, m_parts.projectActions));
    if (m_statusBarController)
        m_statusBarController->followMenuKeys(*m_launchWindow);
}

SettingsWindow* AppDelegate::settingsWindow() const
{
    return m_statusBarController ? m_statusBarController->settingsWindow() : nullptr;
}

void AppDelegate::activateRequested()
{
    // A second start of the program means the user is looking for it: show the settings.
    TW_LOG(m_parts.logger, LogLevel::info, QStringLiteral("Another start asked for the settings window"));
    // A window already on screen, the launch window or the one "Settings" opened, comes to
    // the front as it is; a second one beside it would only split the user's edits.
    for (SettingsWindow* shown : {m_launchWindow.get(), settingsWindow()}) {
        if (shown != nullptr && shown->isVisible()) {
            shown->bringToFront();
            return;
        }
    }
    if (m_statusBarController)
        m_statusBarController->openSettings();
}
