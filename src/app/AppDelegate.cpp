// SPDX-License-Identifier: MIT
#include "app/AppDelegate.h"

#include "config/Configuration.h"
#include "logging/Logger.h"
#include "statusbar/StatusBarController.h"

AppDelegate::AppDelegate(QObject* parent)
    : QObject(parent)
{}

AppDelegate::~AppDelegate() = default;

void AppDelegate::applicationDidFinishLaunching()
{
    // A regular windowed application already: it has a window icon and a desktop entry, and
    // closing its last window does not quit it (set up in main).
    m_statusBarController = std::make_unique<StatusBarController>(Configuration::shared());
}

void AppDelegate::applicationWillTerminate()
{
    if (!m_statusBarController)
        return;
    m_statusBarController->cleanup();
}

void AppDelegate::activateRequested()
{
    // The settings window is brought to the front here once the program has one.
    TW_LOG(Logger::shared(), LogLevel::info,
           QStringLiteral("Another start of the program asked for its window"));
}
