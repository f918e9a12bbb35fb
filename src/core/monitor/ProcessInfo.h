// SPDX-License-Identifier: MIT
#pragma once

#include <QList>
#include <QMetaType>
#include <QString>
#include <QStringList>

// One monitored listener, or one published port of a Docker container. Lists of these keep
// the order in which they were produced; they are never sorted or de-duplicated.
struct ProcessInfo
{
    qint64 pid = 0;       // 0 for Docker entries
    QString name;         // the process's own name (lsof's text when unreadable), or the container name
    qint64 port = 0;      // the listening (or host-side published) port
    QString protocolType; // lsof's node column, e.g. "TCP"; "TCP" for Docker
    QString command;      // the whole lsof line, or "Docker: " + container id
    bool isDocker = false;
    // When the process started, read during the scan (0: unknown). Termination checks it
    // before every signal, so a pid that was reused meanwhile is never signalled.
    quint64 startTime = 0;

    // What the process tells about itself, read during the scan; empty when it could not be
    // read, and always for containers. Shown apart from the title, never compared.
    QString commandLine;    // its arguments joined by spaces, cut to about 200 characters
    QString workingFolder;  // the folder it runs in, canonical
    QString user;           // who it runs as
    bool otherUser = false; // someone other than the user running this program
    QString project;        // the configured project whose folder holds workingFolder
    // Names the kernel's 15-character one may cut short (its executable's and its first
    // argument's base names), for ignored names typed in full. Never shown.
    QStringList fullNames;
};
Q_DECLARE_METATYPE(ProcessInfo)
