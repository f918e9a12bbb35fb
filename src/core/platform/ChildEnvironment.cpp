// SPDX-License-Identifier: MIT
// The environment a child gets, and the PATH search that finds what it runs.
#include "platform/Spawn.h"

#include <QFile>

#include <algorithm>
#include <cstring>

#include <sys/stat.h>

extern char** environ;

// Our environment with PATH prefixed (when a prefix is given) and the extra "NAME=value"
// entries in place of ours of the same name.
std::vector<std::string> spawn::childEnvironment(const std::optional<QByteArray>& prefix,
                                                 const QStringList& extras)
{
    std::vector<std::string> added;
    std::vector<std::string> replacedNames;
    for (const QString& extra : extras) {
        std::string entry = extra.toLocal8Bit().toStdString();
        const std::size_t equals = entry.find('=');
        if (equals == std::string::npos || equals == 0)
            continue;
        replacedNames.push_back(entry.substr(0, equals + 1));
        added.push_back(std::move(entry));
    }
    const auto replaced = [&](const char* entry) {
        return std::any_of(replacedNames.cbegin(), replacedNames.cend(), [entry](const std::string& name) {
            return std::strncmp(entry, name.data(), name.size()) == 0;
        });
    };

    std::vector<std::string> entries;
    std::size_t pathIndex = std::string::npos;
    for (char** entry = environ; entry && *entry; ++entry) {
        if (replaced(*entry))
            continue;
        if (prefix && std::strncmp(*entry, "PATH=", 5) == 0) {
            // The first PATH is the one programs see; drop any duplicates.
            if (pathIndex != std::string::npos)
                continue;
            pathIndex = entries.size();
        }
        entries.emplace_back(*entry);
    }
    if (prefix) {
        std::string path = "PATH=" + prefix->toStdString();
        if (pathIndex == std::string::npos) {
            entries.push_back(std::move(path));
        } else {
            path += entries[pathIndex].substr(5);
            entries[pathIndex] = std::move(path);
        }
    }
    entries.insert(entries.end(), std::make_move_iterator(added.begin()),
                   std::make_move_iterator(added.end()));
    return entries;
}

QStringList environmentWithPathPrefix(const QString& prefix)
{
    QStringList environment;
    for (const std::string& entry : spawn::childEnvironment(prefix.toLocal8Bit(), {}))
        environment.append(QString::fromLocal8Bit(entry.data(), static_cast<qsizetype>(entry.size())));
    return environment;
}

std::optional<QString> findExecutable(const QString& name, const QString& pathPrefix)
{
    const auto isExecutableFile = [](const QByteArray& path) {
        struct stat info = {};
        return ::stat(path.constData(), &info) == 0 && S_ISREG(info.st_mode) &&
               ::access(path.constData(), X_OK) == 0;
    };
    if (name.isEmpty())
        return std::nullopt;
    if (name.contains(u'/')) {
        if (isExecutableFile(QFile::encodeName(name)))
            return name;
        return std::nullopt;
    }
    const QString path = pathPrefix + QString::fromLocal8Bit(qgetenv("PATH"));
    for (const QString& folder : path.split(u':')) {
        // An empty entry would mean the folder we happen to run in: never look there.
        if (folder.isEmpty())
            continue;
        const QString candidate = folder + u'/' + name;
        if (isExecutableFile(QFile::encodeName(candidate)))
            return candidate;
    }
    return std::nullopt;
}
