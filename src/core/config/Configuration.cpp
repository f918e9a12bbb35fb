// SPDX-License-Identifier: MIT
#include "config/Configuration.h"

#include "config/FieldReaders.h"
#include "config/StoredSettings.h"

#include <QMutexLocker>

#include <algorithm>
#include <functional>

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
    // invalidate the index between them.
    ProjectConfig& project = m_projects[index];
    project.isRunning = isRunning;
    project.port = port;
    // Twice on purpose: one announcement per field written (isRunning, then port), as every
    // other two-field change announces.
    announce(&Configuration::projectsChanged);
    announce(&Configuration::projectsChanged);
    saveSettings();
}

bool Configuration::removeProject(const QUuid& id)
{
    const qsizetype index = indexOfProject(id);
    removeProject(index);
    return index >= 0;
}

bool Configuration::updateProjectStatus(const QUuid& id, bool isRunning, std::optional<qint64> port)
{
    const qsizetype index = indexOfProject(id);
    updateProjectStatus(index, isRunning, port);
    return index >= 0;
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

// One stored setting read into its field.
using Field = std::function<void(SettingsReading&, Configuration&)>;

// A row of the settings table: the key, the reader of its kind (given what a missing or
// unusable value reads as, where it reads as anything), and the setter of its field.
template <typename Read, typename Assign>
Field field(QLatin1String key, Read read, Assign assign)
{
    return [key, read = std::move(read), assign](SettingsReading& reading, Configuration& configuration) {
        if (const auto value = read(reading, key))
            std::invoke(assign, configuration, *value);
    };
}

} // namespace

void Configuration::loadSettings()
{
    using namespace fieldreaders;
    // Every stored setting, in the order it is read and its warnings are given. A new setting
    // is one row here, its field, and its line in saveSettings.
    const Field fields[] = {
        field(kMonitoredPortRanges, jsonList(decodePortRanges), &Configuration::setMonitoredPortRanges),
        field(kIgnoredProcesses, textSet(), &Configuration::setIgnoredProcesses),
        field(kIgnoredPorts, portSet(), &Configuration::setIgnoredPorts),
        field(kScanInterval, number(/*0 means*/ 5.0), &Configuration::setScanInterval),
        field(kEnableNotifications, truth(/*when missing*/ false), &Configuration::setEnableNotifications),
        field(kEnableDockerIntegration, truth(/*when missing*/ false),
              &Configuration::setEnableDockerIntegration),
        field(kLogLevel, choice(allLogLevels, logLevelFromText), &Configuration::setLogLevel),
        field(kAppearanceMode, choice(allAppearanceModes, appearanceModeFromText),
              &Configuration::setAppearanceMode),
        field(kProjects, jsonList(decodeProjects), &Configuration::setProjects),
    };

    SettingsReading reading(*m_store);
    if (const std::optional<QString> problem = m_store->readProblem())
        reading.note(*problem);
    for (const Field& each : fields)
        each(reading, *this);

    // The next save would replace what was skipped: the file as the person left it is
    // copied first, so that no hand edit is lost.
    QStringList warnings = reading.warnings();
    if (!warnings.isEmpty()) {
        m_copyBeforeSave = true;
        if (const QString copy = m_store->copyLocation(); !copy.isEmpty())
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
