// SPDX-License-Identifier: MIT
#include "cli/CommandLine.h"

#include "config/Configuration.h"
#include "config/StoredSettings.h"
#include "logging/Logger.h"
#include "platform/SystemLog.h"

#include <QStringBuilder>
#include <QTextStream>

#include <algorithm>

namespace {

QString joined(const QStringList& items)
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

// Whoever asks for the settings sees what of them was skipped on standard error, once:
// through the platform log when that goes there at the configured level, else here as the
// plain message.
class SkippedOnStandardError final : public LogSink
{
public:
    // Whose level the platform log keeps; none: every level.
    const Configuration* configuration = nullptr;

    void write(LogLevel level, const QString& record) override { write(level, record, LogLocation{}); }

    void write(LogLevel level, const QString& record, const LogLocation& location) override
    {
        const bool logged = !configuration || level >= configuration->logLevel();
        if (logged)
            Logger::systemLogSink()->write(level, record, location);
        if (!logged || systemlog::journalReachable())
            QTextStream(stderr) << record.section(QLatin1String(" - "), 1) << '\n';
    }
};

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

    // A configuration of the command's own, whose load reports on standard error: the
    // logger passes every level and the sink applies the configured one.
    const auto sink = std::make_shared<SkippedOnStandardError>();
    Logger logger(sink);
    logger.setThreshold(LogLevel::debug);
    Configuration configuration(std::make_shared<QSettingsStore>(), Configuration::DefaultsOnly{}, &logger);
    sink->configuration = &configuration;
    configuration.loadSettings();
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
