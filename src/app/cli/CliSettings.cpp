// SPDX-License-Identifier: MIT
#include "cli/CommandLine.h"
#include "common/SettingsWarnings.h"

#include "config/Configuration.h"
#include "config/StoredSettings.h"

#include <QStringBuilder>
#include <QTextStream>

#include <algorithm>

namespace {

QString joined(QStringList items)
{
    return items.join(QLatin1String(", "));
}

QString rangesText(const QList<PortRange>& ranges)
{
    QStringList items;
    for (const PortRange& range : ranges)
        items.append(QString::number(range.lowerBound) % u'-' % QString::number(range.upperBound));
    return joined(items);
}

QString processesText(const QSet<QString>& names)
{
    QStringList items(names.cbegin(), names.cend());
    items.sort();
    return joined(items);
}

QString portsText(const QSet<qint64>& ports)
{
    QList<qint64> sorted(ports.cbegin(), ports.cend());
    std::sort(sorted.begin(), sorted.end());
    QStringList items;
    for (qint64 port : sorted)
        items.append(QString::number(port));
    return joined(items);
}

QString truthText(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

} // namespace

// Prints the settings as this program loaded them, after the location of the settings
// file: one "key: value" line per key, in stored order. Ranges read "3000-9999", sets are
// sorted and comma-separated, and the projects appear in their stored JSON form. What the
// load skipped goes to standard error.
int runSettingsCommand(const QStringList& arguments)
{
    if (!arguments.isEmpty()) {
        QTextStream(stderr) << usageText();
        return 2;
    }

    const Configuration& configuration = Configuration::shared();
    // Whoever asks for the settings sees what of them was skipped, on standard error once:
    // from the log when it goes there, else here.
    if (!logSettingsWarnings(Logger::shared(), configuration)) {
        QTextStream err(stderr);
        for (const QString& warning : configuration.loadWarnings())
            err << warning << '\n';
    }
    QTextStream out(stdout);
    if (const auto* store = dynamic_cast<const QSettingsStore*>(&configuration.store()))
        out << "settings file: " << store->location() << '\n';

    using namespace storedsettings;
    out << kMonitoredPortRanges << ": " << rangesText(configuration.monitoredPortRanges()) << '\n';
    out << kIgnoredProcesses << ": " << processesText(configuration.ignoredProcesses()) << '\n';
    out << kIgnoredPorts << ": " << portsText(configuration.ignoredPorts()) << '\n';
    out << kScanInterval << ": " << QString::number(configuration.scanInterval()) << '\n';
    out << kEnableNotifications << ": " << truthText(configuration.enableNotifications()) << '\n';
    out << kEnableDockerIntegration << ": " << truthText(configuration.enableDockerIntegration()) << '\n';
    out << kLogLevel << ": " << rawText(configuration.logLevel()) << '\n';
    out << kAppearanceMode << ": " << rawText(configuration.appearanceMode()) << '\n';
    out << kProjects << ": " << QString::fromUtf8(encodeProjects(configuration.projects())) << '\n';
    return 0;
}
