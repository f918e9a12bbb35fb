// SPDX-License-Identifier: MIT
#include "config/Configuration.h"

#include "config/StoredSettings.h"

#include <QCoreApplication>
#include <QMutexLocker>
#include <QThread>

#include <algorithm>

using namespace storedsettings;

// Starts from the built-in defaults, and loadSettings replaces only what the store holds in usable
// form. The scan interval and the two switches are the exception: they are always taken from the
// store, where a missing key reads as 0 and false.
Configuration::Configuration(std::shared_ptr<SettingsStore> store, QObject* parent)
    : QObject(parent)
    , m_store(std::move(store))
    , m_monitoredPortRanges(defaultPortRanges())
    , m_ignoredProcesses(defaultIgnoredProcesses())
    , m_ignoredPorts(defaultIgnoredPorts())
{
    loadSettings();
}

Configuration::~Configuration() = default;

Configuration& Configuration::shared()
{
    // A function-local static is initialised exactly once even when several threads race to
    // it. The object is never deleted: loggers on other threads may still use it at exit.
    static Configuration* const instance = [] {
        // With no QCoreApplication yet, the object stays on the thread that first asked; the move
        // below happens only when an application already exists.
        auto* configuration = new Configuration(std::make_shared<QSettingsStore>());
        // Its signals and every write belong to the main thread, whoever asked first.
        if (QCoreApplication* app = QCoreApplication::instance();
            app && configuration->thread() != app->thread())
            configuration->moveToThread(app->thread());
        return configuration;
    }();
    return *instance;
}

QList<PortRange> Configuration::defaultPortRanges()
{
    // One range, 3000 to 9999, used until the store holds a list that decodes.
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
    // The three set-like fields are guarded by this lock and returned by copy. A caller therefore
    // holds its own snapshot while a setter replaces the field.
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
    // The level is atomic, so it is read without the lock. Relaxed order is enough because only
    // the value itself is wanted.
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

// Emits the field's own signal first and then the general changed(), so a listener to both hears
// the specific one before the summary.
void Configuration::announce(void (Configuration::*fieldChanged)())
{
    Q_EMIT(this->*fieldChanged)();
    Q_EMIT changed();
}

// The write is scoped so the lock is released before any signal goes out. Observers that call back
// into the getters then take the lock afresh.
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

// Setters only assign and announce; nothing reaches the store until saveSettings() is called.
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
    // Works on a copy from monitoredPortRanges(), so the removal happens outside the lock. It then
    // replaces the whole list through the setter and saves at once. An index outside 0..size-1
    // changes and saves nothing.
    QList<PortRange> ranges = monitoredPortRanges();
    if (index < 0 || index >= ranges.size())
        return;
    ranges.removeAt(index);
    setMonitoredPortRanges(ranges);
    saveSettings();
}

void Configuration::removeProject(qsizetype index)
{
    // Out-of-range indexes return without announcing or saving, and so does -1 from indexOfProject
    // for an unknown id.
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
    // saveSettings rewrites every key, so a status update also writes out the rest of the
    // configuration.
    saveSettings();
}

qsizetype Configuration::indexOfProject(const QUuid& id) const
{
    // Linear search by id. With duplicate ids the first one wins, and an absent id gives -1.
    const auto found = std::find_if(m_projects.cbegin(), m_projects.cend(),
                                    [&id](const ProjectConfig& p) { return p.id == id; });
    return found == m_projects.cend() ? -1 : found - m_projects.cbegin();
}

void Configuration::loadSettings()
{
    SettingsStore& store = *m_store;

    // Each key is assigned only when it is usable; otherwise the field keeps its value.
    if (const std::optional<QByteArray> data = store.data(kMonitoredPortRanges)) {
        if (std::optional<QList<PortRange>> ranges = decodePortRanges(*data))
            setMonitoredPortRanges(*ranges);
    }

    // Both flags must hold. A missing key, or one with an element of the wrong type, leaves the
    // defaults in place, while a present empty list replaces them with an empty set.
    if (const auto names = store.textArray(kIgnoredProcesses); names.present && names.wellTyped)
        setIgnoredProcesses(QSet<QString>(names.values.cbegin(), names.values.cend()));

    if (const auto ports = store.integerArray(kIgnoredPorts); ports.present && ports.wellTyped)
        setIgnoredPorts(QSet<qint64>(ports.values.cbegin(), ports.values.cend()));

    setScanInterval(store.number(kScanInterval));
    // A missing, non-numeric, non-finite or zero value reads as 0.0 and becomes 5 seconds; any
    // other value, negative ones included, is kept as read.
    if (m_scanInterval == 0.0)
        setScanInterval(5.0);

    setEnableNotifications(store.truth(kEnableNotifications));
    setEnableDockerIntegration(store.truth(kEnableDockerIntegration));

    // An unreadable or unknown level name keeps the level already set.
    if (const std::optional<QString> text = store.text(kLogLevel)) {
        if (const std::optional<LogLevel> level = logLevelFromText(*text))
            setLogLevel(*level);
    }

    if (const std::optional<QString> text = store.text(kAppearanceMode)) {
        if (const std::optional<AppearanceMode> mode = appearanceModeFromText(*text))
            setAppearanceMode(*mode);
    }

    // Projects are replaced as a whole, and only when decodeProjects accepts the data.
    if (const std::optional<QByteArray> data = store.data(kProjects)) {
        if (std::optional<QList<ProjectConfig>> projects = decodeProjects(*data))
            setProjects(*projects);
    }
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
    // Sorted ascending, so a set holding 443, 22 and 80 is written as 22, 80, 443.
    QList<qint64> list(set.cbegin(), set.cend());
    std::sort(list.begin(), list.end());
    return list;
}

} // namespace

void Configuration::saveSettings()
{
    SettingsStore& store = *m_store;
    // Every key is written on each save: the locked fields through their getters, the rest
    // straight from the members. The file thus mirrors the whole in-memory state.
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
    store.flush();
    // saved() is emitted once flush() returns, whatever flush() found.
    Q_EMIT saved();
}
