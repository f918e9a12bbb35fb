// SPDX-License-Identifier: MIT
#pragma once

#include "config/Types.h"
#include "platform/LoginItem.h"

#include <QList>
#include <QWidget>

#include <memory>

class AlertPresenter;
class Configuration;
class FolderPicker;
class ProjectActions;
class TabButton;
class QVBoxLayout;

// The root of a settings window: the tab bar, a divider and the selected tab's content.
// The content is built anew whenever its tab is chosen, so nothing typed into a tab
// survives a switch. It applies the configured appearance to the whole application when it
// is first shown and whenever the appearance mode changes.
class SettingsView final : public QWidget
{
    Q_OBJECT

public:
    // The number of tabs in the bar, counted from the tab table.
    static const int tabCount;
    // The smallest the view, and so the window that hosts it, can be made.
    static constexpr QSize minimumContentSize{750, 500};

    // `alerts` shows the tabs' input errors; without one they appear as message boxes.
    // `projectActions` starts the projects added on the Projects tab; without one, an add
    // only stores the project.
    explicit SettingsView(Configuration& configuration, int selectedTab = 0, AlertPresenter* alerts = nullptr,
                          ProjectActions* projectActions = nullptr, QWidget* parent = nullptr);
    ~SettingsView() override;

    int selectedTab() const { return m_selectedTab; }
    // Choosing the tab already shown changes nothing.
    void setSelectedTab(int index);

    // The selected tab's content.
    QWidget* content() const { return m_content; }

Q_SIGNALS:
    // The tray menu's keys pressed in this view (Ctrl+R, Ctrl+, and Ctrl+Q): the status bar,
    // which this view cannot see, connects its commands to them.
    void refreshRequested();
    void settingsRequested();
    void quitRequested();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void showContent();
    // The button that takes the keyboard focus in the bar: the selected one, or the first.
    TabButton* focusableTab() const;
    void updateFocusStop();
    // The window's keys: closing, stepping through the tabs and the menu's commands.
    void addShortcuts();
    void appearanceModeChanged();
    void queueApplyAppearance();
    QWidget* makeContent(int index);

    Configuration& m_configuration;
    std::unique_ptr<AlertPresenter> m_ownAlerts;
    AlertPresenter* m_alerts;
    ProjectActions* m_projectActions;
    // One for the window, so that it opens again in the folder last chosen.
    std::unique_ptr<FolderPicker> m_folderPicker;
    // The user's own autostart entry for this program, shown by the General tab.
    LoginItem m_loginItem;
    int m_selectedTab;
    QList<TabButton*> m_tabButtons;
    QVBoxLayout* m_rootLayout = nullptr;
    QWidget* m_content = nullptr;
    AppearanceMode m_appearanceMode; // the value last seen, to tell a real change
    bool m_shown = false;
};
