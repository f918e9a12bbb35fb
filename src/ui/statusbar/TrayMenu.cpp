// SPDX-License-Identifier: MIT
#include "statusbar/TrayMenu.h"

#include "monitor/ProcessText.h"

#include <QAction>
#include <QKeySequence>
#include <QMenu>

namespace {

// A dynamic property rather than the action's data: data holds the represented record on
// process items, and a tag must never be mistaken for one.
constexpr const char* kProjectProperty = "tarnwickProject";

} // namespace

TrayMenu::TrayMenu(QObject* parent)
    : QObject(parent)
    , m_menu(std::make_unique<QMenu>())
    , m_homeFolder(canonicalHomeFolder())
{
    m_menu->setObjectName(QStringLiteral("trayMenu"));
    // Two separators in a row are part of the layout (around the projects section); Qt
    // would otherwise draw them as one.
    m_menu->setSeparatorsCollapsible(false);
    // A process row tells what the process is when pointed at; its title stays the same.
    m_menu->setToolTipsVisible(true);
}

TrayMenu::~TrayMenu() = default;

QString TrayMenu::headerTitle(qsizetype processCount)
{
    return menuHeaderTitle(processCount);
}

std::optional<ProcessInfo> TrayMenu::representedProcess(const QAction* item)
{
    if (item == nullptr)
        return std::nullopt;
    const QVariant data = item->data();
    if (data.metaType() != QMetaType::fromType<ProcessInfo>())
        return std::nullopt;
    return data.value<ProcessInfo>();
}

std::optional<QUuid> TrayMenu::projectId(const QAction* item)
{
    if (item == nullptr)
        return std::nullopt;
    const QVariant id = item->property(kProjectProperty);
    if (!id.isValid())
        return std::nullopt;
    return id.value<QUuid>();
}

bool TrayMenu::rebuild(const QList<ProcessInfo>& processes, const QList<ProjectConfig>& projects)
{
    QList<MenuEntry> rows = buildTrayMenuModel(processes, projects, m_homeFolder);
    QHash<QString, int> ids;
    assignIds(rows, QString(), ids);
    // Ids of rows that are gone are forgotten; the counter never goes back, so they stay unused.
    m_ids = std::move(ids);
    const bool changed = !sameRows(rows, m_rows);
    // The QMenu is drawn anew only when something in it would look or act differently.
    if (!changed && !m_menu->actions().isEmpty())
        return false;
    m_rows = std::move(rows);

    // Submenus are children of the menu, not actions it owns, so clear() alone would keep them.
    const QList<QMenu*> oldSubmenus = m_menu->findChildren<QMenu*>(Qt::FindDirectChildrenOnly);
    m_menu->clear();
    qDeleteAll(oldSubmenus);
    m_actions.clear();
    render(m_menu.get(), m_rows);

    if (changed) {
        ++m_revision;
        Q_EMIT layoutChanged(m_revision);
    }
    return changed;
}

void TrayMenu::assignIds(QList<MenuEntry>& rows, const QString& parentKey, QHash<QString, int>& ids)
{
    QHash<QString, int> seen;
    for (MenuEntry& row : rows) {
        row.identity = row.key();
        // Rows alike in everything (separators) are told apart by their place among their kind.
        const QString base = parentKey + u'/' + row.identity;
        const QString key = base + u'#' + QString::number(seen[base]++);
        int id = m_ids.value(key, 0);
        if (id == 0)
            id = m_nextId++;
        ids.insert(key, id);
        row.id = id;
        assignIds(row.children, key, ids);
    }
}

void TrayMenu::render(QMenu* menu, const QList<MenuEntry>& rows)
{
    for (const MenuEntry& row : rows) {
        switch (row.kind) {
        case MenuEntry::Kind::separator:
            menu->addSeparator();
            break;
        case MenuEntry::Kind::submenu: {
            auto* submenu = new QMenu(row.text, m_menu.get());
            render(submenu, row.children);
            QAction* item = menu->addMenu(submenu);
            if (!row.toolTip.isEmpty())
                item->setToolTip(row.toolTip);
            m_actions.insert(row.id, item);
            break;
        }
        case MenuEntry::Kind::item:
            m_actions.insert(row.id, addRow(menu, row));
            break;
        }
    }
}

QAction* TrayMenu::addRow(QMenu* menu, const MenuEntry& row)
{
    QAction* item = menu->addAction(row.text);
    item->setEnabled(row.enabled);
    if (!row.shortcut.isEmpty())
        item->setShortcut(row.shortcut);
    if (!row.toolTip.isEmpty())
        item->setToolTip(row.toolTip);
    if (row.process)
        item->setData(QVariant::fromValue(*row.process));
    if (row.project && row.command != MenuCommand::none)
        item->setProperty(kProjectProperty, QVariant::fromValue(*row.project));

    switch (row.command) {
    case MenuCommand::none:
        break;
    case MenuCommand::refresh:
        connect(item, &QAction::triggered, this, &TrayMenu::refreshChosen);
        break;
    case MenuCommand::killProcess:
        connect(item, &QAction::triggered, this, [this, item] { Q_EMIT processChosen(item); });
        break;
    case MenuCommand::killAll:
        connect(item, &QAction::triggered, this, &TrayMenu::killAllChosen);
        break;
    case MenuCommand::settings:
        connect(item, &QAction::triggered, this, &TrayMenu::settingsChosen);
        break;
    case MenuCommand::quit:
        connect(item, &QAction::triggered, this, &TrayMenu::quitChosen);
        break;
    case MenuCommand::startProject:
        connect(item, &QAction::triggered, this, [this, item] { Q_EMIT startProjectChosen(item); });
        break;
    case MenuCommand::stopProject:
        connect(item, &QAction::triggered, this, [this, item] { Q_EMIT stopProjectChosen(item); });
        break;
    case MenuCommand::killProjectPort:
        connect(item, &QAction::triggered, this, [this, item] { Q_EMIT killProjectPortChosen(item); });
        break;
    }
    return item;
}

const MenuEntry* TrayMenu::row(int id) const
{
    const auto find = [id](const auto& self, const QList<MenuEntry>& rows) -> const MenuEntry* {
        for (const MenuEntry& row : rows) {
            if (row.id == id)
                return &row;
            if (const MenuEntry* found = self(self, row.children))
                return found;
        }
        return nullptr;
    };
    return id == 0 ? nullptr : find(find, m_rows);
}

bool TrayMenu::activate(int id)
{
    const MenuEntry* entry = row(id);
    QAction* item = m_actions.value(id, nullptr);
    if (entry == nullptr || item == nullptr || entry->command == MenuCommand::none || !item->isEnabled())
        return false;
    item->trigger();
    return true;
}
