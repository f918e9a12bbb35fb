// SPDX-License-Identifier: MIT
// The menu's tooltips with the real monitor (lsof, /proc) against real node servers started
// from project folders: rows whose titles read alike tell which server each one is.
#include "ControllerParts.h"
#include "MenuDescription.h"
#include "support/MemorySettingsStore.h"
#include "support/TestSupport.h"

#include "config/Configuration.h"
#include "logging/Logger.h"
#include "platform/ChildProcess.h"
#include "platform/Dispatch.h"
#include "platform/ProcessTable.h"
#include "statusbar/ErrorPresenter.h"
#include "statusbar/StatusBarController.h"
#include "statusbar/TrayMenu.h"

#include <QDir>
#include <QFile>
#include <QMenu>
#include <QTemporaryDir>

#include <gmock/gmock.h>

#include <unistd.h>

using namespace std::chrono_literals;
using testsupport::StartedNodeServer;

namespace {

class RecordingPresenter final : public ErrorPresenter
{
public:
    void showError(const QString& description) override { shown.append(description); }
    QStringList shown;
};

// The real table, except that it tells nothing about one process, as /proc answers for a
// process that has gone since lsof listed it, or one we may not read.
class SilentAbout final : public ProcessTable
{
public:
    explicit SilentAbout(qint64 pid)
        : m_pid(pid)
    {}
    std::optional<ProcessStatus> status(qint64 pid) const override { return real().status(pid); }
    std::optional<QString> commandName(qint64 pid) const override { return real().commandName(pid); }
    std::optional<QString> commandLine(qint64 pid) const override
    {
        return pid == m_pid ? std::nullopt : real().commandLine(pid);
    }
    std::optional<QString> workingFolder(qint64 pid) const override
    {
        return pid == m_pid ? std::nullopt : real().workingFolder(pid);
    }
    std::optional<ProcessOwner> owner(qint64 pid) const override
    {
        return pid == m_pid ? std::nullopt : real().owner(pid);
    }
    std::optional<QString> signalRefusal(qint64 pid) const override { return real().signalRefusal(pid); }
    bool waitUntilEnded(qint64 pid, quint64 startTime, std::chrono::milliseconds timeout) const override
    {
        return real().waitUntilEnded(pid, startTime, timeout);
    }
    QList<ListedProcess> processes() const override { return real().processes(); }
    quint64 startTimeNow() const override { return real().startTimeNow(); }
    std::optional<QByteArray> environmentValue(qint64 pid, const QByteArray& name) const override
    {
        return real().environmentValue(pid, name);
    }
    bool sendSignal(qint64 pid, quint64 startTime, int signal) const override
    {
        return real().sendSignal(pid, startTime, signal);
    }

private:
    static const ProcessTable& real() { return systemTable(); }
    qint64 m_pid;
};

class MenuDetails : public testing::Test
{
protected:
    void SetUp() override
    {
        if (testsupport::nodeProgram().isEmpty())
            GTEST_SKIP() << "node is not installed";
        ASSERT_TRUE(m_base.isValid());
    }

    // A node server started from the project folder `name` in this test's folder.
    StartedNodeServer& startServer(const QString& name, bool asNobody = false)
    {
        const QString folder = m_base.filePath(name);
        QDir().mkpath(folder);
        m_projects.append({name, folder});
        m_servers.push_back(
            std::make_unique<StartedNodeServer>(folder, testsupport::freeLoopbackPort(), asNobody));
        return *m_servers.back();
    }

    static QString title(const StartedNodeServer& server)
    {
        return QStringLiteral("node (PID: %1, Port: %2)").arg(server.pid()).arg(server.port());
    }

    QString canonicalFolder(const QString& name) const { return QDir(m_base.filePath(name)).canonicalPath(); }

    // Opens the tray menu of a controller watching just the servers' ports, with one project
    // per server folder, once its monitor lists every server, and reads each server's tooltip.
    QStringList toolTips(ProcessTable& table)
    {
        Configuration configuration{std::make_shared<MemorySettingsStore>()};
        QList<PortRange> ranges;
        for (const auto& server : m_servers)
            ranges.append({server->port(), server->port()});
        configuration.setMonitoredPortRanges(ranges);
        QList<ProjectConfig> projects;
        for (const auto& [name, folder] : std::as_const(m_projects)) {
            ProjectConfig project;
            project.name = name;
            project.path = folder;
            projects.append(project);
        }
        configuration.setProjects(projects);

        RecordingPresenter presenter;
        QStringList tips;
        {
            ControllerParts parts(configuration, presenter, nullptr, table);
            ProcessMonitor* watching = parts.monitor.get();
            StatusBarController controller(parts.parts());
            EXPECT_TRUE(testsupport::waitUntil([&] {
                return watching->currentProcesses().size() == qsizetype(m_servers.size());
            })) << watching->currentProcesses().size();
            QMenu* menu = controller.menu()->menu();
            for (const auto& server : m_servers)
                tips.append(shownToolTip(menu, title(*server)));
            menu->hide();
        }
        EXPECT_TRUE(dispatch::waitForWorkers(30s));
        EXPECT_TRUE(presenter.shown.isEmpty()) << qPrintable(presenter.shown.join(u'\n'));
        return tips;
    }

    // The details as a tooltip shows them: wrapped, so that it covers few rows.
    static QString shown(const QString& details) { return wrappedLines(details, kMenuToolTipLineLength); }

    QTemporaryDir m_base;
    QList<std::pair<QString, QString>> m_projects;
    std::vector<std::unique_ptr<StartedNodeServer>> m_servers;
};

} // namespace

TEST_F(MenuDetails, ThreeNodeServersFromThreeProjectsAreToldApart)
{
    for (const char* name : {"shop", "blog", "admin"}) {
        const StartedNodeServer& server = startServer(QString::fromLatin1(name));
        ASSERT_TRUE(server.ready()) << qPrintable(server.error());
    }
    // The projects lie in a home folder of the test's own, so their folders start with "~".
    // Set before the monitor's workers start children, and back once they are done.
    std::optional<QStringList> tips;
    {
        testsupport::ScopedEnvironmentVariable home("HOME", QFile::encodeName(m_base.path()));
        tips = toolTips(systemTable());
    }
    EXPECT_THAT(*tips,
                testing::ElementsAre(
                    shown("Command: " + m_servers[0]->commandLine() + "\nFolder: ~/shop\nProject: shop"),
                    shown("Command: " + m_servers[1]->commandLine() + "\nFolder: ~/blog\nProject: blog"),
                    shown("Command: " + m_servers[2]->commandLine() + "\nFolder: ~/admin\nProject: admin")));
}

// A server whose process tells nothing is still listed, with no tooltip; the others keep theirs.
TEST_F(MenuDetails, AProcessThatCannotBeReadIsListedWithoutDetails)
{
    for (const char* name : {"shop", "blog"}) {
        const StartedNodeServer& server = startServer(QString::fromLatin1(name));
        ASSERT_TRUE(server.ready()) << qPrintable(server.error());
    }
    SilentAbout table(m_servers[1]->pid());
    EXPECT_THAT(toolTips(table),
                testing::ElementsAre(shown("Command: " + m_servers[0]->commandLine() +
                                           "\nFolder: " + canonicalFolder("shop") + "\nProject: shop"),
                                     QString()));
}

// Needs root, to start a server as the user nobody.
TEST_F(MenuDetails, AnotherUsersServerNamesItsUser)
{
    if (::geteuid() != 0 || !QFile::exists(QStringLiteral("/usr/bin/setpriv")))
        GTEST_SKIP() << "needs root and setpriv to start a server as the user nobody";
    const StartedNodeServer& mine = startServer(QStringLiteral("shop"));
    ASSERT_TRUE(mine.ready()) << qPrintable(mine.error());
    const StartedNodeServer& theirs = startServer(QStringLiteral("api"), true);
    ASSERT_TRUE(theirs.ready()) << qPrintable(theirs.error());
    EXPECT_THAT(toolTips(systemTable()),
                testing::ElementsAre(shown("Command: " + mine.commandLine() +
                                           "\nFolder: " + canonicalFolder("shop") + "\nProject: shop"),
                                     shown("Command: " + theirs.commandLine() + "\nFolder: " +
                                           canonicalFolder("api") + "\nUser: nobody\nProject: api")));
}
