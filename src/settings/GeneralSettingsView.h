// SPDX-License-Identifier: MIT
#pragma once

#include <QWidget>

class Configuration;
class QCheckBox;
class QLineEdit;

// The "General" tab: the scan interval and the notification and Docker switches. It saves
// the configuration whenever one of its three fields changes to a different value.
class GeneralSettingsView final : public QWidget
{
    Q_OBJECT

public:
    explicit GeneralSettingsView(Configuration& configuration, QWidget* parent = nullptr);

    // Parses the field's text in the field's locale; text that is no number puts the
    // current value back.
    void commitScanInterval();

protected:
    void changeEvent(QEvent* event) override;

private:
    void showScanInterval();
    void scanIntervalChanged();
    void switchesChanged();

    Configuration& m_configuration;
    QLineEdit* m_scanIntervalField = nullptr;
    QCheckBox* m_notificationsSwitch = nullptr;
    QCheckBox* m_dockerSwitch = nullptr;

    // The values last seen, to tell a real change from a repeated assignment.
    double m_scanInterval;
    bool m_enableNotifications;
    bool m_enableDockerIntegration;
};
