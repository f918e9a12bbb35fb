// SPDX-License-Identifier: MIT
#include "config/SettingsFile.h"

#include "platform/TextRules.h"

#include <QFile>
#include <QFileInfo>
#include <QLockFile>

#include <cerrno>
#include <cstring>

#include <sys/stat.h>
#include <unistd.h>

namespace settingsfile {

namespace {

QByteArray encoded(const QString& path)
{
    return QFile::encodeName(path);
}

QString kindOf(mode_t mode)
{
    if (S_ISDIR(mode))
        return QStringLiteral("a folder");
    if (S_ISFIFO(mode))
        return QStringLiteral("a named pipe");
    if (S_ISSOCK(mode))
        return QStringLiteral("a socket");
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return QStringLiteral("a device");
    if (S_ISLNK(mode))
        return QStringLiteral("a symbolic link");
    return QStringLiteral("something else");
}

// A lock file that names no process was left by a writer that died between creating it and
// writing its process id, or was damaged since: nobody holds it. QLockFile itself would
// wait until it is 30 s old. (A live writer leaves it empty only for the instant between
// those two steps; the only writer of this file is this program's single tray instance.)
bool namesNoProcess(const QString& lockPath)
{
    QFile file(lockPath);
    if (!file.open(QIODevice::ReadOnly))
        return true;
    const QByteArray firstLine = file.readLine(64).trimmed();
    const std::optional<qint64> pid = text::parseInteger(QString::fromLatin1(firstLine));
    return !pid || *pid <= 0;
}

} // namespace

std::optional<QString> notARegularFile(const QString& path)
{
    struct stat status = {};
    // Anything stat cannot see (missing, a parent that is no folder) is left to the read or
    // write itself, which fails at once for those.
    if (::stat(encoded(path).constData(), &status) != 0 || S_ISREG(status.st_mode))
        return std::nullopt;
    if (S_ISDIR(status.st_mode))
        return QStringLiteral("it is a folder, not a file");
    return QStringLiteral("it is %1, not a regular file").arg(kindOf(status.st_mode));
}

std::optional<QString> clearLock(const QString& path)
{
    const QString lockPath = path + QStringLiteral(".lock");
    struct stat status = {};
    if (::lstat(encoded(lockPath).constData(), &status) == 0) {
        if (!S_ISREG(status.st_mode))
            return QStringLiteral("its lock file %1 is %2; remove it").arg(lockPath, kindOf(status.st_mode));
        if (namesNoProcess(lockPath) && ::unlink(encoded(lockPath).constData()) != 0 && errno != ENOENT)
            return QStringLiteral("its stale lock file %1 cannot be removed (%2)")
                .arg(lockPath, QString::fromLocal8Bit(std::strerror(errno)));
    }

    // QLockFile removes a lock whose process has ended by itself; one held by a live process
    // is waited for, briefly.
    QLockFile lock(lockPath);
    if (lock.tryLock(int(kLockWait.count()))) {
        lock.unlock();
        return std::nullopt;
    }
    if (lock.error() == QLockFile::LockFailedError) {
        qint64 pid = 0;
        QString hostName;
        QString application;
        if (lock.getLockInfo(&pid, &hostName, &application))
            return QStringLiteral("another program (process %1) holds its lock file %2")
                .arg(pid)
                .arg(lockPath);
        return QStringLiteral("another program holds its lock file %1").arg(lockPath);
    }
    const QString folder = QFileInfo(path).absolutePath();
    if (::access(encoded(folder).constData(), W_OK) != 0)
        return QStringLiteral("its folder %1 is not writable").arg(folder);
    return QStringLiteral("its lock file %1 cannot be created").arg(lockPath);
}

std::optional<Identity> identity(const QString& path)
{
    struct stat status = {};
    if (::stat(encoded(path).constData(), &status) != 0)
        return std::nullopt;
    return Identity{quint64(status.st_dev), quint64(status.st_ino), qint64(status.st_mtim.tv_sec),
                    qint64(status.st_mtim.tv_nsec), qint64(status.st_size)};
}

QString writeFailureReason(const QString& path)
{
    const QString folder = QFileInfo(path).absolutePath();
    if (!QFileInfo(folder).isDir())
        return QStringLiteral("its folder %1 does not exist and cannot be created").arg(folder);
    if (::access(encoded(folder).constData(), W_OK) != 0)
        return QStringLiteral("its folder %1 is not writable").arg(folder);
    if (QFileInfo::exists(path) && ::access(encoded(path).constData(), W_OK) != 0)
        return QStringLiteral("the file is read-only");
    return QStringLiteral("the file could not be written (the disk may be full)");
}

std::optional<QByteArray> rawValue(const QString& path, const QString& key)
{
    if (notARegularFile(path))
        return std::nullopt;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray wanted = key.toUtf8();
    bool topLevel = true;
    std::optional<QByteArray> found;
    // QSettings lets the last of several lines for one key win; so does this.
    for (const QByteArray& rawLine : file.readAll().split('\n')) {
        const QByteArray line = rawLine.trimmed();
        if (line.startsWith('[')) {
            const qsizetype end = line.indexOf(']');
            topLevel = end > 0 && line.mid(1, end - 1).trimmed() == "General";
            continue;
        }
        const qsizetype equals = line.indexOf('=');
        if (topLevel && equals > 0 && line.left(equals).trimmed() == wanted)
            found = line.mid(equals + 1).trimmed();
    }
    return found;
}

} // namespace settingsfile
