// SPDX-License-Identifier: MIT
#pragma once

#include "config/Types.h"
#include "monitor/ProcessInfo.h"

#include <optional>

class ProcessTable;

// How long a command line may be in a record; a longer one ends in an ellipsis.
inline constexpr qsizetype kCommandLineLength = 200;

// Fills in, for every listener, what the process itself tells: its start time, its own name
// where it can be read (lsof cuts names to nine characters and escapes spaces), its full
// names, its command line, folder and user. What cannot be read stays empty. Blocks on /proc: workers only.
void readProcessDetails(QList<ProcessInfo>& records, const ProcessTable& table);

// The command line as a record keeps it: at most kCommandLineLength characters.
QString shortCommandLine(const QString& commandLine);

// A configured project and its folder, canonical where it exists.
struct ProjectFolder
{
    QString name;
    QString folder;
};

// The projects' folders made canonical, as the kernel names a working folder. Touches the file
// system: workers only. Projects without an absolute folder are left out.
QList<ProjectFolder> projectFolders(const QList<ProjectConfig>& projects);

// The project whose folder holds folder (or is it), compared whole component by component:
// /srv/app2 is not inside /srv/app. The deepest such folder wins; among equal ones, the first.
std::optional<QString> projectContaining(const QString& folder, const QList<ProjectFolder>& projects);

// Sets every listener's project from its working folder (and clears it where none holds it).
void assignProjects(QList<ProcessInfo>& records, const QList<ProjectFolder>& projects);
