// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QString>

#include <chrono>
#include <optional>

// Checks on the settings file and its lock that keep every load and save short: QSettings
// would open a named pipe and wait for a writer, and its own lock waits about 30 s for an
// empty lock file and for ever for a folder in its place.
namespace settingsfile {

// How long a save waits for the lock beside the settings file.
inline constexpr std::chrono::milliseconds kLockWait{100};

// Why path cannot hold settings because something other than a regular file is there
// ("it is a named pipe, not a regular file", or a loop of symbolic links); nothing when it
// is a regular file or absent. Never opens path.
std::optional<QString> notARegularFile(const QString& path);

// Makes sure the lock file QSettings takes while it writes path can be taken at once: an
// empty or unreadable lock file, or one whose process no longer runs, is removed; a lock
// that cannot be taken within kLockWait, or a folder in its place, is a failure. Returns
// why, in plain words, or nothing when the lock is free now.
std::optional<QString> clearLock(const QString& path);

// What identifies the file at path now; two equal values mean it was not replaced.
struct Identity
{
    quint64 device = 0;
    quint64 inode = 0;
    qint64 modifiedSeconds = 0;
    qint64 modifiedNanoseconds = 0;
    qint64 size = 0;

    friend bool operator==(const Identity&, const Identity&) = default;
};
std::optional<Identity> identity(const QString& path);

// A plain guess at why writing path failed ("the folder /x is not writable").
QString writeFailureReason(const QString& path);

// The text after "key=" on the line that sets key at the top level of the INI file at path
// (before any section or in [General]), exactly as written, or nothing. A person may type
// a value that QSettings reads differently from what they meant; this is what they typed.
std::optional<QByteArray> rawValue(const QString& path, const QString& key);

// What of the INI text a save would not write back, in plain words naming the first line of
// each kind ("comments (line 1), a second line for logLevel (line 8)"); nothing when a save
// keeps all of it. A save rewrites the file from the values read, so comments, repeated
// keys, lines that set nothing, text after a ';' and bytes that are not UTF-8 text are lost.
std::optional<QString> unkeptContent(const QByteArray& text);

} // namespace settingsfile
