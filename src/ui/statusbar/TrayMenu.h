// SPDX-License-Identifier: MIT
#pragma once

#include "config/Types.h"
#include "monitor/ProcessInfo.h"
#include "statusbar/TrayMenuModel.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QUuid>

#include <memory>
#include <optional>

class QAction;
class QMenu;

// The status item's menu: the rows built from the current processes and projects (one plain
// model, see TrayMenuModel.h) and one persistent QMenu drawn from them. The menu exported on
// the session bus draws the same rows and runs a row through activate(), so a command chosen
// on the bus is the QAction's own. Choosing an item emits the matching signal; the item
// itself is passed where the command needs what it stands for. Each process row carries
// the entry's details as its tooltip.
class TrayMenu final : public QObject
{
    Q_OBJECT

public:
    explicit TrayMenu(QObject* parent = nullptr);
    ~TrayMenu() override;

    QMenu* menu() const { return m_menu.get(); }

    // Builds the rows again and draws the QMenu anew. Returns whether any row differs from
    // the last build (then revision() has moved on and layoutChanged was emitted).
    bool rebuild(const QList<ProcessInfo>& processes, const QList<ProjectConfig>& projects);

    // The rows as last built, with their ids.
    const QList<MenuEntry>& rows() const { return m_rows; }
    // Counts the builds whose rows differed.
    uint revision() const { return m_revision; }
    // The row with this id in the current rows; null when there is none (0 is the root and
    // has none).
    const MenuEntry* row(int id) const;
    // Runs the command of the row with this id, as choosing its QAction does. False (and
    // nothing done) when the current rows hold no enabled command with that id, e.g. an id
    // from an older layout whose row is gone.
    bool activate(int id);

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
    // The rows differ from the previous build.
    void layoutChanged(uint revision);

private:
    void assignIds(QList<MenuEntry>& rows, const QString& parentKey, QHash<QString, int>& ids);
    void render(QMenu* menu, const QList<MenuEntry>& rows);
    QAction* addRow(QMenu* menu, const MenuEntry& row);

    std::unique_ptr<QMenu> m_menu;
    // Found once, so that no opening of the menu touches the file system.
    QString m_homeFolder;
    QList<MenuEntry> m_rows;
    uint m_revision = 1;
    // A row keeps its id for as long as it is in the menu; ids are never reused, so an id
    // that a host read before the row went can never reach another row.
    QHash<QString, int> m_ids;
    int m_nextId = 1;
    QHash<int, QAction*> m_actions;
};
