// SPDX-License-Identifier: MIT
#include "ConfigTestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <future>
#include <thread>

#include <sys/stat.h>

namespace {

// Collects what a configuration announces as failed saves.
struct SaveFailures
{
    QStringList descriptions;

    explicit SaveFailures(Configuration& configuration)
    {
        QObject::connect(&configuration, &Configuration::saveFailed,
                         [this](const QString& description) { descriptions.append(description); });
    }
};

// Runs scenario on a thread of its own and waits for it up to 10 s. The faults these tests
// set up used to block a load or a save for ever; such a test must fail, not hang. The
// scenario keeps references into the test, so a thread still stuck there ends the run.
void runGuarded(const std::function<void()>& scenario)
{
    auto finished = std::make_shared<std::promise<void>>();
    std::future<void> done = finished->get_future();
    std::thread([scenario, finished] {
        scenario();
        finished->set_value();
    }).detach();
    if (done.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
        ADD_FAILURE() << "still waiting after 10 s";
        std::fflush(nullptr);
        std::_Exit(1);
    }
}

// Works on a real settings file in a private folder. QSettings keeps every file it has
// read in a process-wide cache and serves typed values from it, so a second QSettings on
// the same path does not show what a restart would. reopened() therefore copies the file to
// a new name first: that copy is parsed from disk, as the next run of the program would.
struct SettingsFileFixture : ::testing::Test
{
    QTemporaryDir folder;
    QString path = folder.filePath("tarnwick.conf");
    int copies = 0;
    mutable LoggedLoads loads;

    std::unique_ptr<Configuration> open() const { return loads.load(std::make_shared<QSettingsStore>(path)); }

    std::unique_ptr<Configuration> reopened()
    {
        const QString copy = folder.filePath(QStringLiteral("restart-%1.conf").arg(++copies));
        EXPECT_TRUE(QFile::copy(path, copy));
        return loads.load(std::make_shared<QSettingsStore>(copy));
    }

    void writeFile(const QByteArray& contents) const
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(contents);
    }

    QByteArray fileContents() const { return contentsOf(path); }

    static QByteArray contentsOf(const QString& file)
    {
        QFile opened(file);
        return opened.open(QIODevice::ReadOnly) ? opened.readAll() : QByteArray();
    }

    // The line a load that skipped anything ends its warnings with.
    QString copyNote() const
    {
        return QStringLiteral("Before the settings file is next saved over, it is copied to %1.")
            .arg(path + ".bak");
    }

    // A configuration loaded, changed and saved twice, under a guard, where the file is
    // something that may be neither read nor replaced (`why` says what): it has the defaults,
    // and the load and the first save each say so once.
    struct Unusable
    {
        std::unique_ptr<Configuration> configuration;
        std::unique_ptr<SaveFailures> failures;
    };
    Unusable loadAndSaveTwiceWhereTheFileIsUnusable(const QString& why) const
    {
        Unusable run;
        runGuarded([&] {
            run.configuration = open();
            expectFirstLaunchValues(*run.configuration);
            run.failures = std::make_unique<SaveFailures>(*run.configuration);
            run.configuration->setScanInterval(7);
            run.configuration->saveSettings();
            run.configuration->saveSettings();
        });
        EXPECT_EQ(
            loads.warnings(*run.configuration),
            (QStringList{QStringLiteral("Could not read the settings file %1: %2. The defaults are used, "
                                        "and the file is not saved over while this lasts.")
                             .arg(path, why),
                         copyNote()}));
        EXPECT_EQ(run.failures->descriptions,
                  QStringList{QStringLiteral("Could not save the settings to %1: %2.").arg(path, why)});
        return run;
    }
};

} // namespace

TEST_F(SettingsFileFixture, MissingFileGivesDefaultsAndIsNotCreatedByLoading)
{
    expectFirstLaunchValues(*open());
    EXPECT_FALSE(QFile::exists(path));
}

TEST(SettingsLocationTest, UserStoreLivesUnderTheConfigFolder)
{
    const QString configHome = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (configHome.isEmpty())
        GTEST_SKIP() << "needs XDG_CONFIG_HOME pointing at a scratch folder";
    EXPECT_EQ(QSettingsStore().location(), QDir(configHome).filePath("tarnwick/tarnwick.conf"));
}

// The list shapes QSettings writes in unusual ways: none, one and several elements, and
// texts holding the separator.
struct ListCase
{
    const char* name;
    QList<PortRange> ranges;
    QSet<QString> names;
    QSet<qint64> ports;
};

void PrintTo(const ListCase& c, std::ostream* out)
{
    *out << c.name;
}

class ListRoundTripTest : public SettingsFileFixture, public ::testing::WithParamInterface<ListCase>
{};

TEST_P(ListRoundTripTest, SurvivesARestart)
{
    auto configuration = open();
    configuration->setMonitoredPortRanges(GetParam().ranges);
    configuration->setIgnoredProcesses(GetParam().names);
    configuration->setIgnoredPorts(GetParam().ports);
    configuration->saveSettings();

    const auto restarted = reopened();
    EXPECT_EQ(restarted->monitoredPortRanges(), GetParam().ranges);
    EXPECT_EQ(restarted->ignoredProcesses(), GetParam().names);
    EXPECT_EQ(restarted->ignoredPorts(), GetParam().ports);
    EXPECT_EQ(loads.warnings(*restarted), QStringList());
}

INSTANTIATE_TEST_SUITE_P(
    Quirks, ListRoundTripTest,
    ::testing::Values(ListCase{"Empty", {}, {}, {}}, ListCase{"OneElement", {{8080, 8080}}, {"node"}, {5432}},
                      ListCase{"OneEmptyName", {{1, 65535}}, {""}, {1}},
                      ListCase{"SeparatorInsideOneName", {{3000, 9999}}, {"a, b"}, {65535}},
                      ListCase{"SeparatorInsideSeveralNames",
                               {{3000, 3999}, {3000, 3999}},
                               {"a, b", "c", "@at", "quote\"d"},
                               {22, 80, 65535}}),
    [](const ::testing::TestParamInfo<ListCase>& info) { return std::string(info.param.name); });

TEST_F(SettingsFileFixture, EverythingElseSurvivesARestart)
{
    auto configuration = open();
    const QList<ProjectConfig> projects{makeProject("web", PackageManager::yarn),
                                        makeProject("api, \"v2\"", PackageManager::bun, 4000, true)};
    configuration->setScanInterval(12.5);
    configuration->setEnableNotifications(true);
    configuration->setEnableDockerIntegration(true);
    configuration->setLogLevel(LogLevel::debug);
    configuration->setAppearanceMode(AppearanceMode::dark);
    configuration->setProjects(projects);
    configuration->saveSettings();

    const auto restarted = reopened();
    EXPECT_EQ(restarted->scanInterval(), 12.5);
    EXPECT_TRUE(restarted->enableNotifications());
    EXPECT_TRUE(restarted->enableDockerIntegration());
    EXPECT_EQ(restarted->logLevel(), LogLevel::debug);
    EXPECT_EQ(restarted->appearanceMode(), AppearanceMode::dark);
    expectSameProjectsIgnoringIds(restarted->projects(), projects);
}

TEST_F(SettingsFileFixture, ReloadAfterManySavesGivesTheLastValues)
{
    auto configuration = open();
    for (int i = 1; i <= 200; ++i) {
        configuration->setScanInterval(i);
        configuration->setIgnoredPorts({qint64(i)});
        configuration->setMonitoredPortRanges({{i, i + 1}});
        configuration->setProjects({makeProject(QString::number(i))});
        configuration->saveSettings();
    }
    const auto restarted = reopened();
    EXPECT_EQ(restarted->scanInterval(), 200.0);
    EXPECT_EQ(restarted->ignoredPorts(), QSet<qint64>{200});
    EXPECT_EQ(restarted->monitoredPortRanges(), (QList<PortRange>{{200, 201}}));
    ASSERT_EQ(restarted->projects().size(), 1);
    EXPECT_EQ(restarted->projects()[0].name, "200");
    // Each save replaced the file through a temporary that was renamed into place; nothing
    // of those temporaries or of the write lock stays behind.
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files), (QStringList{"restart-1.conf", "tarnwick.conf"}));
}

TEST_F(SettingsFileFixture, EachSaveReachesTheFileAtOnce)
{
    auto configuration = open();
    configuration->setLogLevel(LogLevel::error);
    configuration->saveSettings();
    EXPECT_TRUE(fileContents().contains("logLevel=error"));
}

// A file as a person might leave it after editing it by hand, what must load from it, and
// the warnings the load must give before the note on the copy (%1 stands for the file).
struct HandEditedCase
{
    const char* name;
    const char* contents;
    std::function<void(const Configuration&)> expect;
    QStringList warnings = {};
};

void PrintTo(const HandEditedCase& c, std::ostream* out)
{
    *out << c.name;
}

class HandEditedFileTest : public SettingsFileFixture, public ::testing::WithParamInterface<HandEditedCase>
{};

TEST_P(HandEditedFileTest, LoadsUsableKeysAndDefaultsTheRest)
{
    writeFile(GetParam().contents);
    auto configuration = open();
    GetParam().expect(*configuration);

    QStringList expected;
    for (const QString& warning : GetParam().warnings)
        expected.append(warning.contains(u"%1") ? warning.arg(path) : warning);
    if (!expected.isEmpty())
        expected.append(copyNote());
    EXPECT_EQ(loads.warnings(*configuration), expected);

    // The next save replaces whatever was there with well-formed values.
    configuration->saveSettings();
    const auto restarted = reopened();
    EXPECT_EQ(loads.warnings(*restarted), QStringList());
    EXPECT_EQ(restarted->monitoredPortRanges(), configuration->monitoredPortRanges());
    EXPECT_EQ(restarted->ignoredPorts(), configuration->ignoredPorts());
    EXPECT_EQ(restarted->ignoredProcesses(), configuration->ignoredProcesses());
    EXPECT_EQ(restarted->scanInterval(), configuration->scanInterval());
    EXPECT_EQ(restarted->logLevel(), configuration->logLevel());
    EXPECT_EQ(restarted->projects().size(), configuration->projects().size());
}

const auto kDefaultRanges = QList<PortRange>{{3000, 9999}};
const auto kDefaultPorts = QSet<qint64>{22, 80, 443, 53};
const auto kDefaultNames = QSet<QString>{"system", "kernel", "launchd"};

INSTANTIATE_TEST_SUITE_P(
    Files, HandEditedFileTest,
    ::testing::Values(
        HandEditedCase{"ZeroInterval", "[General]\nscanInterval=0\n",
                       [](const Configuration& c) { EXPECT_EQ(c.scanInterval(), 5.0); }},
        HandEditedCase{"FractionalInterval", "[General]\nscanInterval=12.5\n",
                       [](const Configuration& c) { EXPECT_EQ(c.scanInterval(), 12.5); }},
        HandEditedCase{"WordInterval",
                       "[General]\nscanInterval=soon\n",
                       [](const Configuration& c) { EXPECT_EQ(c.scanInterval(), 5.0); },
                       {"scanInterval: skipped the value (soon): not a number"}},
        HandEditedCase{"NotANumberInterval",
                       "[General]\nscanInterval=nan\n",
                       [](const Configuration& c) { EXPECT_EQ(c.scanInterval(), 5.0); },
                       {"scanInterval: skipped the value (nan): not a number"}},
        HandEditedCase{"CapitalLogLevel",
                       "[General]\nlogLevel=WARNING\n",
                       [](const Configuration& c) { EXPECT_EQ(c.logLevel(), LogLevel::info); },
                       {"logLevel: skipped the value (WARNING): not one of debug, info, warning, error"}},
        HandEditedCase{"SwitchesAsWritten",
                       "[General]\nenableNotifications=true\nenableDockerIntegration=false\n",
                       [](const Configuration& c) {
                           EXPECT_TRUE(c.enableNotifications());
                           EXPECT_FALSE(c.enableDockerIntegration());
                       }},
        HandEditedCase{"PortsWithAWord",
                       "[General]\nignoredPorts=22, eighty\n",
                       [](const Configuration& c) { EXPECT_EQ(c.ignoredPorts(), QSet<qint64>{22}); },
                       {R"(ignoredPorts: skipped element 2 ("eighty"): not a whole number)"}},
        HandEditedCase{"PortsWithSpacesInside",
                       "[General]\nignoredPorts=22, 8 0, 70000\n",
                       [](const Configuration& c) { EXPECT_EQ(c.ignoredPorts(), QSet<qint64>{22}); },
                       {R"(ignoredPorts: skipped element 2 ("8 0"): not a whole number)",
                        R"(ignoredPorts: skipped element 3 ("70000"): not a port (1-65535))"}},
        HandEditedCase{"PortsBlank",
                       "[General]\nignoredPorts=\n",
                       [](const Configuration& c) { EXPECT_TRUE(c.ignoredPorts().isEmpty()); },
                       {R"(ignoredPorts: skipped element 1 (""): not a whole number)"}},
        HandEditedCase{"PortsTyped", "[General]\nignoredPorts=3000, 8080\n",
                       [](const Configuration& c) {
                           EXPECT_EQ(c.ignoredPorts(), (QSet<qint64>{3000, 8080}));
                       }},
        HandEditedCase{"PortsAsBinaryData",
                       "[General]\nignoredPorts=@ByteArray(22)\n",
                       [](const Configuration& c) { EXPECT_EQ(c.ignoredPorts(), kDefaultPorts); },
                       {"ignoredPorts: skipped the value (@ByteArray(22)): not a list of whole numbers"}},
        HandEditedCase{
            "RangesWithoutTheDataWrapper",
            "[General]\nmonitoredPortRanges=\"[{\\\"lowerBound\\\":5000,\\\"upperBound\\\":5999}]\"\n",
            [](const Configuration& c) {
                EXPECT_EQ(c.monitoredPortRanges(), (QList<PortRange>{{5000, 5999}}));
            }},
        // What a person types after reading that ranges are JSON inside @ByteArray(...):
        // QSettings splits it at its commas and drops its quotes, yet it loads as typed.
        HandEditedCase{
            "RangesTypedWithPlainQuotes",
            "[General]\nmonitoredPortRanges=@ByteArray([{\"lowerBound\":3000,\"upperBound\":3100}])\n",
            [](const Configuration& c) {
                EXPECT_EQ(c.monitoredPortRanges(), (QList<PortRange>{{3000, 3100}}));
            }},
        HandEditedCase{
            "OneRangeTypedWithPlainQuotes",
            "[General]\nmonitoredPortRanges=@ByteArray([{\"lowerBound\":3000}])\n",
            [](const Configuration& c) { EXPECT_TRUE(c.monitoredPortRanges().isEmpty()); },
            {R"(monitoredPortRanges: skipped element 1 ({"lowerBound":3000}): the upper bound is missing)"}},
        HandEditedCase{"RangesAsPlainJsonOneReversed",
                       "[General]\nmonitoredPortRanges=[{\"lowerBound\":4000,\"upperBound\":4100},"
                       "{\"lowerBound\":9000,\"upperBound\":3000}]\n",
                       [](const Configuration& c) {
                           EXPECT_EQ(c.monitoredPortRanges(), (QList<PortRange>{{4000, 4100}}));
                       },
                       {R"(monitoredPortRanges: skipped element 2 ({"lowerBound":9000,"upperBound":3000}): )"
                        R"(the upper bound is below the lower bound)"}},
        HandEditedCase{"RangesTruncated",
                       "[General]\nmonitoredPortRanges=@ByteArray([{\\\"lowerBound\\\":50\n",
                       [](const Configuration& c) { EXPECT_EQ(c.monitoredPortRanges(), kDefaultRanges); },
                       {R"(monitoredPortRanges: skipped the value (@ByteArray([{\"lowerBound\":50): )"
                        R"(not valid JSON (illegal value))"}},
        HandEditedCase{"RangesReversed",
                       "[General]\nmonitoredPortRanges=@ByteArray([{\\\"lowerBound\\\":6000,"
                       "\\\"upperBound\\\":5000}])\n",
                       [](const Configuration& c) { EXPECT_TRUE(c.monitoredPortRanges().isEmpty()); },
                       {R"(monitoredPortRanges: skipped element 1 ({"lowerBound":6000,"upperBound":5000}): )"
                        R"(the upper bound is below the lower bound)"}},
        HandEditedCase{"ProjectLackingIsRunning",
                       "[General]\nprojects=@ByteArray([{\\\"name\\\":\\\"a\\\",\\\"path\\\":\\\"/a\\\","
                       "\\\"packageManager\\\":\\\"npm\\\"}])\nlogLevel=debug\n",
                       [](const Configuration& c) {
                           EXPECT_TRUE(c.projects().isEmpty());
                           EXPECT_EQ(c.logLevel(), LogLevel::debug);
                       },
                       {R"(projects: skipped element 1 ({"name":"a","packageManager":"npm","path":"/a"}): )"
                        R"("isRunning" is missing)"}},
        HandEditedCase{
            "ProjectsTypedWithPlainQuotesOneUnknownManager",
            "[General]\nprojects=@ByteArray([{\"name\":\"a\",\"path\":\"/a\",\"packageManager\":\"npm\","
            "\"isRunning\":false},{\"name\":\"b\",\"path\":\"/b\",\"packageManager\":\"deno\","
            "\"isRunning\":false},{\"name\":\"c\",\"path\":\"/c\",\"packageManager\":\"bun\","
            "\"isRunning\":false}])\n",
            [](const Configuration& c) {
                ASSERT_EQ(c.projects().size(), 2);
                EXPECT_EQ(c.projects()[0].name, "a");
                EXPECT_EQ(c.projects()[1].name, "c");
            },
            {R"(projects: skipped element 2 ({"isRunning":false,"name":"b","packageManager":"deno",)"
             R"("path":"/b"}): "deno" is not a package manager (npm, yarn, pnpm, bun))"}},
        HandEditedCase{"UnclosedSection",
                       "[General\nscanInterval=7\n[General]\nappearanceMode=light\n",
                       [](const Configuration& c) {
                           EXPECT_EQ(c.appearanceMode(), AppearanceMode::light);
                           EXPECT_EQ(c.monitoredPortRanges(), kDefaultRanges);
                       },
                       {"Parts of the settings file %1 are not settings lines; they were skipped."}},
        HandEditedCase{"KeysInAnotherSection", "[Other]\nlogLevel=error\nscanInterval=9\n",
                       [](const Configuration& c) {
                           EXPECT_EQ(c.logLevel(), LogLevel::info);
                           EXPECT_EQ(c.scanInterval(), 5.0);
                       }},
        HandEditedCase{"EmptyFile", "", [](const Configuration& c) { expectFirstLaunchValues(c); }}),
    [](const ::testing::TestParamInfo<HandEditedCase>& info) { return std::string(info.param.name); });

// The README shows one hand-edited line for the ranges and one for the projects; exactly
// those lines must load, without a warning.
TEST_F(SettingsFileFixture, TheHandEditedLinesOfTheReadmeLoad)
{
    const QString readme =
        QDir::cleanPath(qEnvironmentVariable("TARNWICK_TEST_DATA") + QStringLiteral("/../README.md"));
    QFile file(readme);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << readme.toStdString();
    QByteArray contents = "[General]\n";
    int ranges = 0;
    int projects = 0;
    for (const QByteArray& line : file.readAll().split('\n')) {
        const QByteArray trimmed = line.trimmed();
        ranges += trimmed.startsWith("monitoredPortRanges=") ? 1 : 0;
        projects += trimmed.startsWith("projects=") ? 1 : 0;
        if (trimmed.startsWith("monitoredPortRanges=") || trimmed.startsWith("projects="))
            contents += trimmed + '\n';
    }
    ASSERT_EQ(ranges, 1);
    ASSERT_EQ(projects, 1);
    writeFile(contents);

    const auto configuration = open();
    EXPECT_EQ(loads.warnings(*configuration), QStringList());
    EXPECT_EQ(configuration->monitoredPortRanges(), (QList<PortRange>{{3000, 3100}, {8080, 8080}}));
    ASSERT_EQ(configuration->projects().size(), 1);
    const ProjectConfig project = configuration->projects()[0];
    EXPECT_EQ(project.name, "web");
    EXPECT_EQ(project.path, "/home/me/web");
    EXPECT_EQ(project.packageManager, PackageManager::npm);
    EXPECT_FALSE(project.isRunning);
    EXPECT_EQ(project.port, std::nullopt);
}

TEST_F(SettingsFileFixture, GarbageBytesLeaveEveryDefault)
{
    QByteArray garbage(4096, '\0');
    QRandomGenerator generator(20240611);
    for (char& byte : garbage)
        byte = char(generator.bounded(256));
    writeFile(garbage);

    auto configuration = open();
    expectFirstLaunchValues(*configuration);
    configuration->setLogLevel(LogLevel::error);
    configuration->saveSettings();
    EXPECT_EQ(reopened()->logLevel(), LogLevel::error);
}

TEST_F(SettingsFileFixture, AFailingSaveIsAnnouncedOnceUntilASaveSucceeds)
{
    // A regular file where the folder should be: no write can succeed there, even as root.
    const QString blocker = folder.filePath("not-a-folder");
    const QString file = blocker + "/tarnwick.conf";
    {
        QFile blocking(blocker);
        ASSERT_TRUE(blocking.open(QIODevice::WriteOnly));
    }
    Configuration configuration(std::make_shared<QSettingsStore>(file));
    SaveFailures failures(configuration);
    expectFirstLaunchValues(configuration);
    configuration.setScanInterval(30);
    configuration.saveSettings();
    configuration.saveSettings();
    EXPECT_EQ(configuration.scanInterval(), 30.0);
    EXPECT_EQ(
        failures.descriptions,
        QStringList{QStringLiteral("Could not save the settings to %1: its folder %2 does not exist and "
                                   "cannot be created.")
                        .arg(file, blocker)});

    // Once the folder can be made, the same configuration saves again...
    ASSERT_TRUE(QFile::remove(blocker));
    configuration.saveSettings();
    EXPECT_TRUE(contentsOf(file).contains("scanInterval=30"));
    EXPECT_EQ(failures.descriptions.size(), 1);

    // ...and the next failure is announced anew.
    ASSERT_TRUE(QFile::remove(file));
    ASSERT_TRUE(QDir().mkpath(file));
    configuration.saveSettings();
    configuration.saveSettings();
    ASSERT_EQ(failures.descriptions.size(), 2);
    EXPECT_EQ(failures.descriptions[1],
              QStringLiteral("Could not save the settings to %1: it is a folder, not a file.").arg(file));
}

TEST_F(SettingsFileFixture, AFolderInPlaceOfTheFileGivesDefaultsAndStays)
{
    ASSERT_TRUE(QDir().mkpath(path));
    auto configuration = open();
    expectFirstLaunchValues(*configuration);
    EXPECT_EQ(
        loads.warnings(*configuration),
        (QStringList{QStringLiteral("Could not read the settings file %1: it is a folder, not a file. The "
                                    "defaults are used, and the file is not saved over while this lasts.")
                         .arg(path),
                     copyNote()}));
    SaveFailures failures(*configuration);
    configuration->saveSettings();
    EXPECT_EQ(
        failures.descriptions,
        QStringList{
            QStringLiteral("Could not save the settings to %1: it is a folder, not a file.").arg(path)});
    EXPECT_TRUE(QFileInfo(path).isDir());
}

// The first save after a load that skipped anything keeps the file as the person left it.
TEST_F(SettingsFileFixture, TheFirstSaveAfterASkipKeepsACopyOfTheFileOnce)
{
    const QString copy = path + ".bak";
    {
        QFile older(copy);
        ASSERT_TRUE(older.open(QIODevice::WriteOnly));
        older.write("an older copy\n");
    }
    const QByteArray handEdited =
        "[General]\nmonitoredPortRanges=@ByteArray([{\"lowerBound\":4000,\"upperBound\":4100},"
        "{\"lowerBound\":9000,\"upperBound\":3000}])\nlogLevel=debug\n";
    writeFile(handEdited);

    auto configuration = open();
    EXPECT_EQ(loads.warnings(*configuration).last(), copyNote());
    EXPECT_EQ(contentsOf(copy), "an older copy\n"); // loading copies nothing

    configuration->setScanInterval(7);
    configuration->saveSettings();
    EXPECT_EQ(contentsOf(copy), handEdited);
    EXPECT_TRUE(fileContents().contains("scanInterval=7"));

    configuration->setScanInterval(8);
    configuration->saveSettings();
    EXPECT_EQ(contentsOf(copy), handEdited);
    EXPECT_TRUE(fileContents().contains("scanInterval=8"));
}

TEST_F(SettingsFileFixture, ACleanLoadSavesWithoutACopy)
{
    writeFile("[General]\nlogLevel=debug\nignoredPorts=22, 80\n");
    auto configuration = open();
    EXPECT_EQ(loads.warnings(*configuration), QStringList());
    configuration->saveSettings();
    EXPECT_FALSE(QFileInfo::exists(path + ".bak"));
}

TEST_F(SettingsFileFixture, WithoutItsCopyTheFileIsNotSavedOver)
{
    ASSERT_TRUE(QDir().mkpath(path + ".bak"));
    const QByteArray handEdited = "[General]\nlogLevel=loud\n";
    writeFile(handEdited);
    auto configuration = open();
    SaveFailures failures(*configuration);
    configuration->saveSettings();
    EXPECT_EQ(fileContents(), handEdited);
    ASSERT_EQ(failures.descriptions.size(), 1);
    EXPECT_TRUE(failures.descriptions[0].startsWith(
        QStringLiteral("Could not copy the settings file %1 to %1.bak before saving over it: ").arg(path)))
        << failures.descriptions[0].toStdString();
}

// What a crash during a save, or another program, may leave where QSettings puts its lock.
struct LeftLock
{
    const char* name;
    QByteArray contents;
};

void PrintTo(const LeftLock& c, std::ostream* out)
{
    *out << c.name;
}

class StaleLockTest : public SettingsFileFixture, public ::testing::WithParamInterface<LeftLock>
{};

// QSettings' own lock would wait about 30 s for these; the save takes them over at once. The
// guard is far below 30 s, and a lock that was not taken over fails the save.
TEST_P(StaleLockTest, IsTakenOverAtOnce)
{
    const QString lock = path + ".lock";
    {
        QFile file(lock);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(GetParam().contents);
    }
    runGuarded([&] {
        auto configuration = open();
        SaveFailures failures(*configuration);
        configuration->setLogLevel(LogLevel::error);
        configuration->saveSettings();
        EXPECT_EQ(failures.descriptions, QStringList());
    });
    EXPECT_TRUE(fileContents().contains("logLevel=error"));
    EXPECT_FALSE(QFileInfo::exists(lock));
}

INSTANTIATE_TEST_SUITE_P(Locks, StaleLockTest,
                         ::testing::Values(LeftLock{"Empty", ""}, LeftLock{"Damaged", "not a lock\n"},
                                           // No process has this id (above any pid_max).
                                           LeftLock{"OfAnEndedProcess", "99999999\ntarnwick-tray\n\n"}),
                         [](const ::testing::TestParamInfo<LeftLock>& info) {
                             return std::string(info.param.name);
                         });

TEST_F(SettingsFileFixture, AFolderAtTheLockFailsTheSaveWithoutWaiting)
{
    writeFile("[General]\nlogLevel=debug\n");
    const QString lock = path + ".lock";
    ASSERT_TRUE(QDir().mkpath(lock));
    runGuarded([&] {
        auto configuration = open();
        SaveFailures failures(*configuration);
        configuration->saveSettings();
        configuration->saveSettings();
        EXPECT_EQ(
            failures.descriptions,
            QStringList{QStringLiteral("Could not save the settings to %1: its lock file %2 is a folder; "
                                       "remove it.")
                            .arg(path, lock)});
    });
    EXPECT_EQ(fileContents(), "[General]\nlogLevel=debug\n");
}

TEST_F(SettingsFileFixture, ALockHeldByARunningProgramFailsTheSaveWithoutWaiting)
{
    QLockFile held(path + ".lock");
    ASSERT_TRUE(held.tryLock(0));
    auto configuration = open();
    SaveFailures failures(*configuration);
    runGuarded([&] { configuration->saveSettings(); });
    EXPECT_EQ(failures.descriptions,
              QStringList{
                  QStringLiteral("Could not save the settings to %1: another program (process %2) holds its "
                                 "lock file %1.lock.")
                      .arg(path)
                      .arg(QCoreApplication::applicationPid())});
    EXPECT_FALSE(QFileInfo::exists(path));

    held.unlock();
    configuration->saveSettings();
    EXPECT_TRUE(QFileInfo::exists(path));
}

// Opening a named pipe waits for a writer; nothing may open this one, and nothing may
// replace it, until it is gone.
TEST_F(SettingsFileFixture, ANamedPipeInPlaceOfTheFileIsNeitherOpenedNorReplaced)
{
    ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    const Unusable run =
        loadAndSaveTwiceWhereTheFileIsUnusable(QStringLiteral("it is a named pipe, not a regular file"));
    struct stat status = {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &status), 0);
    EXPECT_TRUE(S_ISFIFO(status.st_mode));

    // The pipe gives way to a file the person wrote meanwhile: it is kept as the copy before
    // the first save replaces it.
    ASSERT_TRUE(QFile::remove(path));
    writeFile("[General]\nlogLevel=debug\n");
    runGuarded([&] { run.configuration->saveSettings(); });
    EXPECT_EQ(run.failures->descriptions.size(), 1);
    EXPECT_EQ(contentsOf(path + ".bak"), "[General]\nlogLevel=debug\n");
    EXPECT_TRUE(fileContents().contains("scanInterval=7"));
}

// A file read in full whose save would still drop what the person wrote: the load says what
// and where, once, and the first save keeps the file as it was beside it. What was read
// stays read, and the saved file loads clean.
TEST_F(SettingsFileFixture, WhatASaveWouldDropIsCopiedFirst)
{
    struct Case
    {
        const char* what;
        QByteArray contents;
        const char* found;
    };
    const Case cases[] = {
        {"a comment with #", "# ports of the lab\n[General]\nlogLevel=debug\n", "comments (line 1)"},
        {"a comment with ;", "[General]\n; quieter\nlogLevel=debug\n", "comments (line 2)"},
        {"a comment after a value", "[General]\nlogLevel=debug ; for now\n", "comments (line 2)"},
        {"a repeated key", "[General]\nlogLevel=error\nscanInterval=3\nlogLevel=debug\n",
         "a second line for logLevel (line 4)"},
        {"lines the program does not read", "[General]\nlogLevel=debug\nnotes for later\nmore notes\n",
         "lines that set nothing (line 3)"},
        {"Latin-1 bytes", "[General]\nlogLevel=debug\nowner=Jos\xe9\n",
         "bytes that are not UTF-8 text (line 3)"},
        {"binary garbage", QByteArray("[General]\nlogLevel=debug\nblob=\x01\x02\x00\x7f", 34),
         "bytes that are not UTF-8 text (line 3)"},
        {"a section with nothing in it", "[General]\nlogLevel=debug\n[Saved]\n",
         "a section without settings (line 3)"},
    };
    int number = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A file of its own: QSettings caches what it read by path.
        path = folder.filePath(QStringLiteral("case-%1.conf").arg(++number));
        writeFile(c.contents);
        auto configuration = open();
        EXPECT_EQ(
            loads.warnings(*configuration),
            (QStringList{QStringLiteral("The settings file %1 holds what a save would not write back: %2.")
                             .arg(path, QString::fromUtf8(c.found)),
                         copyNote()}));
        EXPECT_EQ(configuration->logLevel(), LogLevel::debug);
        EXPECT_FALSE(QFileInfo::exists(path + ".bak")); // loading copies nothing

        configuration->setScanInterval(7);
        configuration->saveSettings();
        EXPECT_EQ(contentsOf(path + ".bak"), c.contents);
        const auto restarted = reopened();
        EXPECT_EQ(loads.warnings(*restarted), QStringList());
        EXPECT_EQ(restarted->logLevel(), LogLevel::debug);
        EXPECT_EQ(restarted->scanInterval(), 7.0);
    }
}

// What the program writes itself, values with commas, quotes and semicolons included, loads
// without a word and is saved without a copy.
TEST_F(SettingsFileFixture, WhatTheProgramWritesHoldsNothingASaveWouldDrop)
{
    {
        auto configuration = open();
        configuration->setIgnoredProcesses({"a;b", "Quoted \"name\"", "x,y", "caf\u00e9"});
        configuration->setProjects({makeProject("web;api"), makeProject("say \"hi\"")});
        configuration->saveSettings();
    }
    const auto restarted = reopened();
    EXPECT_EQ(loads.warnings(*restarted), QStringList());
    EXPECT_EQ(restarted->ignoredProcesses(), (QSet<QString>{"a;b", "Quoted \"name\"", "x,y", "caf\u00e9"}));
}

// A loop of symbolic links fails the load and every save like a named pipe: the defaults are
// used, and the links stay as they are rather than giving way to a new file.
TEST_F(SettingsFileFixture, ASymbolicLinkLoopIsNeitherReadNorReplaced)
{
    const QString other = folder.filePath("other.conf");
    ASSERT_TRUE(QFile::link(other, path));
    ASSERT_TRUE(QFile::link(path, other));
    const Unusable run = loadAndSaveTwiceWhereTheFileIsUnusable(
        QStringLiteral("it is a loop of symbolic links, not a regular file"));
    EXPECT_EQ(QFileInfo(path).symLinkTarget(), other);
    EXPECT_EQ(QFileInfo(other).symLinkTarget(), path);
    EXPECT_FALSE(QFileInfo::exists(path + ".bak"));
}
