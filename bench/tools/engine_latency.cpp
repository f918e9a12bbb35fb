// SPDX-License-Identifier: MIT
// How long a container takes, from its start, to show in the monitor's list (the list the
// tray's menu shows), with the monitor driven by the engine's events and no refresh timer.
//   engine_latency CONTAINER [rounds]
// DOCKER_HOST names the engine's socket (unix://...); CONTAINER is a stopped container there
// that publishes a port in 3000-9999. Prints each latency and the median, in ms.
#include "config/Configuration.h"
#include "logging/Logger.h"
#include "monitor/DockerEndpoint.h"
#include "monitor/EngineClient.h"
#include "monitor/MonitorCallbacks.h"
#include "monitor/ProcessMonitor.h"
#include "platform/ChildProcess.h"
#include "platform/Dispatch.h"
#include "platform/ProcessTable.h"
#include "support/MemorySettingsStore.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace std::chrono_literals;

namespace {

bool shows(const ProcessMonitor& monitor, const QString& name)
{
    const QList<ProcessInfo> list = monitor.currentProcesses();
    return std::any_of(list.cbegin(), list.cend(),
                       [&](const ProcessInfo& p) { return p.isDocker && p.name == name; });
}

// Runs the event loop until the list shows (or no longer shows) the container; false after 10 s.
bool waitFor(ProcessMonitor& monitor, const QString& name, bool shown)
{
    if (shows(monitor, name) == shown)
        return true;
    QEventLoop loop;
    MonitorCallbacks callbacks;
    callbacks.updated = [&] {
        if (shows(monitor, name) == shown)
            loop.quit();
    };
    monitor.setDelegate(&callbacks);
    QTimer::singleShot(10s, &loop, &QEventLoop::quit);
    loop.exec();
    monitor.setDelegate(nullptr);
    return shows(monitor, name) == shown;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: engine_latency CONTAINER [rounds]\n");
        return 2;
    }
    const QString name = QString::fromLocal8Bit(argv[1]);
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 15;
    const QString socket = unixSocketPath(qEnvironmentVariable("DOCKER_HOST"));
    if (socket.isEmpty()) {
        std::fprintf(stderr, "DOCKER_HOST must name a unix socket\n");
        return 2;
    }

    Configuration configuration(std::make_shared<MemorySettingsStore>());
    Logger logger;
    {
        const std::unique_ptr<ProcessRunner> runner = newSystemProcessRunner();
        const std::unique_ptr<ProcessTable> table = newSystemProcessTable();
        ProcessMonitor monitor(configuration, *runner, *table, logger);
        monitor.refresh();
        waitFor(monitor, name, false);
        const QByteArray path = "/containers/" + name.toUtf8();
        std::vector<double> latencies;
        for (int round = 0; round < rounds; ++round) {
            const EngineReply started = engineRequest(socket, "POST", path + "/start", 30s);
            const auto startedAt = std::chrono::steady_clock::now();
            if (!started.ok()) {
                std::fprintf(stderr, "the engine did not start %s: %ld\n", argv[1], started.status);
                return 1;
            }
            if (!waitFor(monitor, name, true)) {
                std::fprintf(stderr, "round %d: not shown within 10 s\n", round + 1);
                return 1;
            }
            const double ms =
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - startedAt)
                    .count();
            latencies.push_back(ms);
            std::printf("round %d: %.1f ms\n", round + 1, ms);
            engineRequest(socket, "POST", path + "/stop?t=0", 30s);
            waitFor(monitor, name, false);
        }
        std::sort(latencies.begin(), latencies.end());
        std::printf(
            "median of %d: %.1f ms from the engine's answer to the start to the container in the list\n",
            rounds, latencies[latencies.size() / 2]);
    }
    dispatch::waitForWorkers(5s);
    return 0;
}
