// SPDX-License-Identifier: MIT
#include "platform/LoginItem.h"

#include "platform/AppIdentifier.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringBuilder>

// Delegates to the full constructor, so the entry starts this very binary from the user's own
// autostart folder.
LoginItem::LoginItem()
    : LoginItem(defaultAutostartDirectory(), QCoreApplication::applicationFilePath())
{}

LoginItem::LoginItem(QString autostartDirectory, QString program)
    : m_directory(std::move(autostartDirectory))
    , m_program(std::move(program))
{}

QString LoginItem::defaultAutostartDirectory()
{
    // The XDG base directory rules: a relative XDG_CONFIG_HOME is invalid and ignored.
    const QString configured = qEnvironmentVariable("XDG_CONFIG_HOME");
    // A relative value such as "cfg" is treated like an unset one, which gives
    // ~/.config/autostart.
    const QString config =
        QDir::isAbsolutePath(configured) ? configured : QDir::homePath() + QStringLiteral("/.config");
    return config + QStringLiteral("/autostart");
}

QString LoginItem::entryPath() const
{
    // The file name is fixed by the identifier, so isEnabled and setEnabled always look at the
    // same file.
    return m_directory % u'/' % QLatin1String(kAppIdentifier) % QLatin1String(".desktop");
}

bool LoginItem::isEnabled() const
{
    return QFileInfo::exists(entryPath());
}

bool LoginItem::setEnabled(bool enabled, QString* error) const
{
    const auto fail = [error](const QString& reason) {
        if (error)
            *error = reason;
        return false;
    };
    if (!enabled) {
        QFile entry(entryPath());
        // Turning off an entry that does not exist succeeds; only a failed removal reports QFile's
        // reason.
        if (!entry.exists() || entry.remove())
            return true;
        return fail(entry.errorString());
    }
    if (!QDir().mkpath(m_directory))
        return fail(QStringLiteral("Cannot create the folder %1").arg(m_directory));
    // QSaveFile writes to a temporary file and replaces the entry only on commit, so a failed
    // write leaves any earlier entry in place; a write error also makes commit() fail.
    QSaveFile entry(entryPath());
    if (!entry.open(QIODevice::WriteOnly))
        return fail(entry.errorString());
    entry.write(entryText(m_program));
    if (!entry.commit())
        return fail(entry.errorString());
    return true;
}

QString LoginItem::execArgument(const QString& argument)
{
    static const QString reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
    // An empty argument is quoted, so it still appears as "" rather than vanishing from the Exec
    // line.
    bool quote = argument.isEmpty();
    for (const QChar c : argument)
        quote = quote || reserved.contains(c);
    QString text;
    if (quote) {
        text.append(u'"');
        for (const QChar c : argument) {
            // Inside double quotes only these four characters take a backslash: a"b becomes
            // "a\"b".
            if (c == u'"' || c == u'`' || c == u'$' || c == u'\\')
                text.append(u'\\');
            text.append(c);
        }
        text.append(u'"');
    } else {
        text = argument;
    }
    // A literal percent sign is doubled, or it would read as a field code.
    text.replace(u'%', QStringLiteral("%%"));
    // The Exec value is a string value too, whose own escapes apply before the quoting.
    QString value;
    // Worked through for a\b: quoting gives "a\\b", and this pass doubles each backslash again, so
    // the file holds "a\\\\b".
    for (const QChar c : std::as_const(text)) {
        if (c == u'\\')
            value.append(QStringLiteral("\\\\"));
        else if (c == u'\n')
            value.append(QStringLiteral("\\n"));
        else if (c == u'\t')
            value.append(QStringLiteral("\\t"));
        else if (c == u'\r')
            value.append(QStringLiteral("\\r"));
        else
            value.append(c);
    }
    return value;
}

QByteArray LoginItem::entryText(const QString& program)
{
    // Icon reuses the identifier that names the file; --background follows the program as a
    // separate, unquoted argument.
    const QString text = QStringLiteral("[Desktop Entry]\n"
                                        "Type=Application\n"
                                        "Name=Tarnwick+\n"
                                        "Comment=Open Tarnwick+ in the status bar when you log in\n") %
                         QLatin1String("Exec=") % execArgument(program) %
                         QLatin1String(" --background\nIcon=") % QLatin1String(kAppIdentifier) %
                         QStringLiteral("\n"
                                        "Terminal=false\n"
                                        "X-GNOME-Autostart-enabled=true\n");
    return text.toUtf8();
}
