// SPDX-License-Identifier: MIT
#include "config/Configuration.h"

#include "config/StoredSettings.h"

#include <QMutexLocker>

#include <algorithm>

using namespace storedsettings;

Configuration::Configuration(std::shared_ptr<SettingsStore> store, QObject* parent)
    : Configuration(std::move(store), DefaultsOnly{}, nullptr, parent)
{
    loadSettings();
}

Configuration::Configuration(std::shared_ptr<SettingsStore> store, Logger& logger, QObject* parent)
    : Configuration(std::move(store), DefaultsOnly{}, &logger, parent)
{
    loadSettings();
}

Configuration::Configuration(std::shared_ptr<SettingsStore> store, DefaultsOnly, Logger* logger,
                             QObject* parent)
    : QObject(parent)
    , m_store(std::move(store))
    , m_ownLogger(logger ? nullptr : std::make_unique<Logger>())
    , m_logger(logger ? *logger : *m_ownLogger)
    , m_monitoredPortRanges(defaultPortRanges())
    , m_ignoredProcesses(defaultIgnoredProcesses())
    , m_ignoredPorts(defaultIgnoredPorts())
{}

Configuration::~Configuration() = default;

QList<PortRange> Configuration::defaultPortRanges()
{
    return {PortRange{3000, 9999}};
}

QSet<QString> Configuration::defaultIgnoredProcesses()
{
    return {QStringLiteral("system"), QStringLiteral("kernel"), QStringLiteral("launchd")};
}

QSet<qint64> Configuration::defaultIgnoredPorts()
{
    return {22, 80, 443, 53};
}

QList<PortRange> Configuration::monitoredPortRanges() const
{
    QMutexLocker locker(&m_sharedFieldsLock);
    return m_monitoredPortRanges;
}

QSet<QString> Configuration::ignoredProcesses() const
{
    QMutexLocker locker(&m_sharedFieldsLock);
    return m_ignoredProcesses;
}

QSet<qint64> Configuration::ignoredPorts() const
{
    QMutexLocker locker(&m_sharedFieldsLock);
    return m_ignoredPorts;
}

LogLevel Configuration::logLevel() const
{
    return m_logLevel.load(std::memory_order_relaxed);
}

double Configuration::scanInterval() const
{
    return m_scanInterval;
}

bool Configuration::enableNotifications() const
{
    return m_enableNotifications;
}

bool Configuration::enableDockerIntegration() const
{
    return m_enableDockerIntegration;
}

AppearanceMode Configuration::appearanceMode() const
{
    return m_appearanceMode;
}

QList<ProjectConfig> Configuration::projects() const
{
    return m_projects;
}

void Configuration::announce(void (Configuration::*fieldChanged)())
{
    Q_EMIT(this->*fieldChanged)();
    Q_EMIT changed();
}

template <typename T>
void Configuration::assignShared(T& field, const T& value, void (Configuration::*fieldChanged)())
{
    {
        QMutexLocker locker(&m_sharedFieldsLock);
        field = value;
    }
    announce(fieldChanged);
}

void Configuration::setMonitoredPortRanges(const QList<PortRange>& ranges)
{
    assignShared(m_monitoredPortRanges, ranges, &Configuration::monitoredPortRangesChanged);
}

void Configuration::setIgnoredProcesses(const QSet<QString>& names)
{
    assignShared(m_ignoredProcesses, names, &Configuration::ignoredProcessesChanged);
}

void Configuration::setIgnoredPorts(const QSet<qint64>& ports)
{
    assignShared(m_ignoredPorts, ports, &Configuration::ignoredPortsChanged);
}

void Configuration::setScanInterval(double seconds)
{
    m_scanInterval = seconds;
    announce(&Configuration::scanIntervalChanged);
}

void Configuration::setEnableNotifications(bool on)
{
    m_enableNotifications = on;
    announce(&Configuration::enableNotificationsChanged);
}

void Configuration::setEnableDockerIntegration(bool on)
{
    m_enableDockerIntegration = on;
    announce(&Configuration::enableDockerIntegrationChanged);
}

void Configuration::setLogLevel(LogLevel level)
{
    m_logLevel.store(level, std::memory_order_relaxed);
    announce(&Configuration::logLevelChanged);
}

void Configuration::setAppearanceMode(AppearanceMode mode)
{
    m_appearanceMode = mode;
    announce(&Configuration::appearanceModeChanged);
}

void Configuration::setProjects(const QList<ProjectConfig>& projects)
{
    m_projects = projects;
    announce(&Configuration::projectsChanged);
}

void Configuration::removePortRange(qsizetype index)
{
    QList<PortRange> ranges = monitoredPortRanges();
    if (index < 0 || index >= ranges.size())
        return;
    ranges.removeAt(index);
    setMonitoredPortRanges(ranges);
    saveSettings();
}

void Configuration::removeProject(qsizetype index)
{
    if (index < 0 || index >= m_projects.size())
        return;
    m_projects.removeAt(index);
    announce(&Configuration::projectsChanged);
    saveSettings();
}

void Configuration::updateProjectStatus(qsizetype index, bool isRunning, std::optional<qint64> port)
{
    if (index < 0 || index >= m_projects.size())
        return;
    // Both writes land before any observer runs, so a slot that edits the list cannot
    // invalidate the index between them; observers still hear one announcement per field.
    ProjectConfig& project = m_projects[index];
    project.isRunning = isRunning;
    project.port = port;
    announce(&Configuration::projectsChanged);
    announce(&Configuration::projectsChanged);
    saveSettings();
}

qsizetype Configuration::indexOfProject(const QUuid& id) const
{
    const auto found = std::find_if(m_projects.cbegin(), m_projects.cend(),
                                    [&id](const ProjectConfig& p) { return p.id == id; });
    return found == m_projects.cend() ? -1 : found - m_projects.cbegin();
}

std::optional<ProjectConfig> Configuration::project(const QUuid& id) const
{
    const qsizetype index = indexOfProject(id);
    if (index < 0)
        return std::nullopt;
    return m_projects.at(index);
}

namespace {

QString rawTextsOf(const auto& cases)
{
    QStringList texts;
    for (const auto each : cases)
        texts.append(rawText(each));
    return texts.join(QLatin1String(", "));
}

} // namespace

void Configuration::loadSettings()
{
    SettingsStore& store = *m_store;
    QStringList warnings;
    if (const std::optional<QString> problem = store.readProblem())
        warnings.append(*problem);
    const auto skippedValue = [&](QLatin1String key, const QString& reason) {
        warnings.append(
            QStringLiteral("%1: skipped the value (%2): %3").arg(key, shortened(store.shown(key)), reason));
    };
    const auto skippedElement = [&](QLatin1String key, qsizetype index, const QString& shown,
                                    const QString& reason) {
        warnings.append(key + QStringLiteral(": ") + storedsettings::skippedElement(index, shown, reason));
    };
    const auto notAPort = [](qint64 port) { return port < kLowestPort || port > kHighestPort; };
    const QString portRule = QStringLiteral("not a port (%1-%2)").arg(kLowestPort).arg(kHighestPort);

    // Each key is assigned only when it can be read; otherwise the field keeps its value.
    // A list keeps its good elements and skips the others one by one.
    if (const std::optional<QByteArray> data = store.data(kMonitoredPortRanges)) {
        const DecodedList<PortRange> ranges = decodePortRanges(*data);
        if (ranges.unreadable) {
            skippedValue(kMonitoredPortRanges, *ranges.unreadable);
        } else {
            setMonitoredPortRanges(ranges.values);
            for (const QString& line : ranges.skipped)
                warnings.append(kMonitoredPortRanges + QStringLiteral(": ") + line);
        }
    } else if (store.contains(kMonitoredPortRanges)) {
        skippedValue(kMonitoredPortRanges, QStringLiteral("not JSON data"));
    }

    if (const auto names = store.textArray(kIgnoredProcesses); names.present && !names.isArray) {
        skippedValue(kIgnoredProcesses, QStringLiteral("not a list of texts"));
    } else if (names.present) {
        QSet<QString> kept;
        for (qsizetype i = 0; i < names.elements.size(); ++i) {
            if (names.elements[i])
                kept.insert(*names.elements[i]);
            else
                skippedElement(kIgnoredProcesses, i + 1, names.shown[i], QStringLiteral("not a text"));
        }
        setIgnoredProcesses(kept);
    }

    if (const auto ports = store.integerArray(kIgnoredPorts); ports.present && !ports.isArray) {
        skippedValue(kIgnoredPorts, QStringLiteral("not a list of whole numbers"));
    } else if (ports.present) {
        QSet<qint64> kept;
        for (qsizetype i = 0; i < ports.elements.size(); ++i) {
            if (!ports.elements[i])
                skippedElement(kIgnoredPorts, i + 1, ports.shown[i], QStringLiteral("not a whole number"));
            else if (notAPort(*ports.elements[i]))
                skippedElement(kIgnoredPorts, i + 1, ports.shown[i], portRule);
            else
                kept.insert(*ports.elements[i]);
        }
        setIgnoredPorts(kept);
    }

    // A missing or unusable number reads as 0, which stands for the 5-second default.
    const std::optional<double> interval = store.number(kScanInterval);
    if (!interval && store.contains(kScanInterval))
        skippedValue(kScanInterval, QStringLiteral("not a number"));
    setScanInterval(interval.value_or(0.0));
    if (m_scanInterval == 0.0)
        setScanInterval(5.0);

    // A missing or unusable truth value reads as false.
    for (const auto& [key, assign] :
         {std::pair{kEnableNotifications, &Configuration::setEnableNotifications},
          std::pair{kEnableDockerIntegration, &Configuration::setEnableDockerIntegration}}) {
        const std::optional<bool> on = store.truth(key);
        if (!on && store.contains(key))
            skippedValue(key, QStringLiteral("not true or false"));
        (this->*assign)(on.value_or(false));
    }

    if (const std::optional<QString> text = store.text(kLogLevel)) {
        if (const std::optional<LogLevel> level = logLevelFromText(*text))
            setLogLevel(*level);
        else
            skippedValue(kLogLevel, QStringLiteral("not one of %1").arg(rawTextsOf(allLogLevels)));
    } else if (store.contains(kLogLevel)) {
        skippedValue(kLogLevel, QStringLiteral("not a text"));
    }

    if (const std::optional<QString> text = store.text(kAppearanceMode)) {
        if (const std::optional<AppearanceMode> mode = appearanceModeFromText(*text))
            setAppearanceMode(*mode);
        else
            skippedValue(kAppearanceMode,
                         QStringLiteral("not one of %1").arg(rawTextsOf(allAppearanceModes)));
    } else if (store.contains(kAppearanceMode)) {
        skippedValue(kAppearanceMode, QStringLiteral("not a text"));
    }

    if (const std::optional<QByteArray> data = store.data(kProjects)) {
        const DecodedList<ProjectConfig> projects = decodeProjects(*data);
        if (projects.unreadable) {
            skippedValue(kProjects, *projects.unreadable);
        } else {
            setProjects(projects.values);
            for (const QString& line : projects.skipped)
                warnings.append(kProjects + QStringLiteral(": ") + line);
        }
    } else if (store.contains(kProjects)) {
        skippedValue(kProjects, QStringLiteral("not JSON data"));
    }

    // The next save would replace what was skipped: the file as the person left it is
    // copied first, so that no hand edit is lost.
    if (!warnings.isEmpty()) {
        m_copyBeforeSave = true;
        if (const QString copy = store.copyLocation(); !copy.isEmpty())
            warnings.append(
                QStringLiteral("Before the settings file is next saved over, it is copied to %1.").arg(copy));
    }
    // After the stored level was assigned, so that it applies to these.
    for (const QString& warning : warnings)
        TW_LOG(m_logger, LogLevel::warning, warning);
}

namespace {

// Sets carry no order; a sorted list keeps the file stable and easy to read.
QStringList sortedTexts(const QSet<QString>& set)
{
    QStringList list(set.cbegin(), set.cend());
    list.sort();
    return list;
}

QList<qint64> sortedIntegers(const QSet<qint64>& set)
{
    QList<qint64> list(set.cbegin(), set.cend());
    std::sort(list.begin(), list.end());
    return list;
}

} // namespace

void Configuration::saveSettings()
{
    SettingsStore& store = *m_store;
    std::optional<QString> failure;
    if (m_copyBeforeSave) {
        // Without the copy the file is not written over: it holds what the load skipped.
        failure = store.keepCopy();
        m_copyBeforeSave = failure.has_value();
    }
    if (!failure) {
        store.setData(kMonitoredPortRanges, encodePortRanges(monitoredPortRanges()));
        store.setTextArray(kIgnoredProcesses, sortedTexts(ignoredProcesses()));
        store.setIntegerArray(kIgnoredPorts, sortedIntegers(ignoredPorts()));
        store.setNumber(kScanInterval, m_scanInterval);
        store.setTruth(kEnableNotifications, m_enableNotifications);
        store.setTruth(kEnableDockerIntegration, m_enableDockerIntegration);
        store.setText(kLogLevel, rawText(logLevel()));
        store.setText(kAppearanceMode, rawText(m_appearanceMode));
        store.setData(kProjects, encodeProjects(m_projects));
        // Every change is written out at once: nothing saves at exit.
        failure = store.flush();
    }

    // Announced on the first failure only: a lasting one would otherwise come back with
    // every click in the settings window.
    if (failure && !m_saveFailing)
        Q_EMIT saveFailed(*failure);
    m_saveFailing = failure.has_value();
    Q_EMIT saved();
}

void followLogLevel(Logger& logger, const Configuration& configuration)
{
    logger.setThreshold(configuration.logLevel());
    // The logger is no QObject: the configuration is the connection's context. Direct, so
    // that the level a load assigns applies to the warnings of that same load on any thread
    // (the threshold is atomic).
    QObject::connect(
        &configuration, &Configuration::logLevelChanged, &configuration,
        [&logger, &configuration] { logger.setThreshold(configuration.logLevel()); }, Qt::DirectConnection);
}
