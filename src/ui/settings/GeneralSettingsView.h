// SPDX-License-Identifier: MIT
#pragma once

#include <QWidget>

class AlertPresenter;
class Configuration;
class LoginItem;
class QCheckBox;
class QHBoxLayout;
class QLineEdit;
class QVBoxLayout;

// The "General" tab: the scan interval, the notification and Docker switches, and the
// start-at-login switch. It saves the configuration whenever one of its three fields changes
// to a different value; the login switch writes or removes the login item's autostart entry
// instead, and shows whether that entry exists.
class GeneralSettingsView final : public QWidget
{
    Q_OBJECT

public:
    // alerts: tells the user when the autostart entry cannot be written or removed.
    GeneralSettingsView(Configuration& configuration, LoginItem& loginItem, AlertPresenter& alerts,
                        QWidget* parent = nullptr);

    // Parses the field's text in the field's locale; text that is no number puts the
    // current value back.
    void commitScanInterval();

protected:
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    // The steps of building the tab, top to bottom.
    QHBoxLayout* intervalLine();
    QVBoxLayout* switchColumn();

    void showScanInterval();
    void scanIntervalChanged();
    void switchesChanged();
    void loginSwitchToggled(bool on);
    // Shows whether the autostart entry exists, which may have changed outside the program.
    void showLoginItem();

    Configuration& m_configuration;
    LoginItem& m_loginItem;
    AlertPresenter& m_alerts;
    QLineEdit* m_scanIntervalField = nullptr;
    QCheckBox* m_notificationsSwitch = nullptr;
    QCheckBox* m_dockerSwitch = nullptr;
    QCheckBox* m_loginSwitch = nullptr;

    // The values last seen, to tell a real change from a repeated assignment.
    double m_scanInterval;
    bool m_enableNotifications;
    bool m_enableDockerIntegration;
};
