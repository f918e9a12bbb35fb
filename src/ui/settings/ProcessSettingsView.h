// SPDX-License-Identifier: MIT
#pragma once

#include <QStringList>
#include <QWidget>

class Configuration;
class QLineEdit;
class QScrollArea;

// The "Processes" tab: the process names the monitor leaves out. Names are stored trimmed
// and in lower case, since the monitor compares them with lower-cased process names.
class ProcessSettingsView final : public QWidget
{
    Q_OBJECT

public:
    explicit ProcessSettingsView(Configuration& configuration, QWidget* parent = nullptr);

    // Blank input is ignored without a message and stays in the field.
    void addIgnoredProcess();
    // Removes the name as listed and its lower-case form.
    void removeIgnoredProcess(const QString& name);

    // The field's text, exactly as typed.
    QString newIgnoredProcess() const;

    // The names in the order the list shows them: by Unicode code point.
    static QStringList sortedNames(const QSet<QString>& names);

private:
    void showNames();

    Configuration& m_configuration;
    QLineEdit* m_processNameField = nullptr;
    QScrollArea* m_list = nullptr;
};
