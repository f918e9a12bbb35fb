// SPDX-License-Identifier: MIT
#pragma once

#include <QWidget>

#include <initializer_list>
#include <optional>

class AlertPresenter;
class Configuration;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QVBoxLayout;
struct PortRange;

// The "Ports" tab: the monitored port ranges, the ignored ports and the quick-setup presets.
// Every input is checked by the integer rule on the text exactly as typed; a bad input is
// answered by the "Invalid Port Range" alert and leaves the fields as typed.
class PortSettingsView final : public QWidget
{
    Q_OBJECT

public:
    PortSettingsView(Configuration& configuration, AlertPresenter& alerts, QWidget* parent = nullptr);

    void addPortRange();
    void addSinglePort();
    void addIgnoredPort();
    void removeIgnoredPort(qint64 port);
    void addDevelopmentPorts();
    void addWebPorts();
    void resetPortDefaults();

    // The fields' texts, exactly as typed.
    QString newPortRangeStart() const;
    QString newPortRangeEnd() const;
    QString newSinglePort() const;
    QString newIgnoredPort() const;
    bool showingPortRangeError() const { return m_showingPortRangeError; }
    QString portRangeErrorMessage() const { return m_portRangeErrorMessage; }

private:
    QWidget* makeRangesSection();
    QWidget* makeIgnoredSection();
    QWidget* makeQuickSetupSection();
    void showRanges();
    void showIgnoredPorts();
    void fieldsEdited();
    void reportError(const QString& message);
    // The port typed in `text`, or nothing after the alert that says what is wrong with it.
    std::optional<qint64> checkedPort(const QString& text);
    // Adds a range to the monitored ones and saves.
    void appendRange(const PortRange& range);
    // After a successful add: empties `cleared` and leaves the keyboard in `typing`, where
    // the user goes on, with the page where it was.
    void addDone(QLineEdit* typing, std::initializer_list<QLineEdit*> cleared);

    Configuration& m_configuration;
    AlertPresenter& m_alerts;

    bool m_showingPortRangeError = false;
    QString m_portRangeErrorMessage;

    QLineEdit* m_startPortField = nullptr;
    QLineEdit* m_endPortField = nullptr;
    QLineEdit* m_singlePortField = nullptr;
    QLineEdit* m_ignoredPortField = nullptr;
    QPushButton* m_addRangeButton = nullptr;
    QPushButton* m_addPortButton = nullptr;
    QPushButton* m_addIgnoredPortButton = nullptr;
    QScrollArea* m_page = nullptr;
    QVBoxLayout* m_rangesBox = nullptr;
    QWidget* m_rangesList = nullptr;
    QVBoxLayout* m_ignoredBox = nullptr;
    QWidget* m_ignoredList = nullptr;
};
