// SPDX-License-Identifier: MIT
#include "settings/SettingsWindow.h"

#include "settings/Accessibility.h"
#include "settings/SettingsView.h"

#include <QGuiApplication>
#include <QScreen>
#include <QStyle>
#include <QVBoxLayout>

SettingsWindow::SettingsWindow(Configuration& configuration, AlertPresenter* alerts,
                               ProjectActions* projectActions, QWidget* parent)
    : QWidget(parent, Qt::Window)
    , m_view(new SettingsView(configuration, 0, alerts, projectActions))
{
    setWindowTitle(QStringLiteral("Tarnwick+ Settings"));
    // A screen reader's window list names it as a window, not as a plain pane.
    accessibility::setRole(this, QAccessible::Window);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_view);
    // The window's minimum comes from the view's through the layout.
    resize(contentSize);
}

SettingsWindow* SettingsWindow::createLaunchWindow(Configuration& configuration,
                                                   ProjectActions* projectActions)
{
    // A launch window has no alert presenter and is visible as soon as it is returned.
    auto* window = new SettingsWindow(configuration, nullptr, projectActions);
    window->show();
    return window;
}

void SettingsWindow::present()
{
    // Clears minimised, maximised and full-screen states first, because resize has no visible
    // effect on a window in those states.
    setWindowState(windowState() & ~(Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen));
    resize(contentSize);
    // Centring happens only on the first call; later calls keep the window's position.
    if (!m_presented) {
        m_presented = true;
        // Without a primary screen the window is not centred. alignedRect centres contentSize
        // within the screen's available area, excluding panels.
        if (QScreen* screen = QGuiApplication::primaryScreen())
            setGeometry(QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, contentSize,
                                            screen->availableGeometry()));
    }
    bringToFront();
}

void SettingsWindow::bringToFront()
{
    // Clears only the minimised state, so a maximised window stays maximised.
    setWindowState(windowState() & ~Qt::WindowMinimized);
    show();
    raise();
    // show, raise and activate, in that order, so a hidden window is mapped before it is raised
    // and focused.
    activateWindow();
}
