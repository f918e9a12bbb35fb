// SPDX-License-Identifier: MIT
// The class-level instances that only the programs reach; everything below them is handed
// what it uses. Defined here, not beside their classes, so no library can call them.
#include "common/SharedInstances.h"

#include <QCoreApplication>

namespace {

Logger& bareLogger()
{
    static Logger* const instance = new Logger();
    return *instance;
}

} // namespace

Configuration& shared::configuration()
{
    // A function-local static is initialised exactly once even when several threads race to
    // it.
    static Configuration* const instance = [] {
        Logger& logger = bareLogger();
        auto* configuration =
            new Configuration(std::make_shared<QSettingsStore>(), Configuration::DefaultsOnly{}, &logger);
        // Before the load, so that the stored level applies to the load's own warnings.
        followLogLevel(logger, *configuration);
        configuration->loadSettings();
        // Its signals and every write belong to the main thread, whoever asked first.
        if (QCoreApplication* app = QCoreApplication::instance();
            app && configuration->thread() != app->thread())
            configuration->moveToThread(app->thread());
        return configuration;
    }();
    return *instance;
}

Logger& shared::logger()
{
    // Nothing is logged before the configured level is known.
    configuration();
    return bareLogger();
}

ProcessRunner& shared::processRunner()
{
    static ProcessRunner* const instance = newSystemProcessRunner().release();
    return *instance;
}

ProcessTable& shared::processTable()
{
    static ProcessTable* const instance = newSystemProcessTable().release();
    return *instance;
}
