// SPDX-License-Identifier: MIT
#pragma once

#include "config/Types.h"
#include "monitor/ProcessInfo.h"

#include <QList>
#include <QObject>
#include <QUuid>

#include <memory>
#include <optional>

class QAction;
class QMenu;

// The status item's menu: one persistent QMenu whose items are emptied and added again from
// the current processes and projects each time it is rebuilt. Choosing an item emits the
// matching signal; the item itself is passed where the command needs what it stands for.
// Each process row carries the entry's details as its tooltip.
class TrayMenu final : public QObject
{
    Q_OBJECT

public:
    explicit TrayMenu(QObject* parent = nullptr);
    ~TrayMenu() override;

    QMenu* menu() const { return m_menu.get(); }

    // Empties the menu and adds every item again.
    void rebuild(const QList<ProcessInfo>& processes, const QList<ProjectConfig>& projects);

    // The copy of the record a per-process item stands for; none for any other item.
    static std::optional<ProcessInfo> representedProcess(const QAction* item);
    // The id of the project a project command was built for; none for any other item.
    static std::optional<QUuid> projectId(const QAction* item);

    static QString headerTitle(qsizetype processCount);

Q_SIGNALS:
    void refreshChosen();
    void processChosen(QAction* item);
    void killAllChosen();
    void settingsChosen();
    void quitChosen();
    void startProjectChosen(QAction* item);
    void stopProjectChosen(QAction* item);
    void killProjectPortChosen(QAction* item);

private:
    void addProjectMenuItems(const QList<ProjectConfig>& projects);
    QAction* addDisabled(QMenu* menu, const QString& title);
    QAction* addProjectCommand(QMenu* submenu, const QString& title, const QUuid& id,
                               void (TrayMenu::*chosen)(QAction*));

    std::unique_ptr<QMenu> m_menu;
    // Found once, so that no opening of the menu touches the file system.
    QString m_homeFolder;
};
