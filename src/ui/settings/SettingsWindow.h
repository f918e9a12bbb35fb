// SPDX-License-Identifier: MIT
#pragma once

#include "settings/SettingsView.h"

#include <QWidget>

class AlertPresenter;
class Configuration;
class ProjectActions;

// A top-level window hosting a SettingsView on the General tab. Closing it only hides it,
// so the same window can be shown again.
class SettingsWindow final : public QWidget
{
    Q_OBJECT

public:
    // The size the window opens at: the smallest its view allows.
    static constexpr QSize contentSize = SettingsView::minimumContentSize;

    // `alerts` and `projectActions` go to the view (see SettingsView).
    explicit SettingsWindow(Configuration& configuration, AlertPresenter* alerts = nullptr,
                            ProjectActions* projectActions = nullptr, QWidget* parent = nullptr);

    // The window the program opens at launch: shown at once at 750 × 500, placed by the
    // window manager. The caller owns it.
    static SettingsWindow* createLaunchWindow(Configuration& configuration,
                                              ProjectActions* projectActions = nullptr);

    // Shows the reusable window: back at 750 × 500 whatever size the user gave it,
    // restored if minimised, raised and activated. It is centred on the screen the first
    // time only; later it comes back where the user left it.
    void present();
    // Brings the window, as it is, in front of the others: restored if minimised, raised and
    // activated, keeping its size and place.
    void bringToFront();

    SettingsView* view() const { return m_view; }

private:
    SettingsView* m_view;
    bool m_presented = false;
};
