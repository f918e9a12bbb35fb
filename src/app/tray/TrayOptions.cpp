// SPDX-License-Identifier: MIT
#include "tray/TrayOptions.h"

namespace {

// QGuiApplication's and QApplication's own options; a session manager restarts a program
// with -session, for instance.
bool isQtOptionWithValue(const QString& name)
{
    static const QStringList names = {
        QStringLiteral("-platform"),
        QStringLiteral("-platformpluginpath"),
        QStringLiteral("-platformtheme"),
        QStringLiteral("-plugin"),
        QStringLiteral("-qwindowgeometry"),
        QStringLiteral("-qwindowicon"),
        QStringLiteral("-qwindowtitle"),
        QStringLiteral("-session"),
        QStringLiteral("-display"),
        QStringLiteral("-style"),
        QStringLiteral("-stylesheet"),
        QStringLiteral("-name"),
        QStringLiteral("-geometry"),
        QStringLiteral("-title"),
        QStringLiteral("-icon"),
    };
    return names.contains(name);
}

// These are Qt's options that take no value. Like the ones above, they are compared after a
// leading double dash has been cut to one.
bool isQtFlag(const QString& name)
{
    static const QStringList names = {
        QStringLiteral("-reverse"), QStringLiteral("-widgetcount"), QStringLiteral("-nograb"),
        QStringLiteral("-dograb"),  QStringLiteral("-sync"),        QStringLiteral("-testability"),
    };
    return names.contains(name);
}

} // namespace

// Scans left to right and stops at the first word that settles the outcome. With "--bogus --help"
// the result is usageError for "--bogus"; with "--help --bogus" it is help. Words after such a
// stop are never looked at.
TrayOptions parseTrayOptions(const QStringList& arguments)
{
    TrayOptions options;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments.at(i);
        if (argument == QStringLiteral("--help") || argument == QStringLiteral("-h")) {
            options.action = TrayOptions::Action::help;
            return options;
        }
        if (argument == QStringLiteral("--version") || argument == QStringLiteral("-V")) {
            options.action = TrayOptions::Action::version;
            return options;
        }
        // Matched only in its two-dash spelling. It sets a flag and the scan goes on to the next
        // word.
        if (argument == QStringLiteral("--background")) {
            options.background = true;
            continue;
        }
        // Qt reads its options with one dash or two, each value as the next word.
        const QString name = argument.startsWith(QStringLiteral("--")) ? argument.mid(1) : argument;
        // A value option takes the following word whatever it looks like, so "--platform
        // offscreen" gives the name "-platform" and the platform "offscreen". As the last word it
        // has no value, also fails the flag test and ends as usageError.
        if (isQtOptionWithValue(name) && i + 1 < arguments.size()) {
            const QString& value = arguments.at(++i);
            // Only -platform's value is kept, for displayAvailable. The other values are skipped
            // here and left to QApplication, which reads argv itself.
            if (name == QStringLiteral("-platform"))
                options.platform = value;
            continue;
        }
        if (isQtFlag(name))
            continue;
        // The word is reported as typed, with its original dashes, not as the shortened name.
        options.action = TrayOptions::Action::usageError;
        options.unknown = argument;
        return options;
    }
    return options;
}

// main prints this for --help, and after the error line for usageError.
QString trayUsageText()
{
    return QStringLiteral(
        "Usage: tarnwick-tray [--background]\n"
        "Starts Tarnwick+ in the system tray and opens its settings window.\n"
        "\n"
        "Options:\n"
        "  --background    Start in the tray only, without the settings window (used when\n"
        "                  Tarnwick+ starts at login).\n"
        "  -h, --help      Print this help and exit.\n"
        "  -V, --version   Print the version and exit.\n"
        "\n"
        "In a terminal use: tarnwick list | kill PORT... | settings (see tarnwick --help).\n");
}
