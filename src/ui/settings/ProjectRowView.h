// SPDX-License-Identifier: MIT
#pragma once

#include "config/Types.h"

#include <QWidget>

class Configuration;
class QAbstractButton;
class QHBoxLayout;
class QLabel;

// One project in the Projects tab: its package manager's symbol, name and path, whether its
// server runs (and on which port), and "Remove".
class ProjectRowView final : public QWidget
{
    Q_OBJECT

public:
    ProjectRowView(const ProjectConfig& project, Configuration& configuration, QWidget* parent = nullptr);

    // Shows the entry as it now stands; the list keeps a row per project id.
    void setProject(const ProjectConfig& project);

    const ProjectConfig& project() const { return m_project; }

    // "Remove": takes the entry out of the configuration. A running server is left alone.
    void remove();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void showProject();

    Configuration& m_configuration;
    ProjectConfig m_project;
    QHBoxLayout* m_iconFrame = nullptr;
    QLabel* m_icon = nullptr;
    QLabel* m_name = nullptr;
    QLabel* m_path = nullptr;
    QWidget* m_statusDot = nullptr;
    QLabel* m_running = nullptr;
    QLabel* m_stopped = nullptr;
    QLabel* m_port = nullptr;
    QAbstractButton* m_removeButton = nullptr;
};
