// SPDX-License-Identifier: MIT
#include "config/SettingsFile.h"

#include "platform/TextRules.h"

#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QSet>
#include <QStringDecoder>
#include <QStringList>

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
    if (::stat(encoded(path).constData(), &status) != 0) {
        // A loop would be replaced by a new file on save, taking the links with it.
        if (errno == ELOOP)
            return QStringLiteral("it is a loop of symbolic links, not a regular file");
        return std::nullopt;
    }
    if (S_ISREG(status.st_mode))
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

namespace {

// Whether the value holds a ';' outside double quotes: QSettings takes the rest for a comment.
bool holdsComment(QByteArrayView value)
{
    bool quoted = false;
    for (qsizetype i = 0; i < value.size(); ++i) {
        const char c = value[i];
        if (c == '\\')
            ++i;
        else if (c == '"')
            quoted = !quoted;
        else if (c == ';' && !quoted)
            return true;
    }
    return false;
}

// Bytes no text holds: invalid UTF-8, or control characters other than tab and carriage
// return (a save writes those back as escapes, never as they were).
bool holdsNonText(QByteArrayView line)
{
    bool beyondAscii = false;
    for (const char c : line) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 && byte != '\t' && byte != '\r')
            return true;
        beyondAscii = beyondAscii || byte >= 0x80;
    }
    if (!beyondAscii)
        return false;
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    [[maybe_unused]] const QString decoded = decoder.decode(line);
    return decoder.hasError();
}

// Reads a settings file line by line and keeps the first line of each kind a save would not
// keep as it stands.
class UnkeptLines
{
public:
    void read(qsizetype number, QByteArrayView raw)
    {
        const QByteArrayView line = raw.trimmed();
        if (m_nonText == 0 && holdsNonText(raw))
            m_nonText = number;
        if (line.isEmpty())
            return;
        if (line.startsWith(';') || line.startsWith('#'))
            noteFirst(m_comment, number);
        else if (line.startsWith('['))
            readSectionHeader(number, line);
        else
            readSetting(number, line);
    }

    // After the last line.
    void finish() { closeSection(); }

    // What was found, in words, or nothing where the file is kept as it stands.
    std::optional<QString> description() const
    {
        QStringList found;
        if (m_comment != 0)
            found.append(QStringLiteral("comments (line %1)").arg(m_comment));
        if (m_repeated != 0)
            found.append(QStringLiteral("a second line for %1 (line %2)").arg(m_repeatedKey).arg(m_repeated));
        if (m_notASetting != 0)
            found.append(QStringLiteral("lines that set nothing (line %1)").arg(m_notASetting));
        if (m_emptySection != 0)
            found.append(QStringLiteral("a section without settings (line %1)").arg(m_emptySection));
        if (m_nonText != 0)
            found.append(QStringLiteral("bytes that are not UTF-8 text (line %1)").arg(m_nonText));
        if (found.isEmpty())
            return std::nullopt;
        return found.join(QLatin1String(", "));
    }

private:
    static void noteFirst(qsizetype& first, qsizetype number)
    {
        if (first == 0)
            first = number;
    }

    void readSectionHeader(qsizetype number, QByteArrayView line)
    {
        closeSection();
        const qsizetype close = line.indexOf(']');
        if (close < 0 || !line.sliced(close + 1).trimmed().isEmpty())
            noteFirst(m_notASetting, number);
        m_section = line.sliced(1, (close < 0 ? line.size() : close) - 1).trimmed().toByteArray();
        m_sectionLine = number;
        m_sectionHasKeys = false;
    }

    void readSetting(qsizetype number, QByteArrayView line)
    {
        const qsizetype equals = line.indexOf('=');
        const QByteArrayView key = equals < 0 ? QByteArrayView() : line.first(equals).trimmed();
        if (key.isEmpty()) {
            noteFirst(m_notASetting, number);
            return;
        }
        m_sectionHasKeys = true;
        if (m_comment == 0 && holdsComment(line.sliced(equals + 1)))
            m_comment = number;
        const QByteArray fullKey = m_section + '/' + key.toByteArray();
        if (!m_keys.contains(fullKey)) {
            m_keys.insert(fullKey);
        } else if (m_repeated == 0) {
            m_repeated = number;
            m_repeatedKey = QString::fromUtf8(key);
        }
    }

    void closeSection()
    {
        if (!m_sectionHasKeys)
            noteFirst(m_emptySection, m_sectionLine);
    }

    // The first line of each kind (0: none), and the key a repeated line sets.
    qsizetype m_comment = 0;
    qsizetype m_notASetting = 0;
    qsizetype m_repeated = 0;
    QString m_repeatedKey;
    qsizetype m_nonText = 0;
    qsizetype m_emptySection = 0;

    QByteArray m_section = "General";
    qsizetype m_sectionLine = 0;
    bool m_sectionHasKeys = true;
    QSet<QByteArray> m_keys; // "section/key"
};

} // namespace

std::optional<QString> unkeptContent(const QByteArray& text)
{
    UnkeptLines lines;
    qsizetype number = 0;
    for (qsizetype start = 0; start < text.size();) {
        qsizetype end = text.indexOf('\n', start);
        if (end < 0)
            end = text.size();
        lines.read(++number, QByteArrayView(text).sliced(start, end - start));
        start = end + 1;
    }
    lines.finish();
    return lines.description();
}

} // namespace settingsfile
