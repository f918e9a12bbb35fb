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
    return QStringLiteral("Tarnwick+ - %1 process(es)").arg(processCount);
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

QAction* TrayMenu::addDisabled(QMenu* menu, const QString& title)
{
    QAction* item = menu->addAction(title);
    item->setEnabled(false);
    return item;
}

QAction* TrayMenu::addProjectCommand(QMenu* submenu, const QString& title, const QUuid& id,
                                     void (TrayMenu::*chosen)(QAction*))
{
    QAction* item = submenu->addAction(title);
    item->setProperty(kProjectProperty, QVariant::fromValue(id));
    connect(item, &QAction::triggered, this, [this, item, chosen] { Q_EMIT(this->*chosen)(item); });
    return item;
}

void TrayMenu::rebuild(const QList<ProcessInfo>& processes, const QList<ProjectConfig>& projects)
{
    // Submenus are children of the menu, not actions it owns, so clear() alone would keep them.
    const QList<QMenu*> oldSubmenus = m_menu->findChildren<QMenu*>(Qt::FindDirectChildrenOnly);
    m_menu->clear();
    qDeleteAll(oldSubmenus);

    QAction* refresh = m_menu->addAction(QStringLiteral("Refresh"));
    refresh->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_R));
    connect(refresh, &QAction::triggered, this, &TrayMenu::refreshChosen);
    m_menu->addSeparator();

    addProjectMenuItems(projects);
    m_menu->addSeparator();

    addDisabled(m_menu.get(), headerTitle(processes.size()));
    m_menu->addSeparator();

    if (!processes.isEmpty()) {
        for (const ProcessInfo& process : processes) {
            QAction* item = m_menu->addAction(::processTitle(process));
            item->setData(QVariant::fromValue(process));
            // Read during the scan: nothing here waits on the process.
            item->setToolTip(processToolTip(process, m_homeFolder));
            connect(item, &QAction::triggered, this, [this, item] { Q_EMIT processChosen(item); });
        }
        m_menu->addSeparator();
        QAction* killAll = m_menu->addAction(QStringLiteral("Kill All Processes"));
        connect(killAll, &QAction::triggered, this, &TrayMenu::killAllChosen);
    } else {
        addDisabled(m_menu.get(), QStringLiteral("No processes found"));
    }
    m_menu->addSeparator();

    QAction* settings = m_menu->addAction(QStringLiteral("Settings"));
    settings->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Comma));
    connect(settings, &QAction::triggered, this, &TrayMenu::settingsChosen);

    QAction* quit = m_menu->addAction(QStringLiteral("Quit Tarnwick+"));
    // Spelled out: the platform's standard Quit key is empty on some desktops.
    quit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    connect(quit, &QAction::triggered, this, &TrayMenu::quitChosen);
}

void TrayMenu::addProjectMenuItems(const QList<ProjectConfig>& projects)
{
    if (projects.isEmpty())
        return;
    addDisabled(m_menu.get(), QStringLiteral("Projects"));

    for (const ProjectConfig& project : projects) {
        auto* submenu = new QMenu(project.name, m_menu.get());
        if (project.isRunning) {
            QString status = QStringLiteral("\u25CF Running");
            if (project.port)
                status += QStringLiteral(" on port %1").arg(*project.port);
            addDisabled(submenu, status);
            submenu->addSeparator();
            addProjectCommand(submenu, QStringLiteral("Stop Server"), project.id,
                              &TrayMenu::stopProjectChosen);
            if (project.port)
                addProjectCommand(submenu, QStringLiteral("Kill Port %1").arg(*project.port), project.id,
                                  &TrayMenu::killProjectPortChosen);
        } else {
            addDisabled(submenu, QStringLiteral("\u25CB Stopped"));
            submenu->addSeparator();
            addProjectCommand(submenu,
                              QStringLiteral("Start Server (%1)").arg(rawText(project.packageManager)),
                              project.id, &TrayMenu::startProjectChosen);
        }
        m_menu->addMenu(submenu);
    }
    m_menu->addSeparator();
}
