// SPDX-License-Identifier: MIT
#include "monitor/ProcessDetails.h"

#include "platform/ProcessTable.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>

void readProcessDetails(QList<ProcessInfo>& records, const ProcessTable& table)
{
    // Per-pid cache of what the table returned, so every record of one pid gets the same values.
    struct Details
    {
        quint64 startTime = 0;
        std::optional<QString> name;
        QStringList fullNames;
        QString commandLine;
        QString workingFolder;
        std::optional<ProcessOwner> owner;
    };
    // A server listening on several sockets is read once.
    QHash<qint64, Details> seen;
    for (ProcessInfo& record : records) {
        // Docker entries and records without a real pid keep their fields as they came.
        if (record.isDocker || record.pid <= 0)
            continue;
        auto found = seen.find(record.pid);
        if (found == seen.end()) {
            Details details;
            // When the status cannot be read, startTime stays 0.
            if (const std::optional<ProcessStatus> status = table.status(record.pid))
                details.startTime = status->startTime;
            details.name = table.commandName(record.pid);
            details.fullNames = table.fullNames(record.pid);
            details.commandLine = shortCommandLine(table.commandLine(record.pid).value_or(QString()));
            details.workingFolder = table.workingFolder(record.pid).value_or(QString());
            details.owner = table.owner(record.pid);
            // insert returns an iterator to the new entry, so the copying below reads from the
            // cache on both paths.
            found = seen.insert(record.pid, details);
        }
        record.startTime = found->startTime;
        // When the name cannot be read, the record keeps lsof's text.
        if (found->name)
            record.name = *found->name;
        record.fullNames = found->fullNames;
        record.commandLine = found->commandLine;
        record.workingFolder = found->workingFolder;
        // Without an owner, user is empty and otherUser is false.
        record.user = found->owner ? found->owner->name : QString();
        record.otherUser = found->owner && !found->owner->isCurrentUser;
    }
}

QString shortCommandLine(const QString& commandLine)
{
    if (commandLine.size() <= kCommandLineLength)
        return commandLine;
    // Keeps one place for the ellipsis: a 250-character line becomes its first 199 characters plus
    // the ellipsis, 200 in all.
    qsizetype kept = kCommandLineLength - 1;
    // Never half of a character outside the basic plane.
    if (commandLine.at(kept - 1).isHighSurrogate())
        --kept;
    return commandLine.left(kept) + QChar(0x2026);
}

QList<ProjectFolder> projectFolders(const QList<ProjectConfig>& projects)
{
    QList<ProjectFolder> folders;
    for (const ProjectConfig& project : projects) {
        if (!QDir::isAbsolutePath(project.path))
            continue;
        // A folder that is gone or that we may not search keeps its name as typed.
        QString folder = QFileInfo(project.path).canonicalFilePath();
        // canonicalFilePath yields an empty string when the path does not exist.
        if (folder.isEmpty())
            folder = QDir::cleanPath(project.path);
        folders.append({project.name, folder});
    }
    return folders;
}

std::optional<QString> projectContaining(const QString& folder, const QList<ProjectFolder>& projects)
{
    if (!QDir::isAbsolutePath(folder))
        return std::nullopt;
    const ProjectFolder* best = nullptr;
    for (const ProjectFolder& project : projects) {
        const QString& root = project.folder;
        const bool inside =
            folder == root || root == u'/' || (folder.startsWith(root) && folder.at(root.size()) == u'/');
        // The strict comparison keeps the first of equally long roots.
        if (inside && (best == nullptr || root.size() > best->folder.size()))
            best = &project;
    }
    if (best == nullptr)
        return std::nullopt;
    return best->name;
}

void assignProjects(QList<ProcessInfo>& records, const QList<ProjectFolder>& projects)
{
    for (ProcessInfo& record : records)
        record.project = projectContaining(record.workingFolder, projects).value_or(QString());
}
