// SPDX-License-Identifier: MIT
#include "statusbar/TrayMenuModel.h"

#include "monitor/ProcessText.h"

namespace {

MenuEntry separator()
{
    MenuEntry entry;
    entry.kind = MenuEntry::Kind::separator;
    return entry;
}

MenuEntry disabled(const QString& text)
{
    MenuEntry entry;
    entry.text = text;
    entry.enabled = false;
    return entry;
}

MenuEntry command(const QString& text, MenuCommand command, const QKeySequence& shortcut = {})
{
    MenuEntry entry;
    entry.text = text;
    entry.command = command;
    entry.shortcut = shortcut;
    return entry;
}

MenuEntry projectCommand(const QString& text, MenuCommand kind, const QUuid& id)
{
    MenuEntry entry = command(text, kind);
    entry.project = id;
    return entry;
}

// The row's title, shortened where it is long; then the whole title heads the tooltip.
void setTitle(MenuEntry& row, const QString& title, const QString& details = {})
{
    // The row text is cut to kMenuTitleLength characters; only when that changed does the whole
    // title lead the tooltip, above the details. For a 75-character title with details D, the
    // tooltip reads the title, a newline, then D. For a title that fits, the tooltip is D alone,
    // which may be empty. Either way the tooltip is wrapped last.
    row.text = elidedInMiddle(title, kMenuTitleLength);
    QString toolTip = details;
    if (row.text != title)
        toolTip = details.isEmpty() ? title : title + u'\n' + details;
    row.toolTip = wrappedLines(toolTip, kMenuToolTipLineLength);
}

// A running project gets a status row, a separator and Stop Server, plus Kill Port only when a
// port is known. A stopped project gets a status row, a separator and Start Server naming its
// package manager.
MenuEntry projectSubmenu(const ProjectConfig& project)
{
    MenuEntry submenu;
    submenu.kind = MenuEntry::Kind::submenu;
    setTitle(submenu, project.name);
    submenu.project = project.id;
    if (project.isRunning) {
        QString status = QStringLiteral("\u25CF Running");
        // With port 3000 the status reads "… Running on port 3000"; without a port it ends at
        // "Running".
        if (project.port)
            status += QStringLiteral(" on port %1").arg(*project.port);
        submenu.children << disabled(status) << separator()
                         << projectCommand(QStringLiteral("Stop Server"), MenuCommand::stopProject,
                                           project.id);
        if (project.port)
            submenu.children << projectCommand(QStringLiteral("Kill Port %1").arg(*project.port),
                                               MenuCommand::killProjectPort, project.id);
    } else {
        submenu.children << disabled(QStringLiteral("\u25CB Stopped")) << separator()
                         << projectCommand(
                                QStringLiteral("Start Server (%1)").arg(rawText(project.packageManager)),
                                MenuCommand::startProject, project.id);
    }
    return submenu;
}

} // namespace

QString MenuEntry::key() const
{
    // Kind and command go in as their integer values, so a separator and an item with the same
    // empty text still differ.
    QString key =
        QStringLiteral("%1|%2|%3").arg(static_cast<int>(kind)).arg(static_cast<int>(command)).arg(text);
    if (process) {
        // The start time too: a row for a pid that was reused is another row.
        key += QStringLiteral("|%1|%2|%3|%4|%5")
                   .arg(process->pid)
                   .arg(process->port)
                   .arg(process->startTime)
                   .arg(process->protocolType, process->command);
    }
    // Rows for different projects with equal titles and commands differ only by this id.
    if (project)
        key += u'|' + project->toString(QUuid::WithoutBraces);
    return key;
}

bool MenuEntry::sameRow(const MenuEntry& other) const
{
    // The identity cached by the menu is used when it is set; otherwise the key is built here, so
    // rows from a fresh build compare correctly before any id is assigned.
    const QString mine = identity.isEmpty() ? key() : identity;
    const QString theirs = other.identity.isEmpty() ? other.key() : other.identity;
    // The id is left out, so a rebuilt menu whose ids are still 0 can match the one on screen.
    return mine == theirs && enabled == other.enabled && shortcut == other.shortcut &&
           toolTip == other.toolTip && sameRows(children, other.children);
}

bool sameRows(const QList<MenuEntry>& a, const QList<MenuEntry>& b)
{
    // The four-iterator std::equal returns false when the lengths differ; each pair is compared
    // through sameRow, which recurses into children.
    return std::equal(a.cbegin(), a.cend(), b.cbegin(), b.cend(),
                      [](const MenuEntry& x, const MenuEntry& y) { return x.sameRow(y); });
}

QString menuHeaderTitle(qsizetype processCount)
{
    return QStringLiteral("Tarnwick+ - %1 process(es)").arg(processCount);
}

QString elidedInMiddle(const QString& text, qsizetype length)
{
    if (text.size() <= length)
        return text;
    const QChar ellipsis(0x2026);
    // For length 60 the tail is 29 and the head 30, so head, ellipsis and tail make exactly 60.
    qsizetype tail = (length - 1) / 2;
    qsizetype head = length - 1 - tail;
    // Never between the two halves of a character outside the basic plane.
    if (head > 0 && text.at(head - 1).isHighSurrogate())
        --head;
    // A low surrogate at the start of the tail would be left without its pair, so the tail shrinks
    // past it.
    if (tail > 0 && text.at(text.size() - tail).isLowSurrogate())
        --tail;
    return text.left(head) + ellipsis + text.right(tail);
}

QString wrappedLines(const QString& text, qsizetype width)
{
    QStringList lines;
    for (QStringView line : QStringView(text).split(u'\n')) {
        while (line.size() > width) {
            // Taking width + 1 characters lets a space sitting just past the limit count. With
            // width 70 and a space at index 70, the line keeps 70 characters and the next starts
            // at index 71.
            qsizetype cut = line.left(width + 1).lastIndexOf(u' ');
            qsizetype next = cut + 1; // the space itself is dropped
            // A space at index 0 or none at all falls back to a slash. The slash then starts the
            // next line, because next equals cut. With no slash either, the line is cut hard at
            // width.
            if (cut <= 0) {
                cut = line.left(width).lastIndexOf(u'/');
                next = cut;
                if (cut <= 0)
                    cut = next = width;
            }
            // This keeps a surrogate pair together: the high half moves to the next line.
            if (line.at(cut - 1).isHighSurrogate())
                next = --cut;
            lines << line.left(cut).toString();
            line = line.mid(next);
        }
        // split keeps empty parts, so blank lines in the tooltip survive the join.
        lines << line.toString();
    }
    return lines.join(u'\n');
}

QList<MenuEntry> buildTrayMenuModel(const QList<ProcessInfo>& processes, const QList<ProjectConfig>& projects,
                                    const QString& homeFolder)
{
    QList<MenuEntry> rows;
    rows << command(QStringLiteral("Refresh"), MenuCommand::refresh, QKeySequence(Qt::CTRL | Qt::Key_R))
         << separator();

    if (!projects.isEmpty()) {
        rows << disabled(QStringLiteral("Projects"));
        for (const ProjectConfig& project : projects)
            rows << projectSubmenu(project);
        rows << separator();
    }
    rows << separator();

    // The header is shown even with no processes, for example "Tarnwick+ - 0 process(es)".
    rows << disabled(menuHeaderTitle(processes.size())) << separator();

    if (!processes.isEmpty()) {
        for (const ProcessInfo& process : processes) {
            // The text stays empty until setTitle fills it. The process record put in the row is
            // what the key compares, so pid, port and start time tell the rows apart.
            MenuEntry row = command(QString(), MenuCommand::killProcess);
            row.process = process;
            // Read during the scan: nothing here waits on the process.
            setTitle(row, ::processTitle(process), processToolTip(process, homeFolder));
            rows << row;
        }
        // Kill All is offered only when at least one process row exists.
        rows << separator() << command(QStringLiteral("Kill All Processes"), MenuCommand::killAll);
    } else {
        rows << disabled(QStringLiteral("No processes found"));
    }
    rows << separator();

    rows << command(QStringLiteral("Settings"), MenuCommand::settings, QKeySequence(Qt::CTRL | Qt::Key_Comma))
         // Spelled out: the platform's standard Quit key is empty on some desktops.
         << command(QStringLiteral("Quit Tarnwick+"), MenuCommand::quit, QKeySequence(Qt::CTRL | Qt::Key_Q));
    return rows;
}
