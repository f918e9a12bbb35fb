// SPDX-License-Identifier: MIT
// The real settings window on an in-memory configuration with an entry or two in every list,
// for the test that walks it through the desktop's accessibility bus. It writes no settings
// file and starts no project; it runs until it is ended.
#include "config/Configuration.h"
#include "settings/SettingsWindow.h"
#include "support/MemorySettingsStore.h"

#include <QApplication>

#include <memory>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("tarnwick-settings-probe"));
    Configuration configuration(std::make_shared<MemorySettingsStore>());
    configuration.setMonitoredPortRanges({{3000, 9999}, {8080, 8080}});
    configuration.setIgnoredPorts({5432});
    configuration.setIgnoredProcesses({QStringLiteral("kernel"), QStringLiteral("node")});
    configuration.setEnableDockerIntegration(true);
    configuration.setAppearanceMode(AppearanceMode::dark);
    ProjectConfig project;
    project.name = QStringLiteral("web");
    project.path = QStringLiteral("/srv/web");
    configuration.setProjects({project});
    SettingsWindow window(configuration);
    window.present();
    return app.exec();
}
