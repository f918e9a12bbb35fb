// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QString>

// Starting the tray program when the user logs in, through an XDG autostart entry:
// <autostart folder>/dev.tarnwick.TarnwickPlus.desktop. It is on exactly when that file
// exists; nothing about it is kept in the settings.
class LoginItem final
{
public:
    // The user's autostart folder and the running program.
    LoginItem();
    // autostartDirectory: where the entry lives; program: what the entry starts.
    LoginItem(QString autostartDirectory, QString program);

    // $XDG_CONFIG_HOME/autostart, or ~/.config/autostart when that is not set.
    static QString defaultAutostartDirectory();

    QString entryPath() const;
    QString program() const { return m_program; }

    bool isEnabled() const;
    // Writes or removes the entry. On failure returns false and says why in *error.
    bool setEnabled(bool enabled, QString* error = nullptr) const;

    // The entry's contents: it starts program with --background, so that a login opens no
    // window.
    static QByteArray entryText(const QString& program);
    // One argument of an Exec line: quoted where the desktop entry rules ask for it.
    static QString execArgument(const QString& argument);

private:
    QString m_directory;
    QString m_program;
};
