// SPDX-License-Identifier: MIT
#pragma once

#include "config/Types.h"

#include <QWidget>

class Configuration;
class QButtonGroup;
class QGroupBox;
class QHBoxLayout;
class QVBoxLayout;

// The "Appearance" tab: light, dark or following the desktop, and the legend of status
// icons. It only edits and saves the choice; the settings view applies it.
class AppearanceSettingsView final : public QWidget
{
    Q_OBJECT

public:
    explicit AppearanceSettingsView(Configuration& configuration, QWidget* parent = nullptr);

    // A segment of the picker; the one already chosen changes nothing.
    void chooseAppearanceMode(AppearanceMode mode);

    // The description of a mode row.
    static QString modeDescription(AppearanceMode mode);

private:
    // The steps of building the tab, top to bottom.
    QHBoxLayout* modePicker();
    static QVBoxLayout* modeDescriptions();
    static QGroupBox* iconLegend();

    void appearanceModeChanged();
    void showAppearanceMode();

    Configuration& m_configuration;
    AppearanceMode m_appearanceMode; // the value last seen, to tell a real change
    QButtonGroup* m_segments = nullptr;
};
