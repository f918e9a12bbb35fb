// SPDX-License-Identifier: MIT
// The main thread's share of opening the tray menu: rebuilding it from the listed processes,
// each row with its title and its tooltip of details, and showing it. Runs offscreen unless
// QT_QPA_PLATFORM says otherwise.
#include "statusbar/TrayMenu.h"

#include <QApplication>
#include <QDir>
#include <QMenu>

#include <benchmark/benchmark.h>

namespace {

void ensureApplication()
{
    static int argc = 1;
    static char name[] = "tarnwick_menu_bench";
    static char* argv[] = {name, nullptr};
    if (QApplication::instance() == nullptr) {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        new QApplication(argc, argv);
        // The offscreen platform warns that it cannot raise or grab a popup, at every opening.
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    }
}

// Listeners with everything read (a few of other users, a few in no project) and some
// containers, as a busy machine would list them.
QList<ProcessInfo> listedProcesses(int count, bool withDetails = true)
{
    const QString home = QDir::homePath();
    QList<ProcessInfo> processes;
    for (int i = 0; i < count; ++i) {
        ProcessInfo entry;
        entry.port = 3000 + i;
        entry.protocolType = QStringLiteral("TCP");
        if (i % 20 == 19) {
            entry.name = QStringLiteral("service-%1").arg(i);
            entry.command = QStringLiteral("Docker: %1").arg(0xabc000000000LL + i, 0, 16);
            entry.isDocker = true;
        } else {
            entry.pid = 10000 + i;
            entry.name = QStringLiteral("node");
            entry.command = QStringLiteral("node    %1 dev   23u  IPv4 0x1 0t0 TCP 127.0.0.1:%2 (LISTEN)")
                                .arg(entry.pid)
                                .arg(entry.port);
            if (!withDetails) {
                processes.append(entry);
                continue;
            }
            entry.commandLine =
                QStringLiteral("/usr/bin/node /home/dev/src/project-%1/node_modules/.bin/vite "
                               "--port %2 --host 127.0.0.1 --strictPort --config vite.config.ts")
                    .arg(i % 12)
                    .arg(entry.port);
            entry.workingFolder = home + QStringLiteral("/src/project-%1").arg(i % 12);
            entry.user = i % 10 == 3 ? QStringLiteral("www-data") : QStringLiteral("dev");
            entry.otherUser = i % 10 == 3;
            if (i % 7 != 0)
                entry.project = QStringLiteral("project-%1").arg(i % 12);
        }
        processes.append(entry);
    }
    return processes;
}

QList<ProjectConfig> configuredProjects()
{
    QList<ProjectConfig> projects;
    for (int i = 0; i < 12; ++i) {
        ProjectConfig project;
        project.name = QStringLiteral("project-%1").arg(i);
        project.path = QDir::homePath() + QStringLiteral("/src/project-%1").arg(i);
        project.isRunning = i % 3 == 0;
        if (project.isRunning)
            project.port = 3000 + i;
        projects.append(project);
    }
    return projects;
}

// TrayMenu::rebuild, titles and tooltips included: what every opening does first. The second
// argument 0 lists the same processes with nothing read about them, for the tooltips' share.
// The third: 0, the same rows every time (the rows are built and compared, the QMenu is
// kept); 1, a process gone every other time (the QMenu is drawn anew each time).
void BM_MenuRebuild(benchmark::State& state)
{
    ensureApplication();
    const QList<ProcessInfo> processes = listedProcesses(int(state.range(0)), state.range(1) != 0);
    const QList<ProcessInfo> fewer = processes.mid(1);
    const bool changing = state.range(2) != 0;
    const QList<ProjectConfig> projects = configuredProjects();
    TrayMenu menu;
    bool odd = false;
    for (auto _ : state) {
        menu.rebuild(changing && odd ? fewer : processes, projects);
        odd = !odd;
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_MenuRebuild)
    ->Args({200, 1, 0})
    ->Args({200, 0, 0})
    ->Args({200, 1, 1})
    ->Unit(benchmark::kMillisecond);

// The whole opening: the menu rebuilds in aboutToShow, as the status bar's does, then lays out
// its rows, shows and paints; closed again after each round. The second argument as above.
void BM_MenuOpen(benchmark::State& state)
{
    ensureApplication();
    const QList<ProcessInfo> processes = listedProcesses(int(state.range(0)), state.range(1) != 0);
    const QList<ProjectConfig> projects = configuredProjects();
    TrayMenu menu;
    QObject::connect(menu.menu(), &QMenu::aboutToShow, &menu, [&] { menu.rebuild(processes, projects); });
    for (auto _ : state) {
        menu.menu()->popup(QPoint(0, 0));
        QApplication::processEvents();
        menu.menu()->hide();
        QApplication::processEvents();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_MenuOpen)->Args({200, 1})->Args({200, 0})->Unit(benchmark::kMillisecond);

} // namespace
