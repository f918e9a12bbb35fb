// SPDX-License-Identifier: MIT
#pragma once

#include "config/Types.h"
#include "monitor/ProcessInfo.h"

#include <QKeySequence>
#include <QList>
#include <QString>
#include <QUuid>

#include <optional>

// What choosing a menu row does.
enum class MenuCommand {
    none,
    refresh,
    killProcess,
    killAll,
    settings,
    quit,
    startProject,
    stopProject,
    killProjectPort,
};

// One row of the status item's menu as every renderer draws it: the QMenu and the menu
// exported on the session bus read the same rows, so they cannot drift apart.
struct MenuEntry
{
    enum class Kind {
        item,
        separator,
        submenu,
    };

    Kind kind = Kind::item;
    QString text;
    bool enabled = true;
    QKeySequence shortcut;
    QString toolTip;
    MenuCommand command = MenuCommand::none;
    // The record a process row stands for, as the scan that built the menu saw it.
    std::optional<ProcessInfo> process;
    // The project a project command (or a project's submenu) acts on.
    std::optional<QUuid> project;
    QList<MenuEntry> children;
    // Stable for as long as the row stays (see TrayMenu); 0 until the menu assigns one.
    int id = 0;
    // key(), kept by the menu when it assigns the id, so that comparing builds reads it once.
    QString identity;

    // What the row is, apart from how it looks: two rows with the same key do the same thing
    // to the same record.
    QString key() const;
    // Whether a renderer would draw the two rows differently or run something different.
    bool sameRow(const MenuEntry& other) const;
};

// Every row of the menu, in order, from the current processes and projects. The one place
// that decides what the menu says: a rule for how rows read (a shortened title, say) goes
// here and reaches every renderer.
QList<MenuEntry> buildTrayMenuModel(const QList<ProcessInfo>& processes, const QList<ProjectConfig>& projects,
                                    const QString& homeFolder);

// Whether two menus would be drawn alike row by row (ids aside).
bool sameRows(const QList<MenuEntry>& a, const QList<MenuEntry>& b);

// The header row's text.
QString menuHeaderTitle(qsizetype processCount);

// A menu is read at a glance and must fit beside the panel: a title longer than this many
// characters is shortened in its middle (both ends of a name tell the most) and shown whole
// in the row's tooltip. Counted in characters, not pixels, because a host on the bus draws
// the rows in its own font.
inline constexpr qsizetype kMenuTitleLength = 60;
// Tooltips are wrapped to lines of at most this many characters; a tooltip one line wide
// covers the rows beside it.
inline constexpr qsizetype kMenuToolTipLineLength = 70;

// `text` cut to `length` characters with an ellipsis in the middle; unchanged when it fits.
QString elidedInMiddle(const QString& text, qsizetype length);
// `text` with each line broken into lines of at most `width` characters: after a space where
// there is one, else after a slash (paths), else anywhere.
QString wrappedLines(const QString& text, qsizetype width);
