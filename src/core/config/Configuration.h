// SPDX-License-Identifier: MIT
#pragma once

#include "config/SettingsStore.h"
#include "config/Types.h"
#include "logging/Logger.h"

#include <QList>
#include <QMutex>
#include <QObject>
#include <QSet>
#include <QStringList>

#include <atomic>
#include <memory>
#include <optional>

// Every user setting. One instance per program, built by its main; views and controllers assign fields on the
// main thread and then call saveSettings. Every assignment announces itself through the field's own signal
// and through changed().
class Configuration final : public QObject
{
    Q_OBJECT

public:
    // Assigns the defaults, then loads the stored values over them. What a load skips is
    // logged as warnings to logger, which must outlive the configuration; without one, to
    // a logger of its own on the platform log.
    explicit Configuration(std::shared_ptr<SettingsStore> store, QObject* parent = nullptr);
    Configuration(std::shared_ptr<SettingsStore> store, Logger& logger, QObject* parent = nullptr);

    // The defaults alone, nothing loaded yet (loadSettings loads): for a caller that
    // connects to the signals first, and for tests of the defaults.
    struct DefaultsOnly
    {};
    Configuration(std::shared_ptr<SettingsStore> store, DefaultsOnly, Logger* logger = nullptr,
                  QObject* parent = nullptr);
    ~Configuration() override;

    static QList<PortRange> defaultPortRanges();    // 3000 to 9999
    static QSet<QString> defaultIgnoredProcesses(); // system, kernel, launchd
    static QSet<qint64> defaultIgnoredPorts();      // 22, 80, 443, 53

    // Safe to read from any thread (the monitor's scans read these).
    QList<PortRange> monitoredPortRanges() const;
    QSet<QString> ignoredProcesses() const;
    QSet<qint64> ignoredPorts() const;
    LogLevel logLevel() const;

    // Main thread only.
    double scanInterval() const;
    bool enableNotifications() const;
    bool enableDockerIntegration() const;
    AppearanceMode appearanceMode() const;
    QList<ProjectConfig> projects() const;

    void setMonitoredPortRanges(const QList<PortRange>& ranges);
    void setIgnoredProcesses(const QSet<QString>& names);
    void setIgnoredPorts(const QSet<qint64>& ports);
    void setScanInterval(double seconds);
    void setEnableNotifications(bool on);
    void setEnableDockerIntegration(bool on);
    void setLogLevel(LogLevel level);
    void setAppearanceMode(AppearanceMode mode);
    void setProjects(const QList<ProjectConfig>& projects);

    // Index checked, then change, then save; an index outside the list changes nothing.
    void removePortRange(qsizetype index);
    void removeProject(qsizetype index);
    void updateProjectStatus(qsizetype index, bool isRunning, std::optional<qint64> port);

    // The same for the project with this id, wherever the list has moved it: an id no
    // project has changes nothing (and gives false).
    bool removeProject(const QUuid& id);
    bool updateProjectStatus(const QUuid& id, bool isRunning, std::optional<qint64> port);

    // The position of the project with this id, or -1: the one lookup of a project by id.
    qsizetype indexOfProject(const QUuid& id) const;
    // The project with this id, or none.
    std::optional<ProjectConfig> project(const QUuid& id) const;

    // Assigns every usable stored value; a bad element of a list is skipped on its own, a
    // value that cannot be read at all leaves its field as it was. What was skipped is
    // logged, one warning each naming the key and why, then where the file is copied before
    // the next save; after the stored log level was assigned, so that it applies to them.
    void loadSettings();
    // Writes every field. The first save after a load that skipped anything first copies the
    // settings file as it was. A failure is announced by saveFailed().
    void saveSettings();

    SettingsStore& store() const { return *m_store; }

Q_SIGNALS:
    void monitoredPortRangesChanged();
    void ignoredProcessesChanged();
    void ignoredPortsChanged();
    void scanIntervalChanged();
    void enableNotificationsChanged();
    void enableDockerIntegrationChanged();
    void logLevelChanged();
    void appearanceModeChanged();
    void projectsChanged();
    void changed(); // after any of the above
    void saved();   // after every saveSettings, whether or not it reached the store
    // A save failed, after a success or as the first save: a lasting failure is announced
    // once, not at every save. description names the file and says why.
    void saveFailed(const QString& description);

private:
    // Emits a field's own change signal, then changed().
    void announce(void (Configuration::*fieldChanged)());
    // Assigns one of the fields the workers read, under their lock, and announces it.
    template <typename T>
    void assignShared(T& field, const T& value, void (Configuration::*fieldChanged)());

    std::shared_ptr<SettingsStore> m_store;
    std::unique_ptr<Logger> m_ownLogger; // only when no logger was given
    Logger& m_logger;

    // The three collections read by the monitor's workers are guarded by this mutex: a
    // reader copies the whole value under the lock (Qt containers copy by bumping an atomic
    // reference count), so it sees either the old or the new value, never a mixture.
    mutable QMutex m_sharedFieldsLock;
    QList<PortRange> m_monitoredPortRanges;
    QSet<QString> m_ignoredProcesses;
    QSet<qint64> m_ignoredPorts;
    std::atomic<LogLevel> m_logLevel = LogLevel::info;

    double m_scanInterval = 5.0;
    bool m_enableNotifications = true;
    bool m_enableDockerIntegration = true;
    AppearanceMode m_appearanceMode = AppearanceMode::system;
    QList<ProjectConfig> m_projects;

    bool m_copyBeforeSave = false; // the load skipped something the next save would replace
    bool m_saveFailing = false;    // the last save failed and was announced
};

// Sets the logger's threshold to the configured level and keeps it in step with every
// change of that level, on whichever thread it is made; the logger must outlive the
// configuration.
void followLogLevel(Logger& logger, const Configuration& configuration);
