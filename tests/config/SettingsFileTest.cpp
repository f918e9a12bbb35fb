// SPDX-License-Identifier: MIT
#include "ConfigTestSupport.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

namespace {

// Works on a real settings file in a private folder. QSettings keeps every file it has
// read in a process-wide cache and serves typed values from it, so a second QSettings on
// the same path does not show what a restart would. reopened() therefore copies the file to
// a new name first: that copy is parsed from disk, as the next run of the program would.
struct SettingsFileFixture : ::testing::Test
{
    // Each test gets its own fixture and so its own fresh folder; QTemporaryDir removes the folder
    // and everything in it when the fixture is destroyed.
    QTemporaryDir folder;
    // The settings file lives inside the private folder. Nothing creates it until a save writes
    // it, so tests can check whether loading alone produced it.
    QString path = folder.filePath("tarnwick.conf");
    // Numbers the copies that reopened() makes, so that no copy name repeats and QSettings has
    // nothing cached for it. The first copy is "restart-1.conf", the name the folder listing in
    // ReloadAfterManySavesGivesTheLastValues expects.
    int copies = 0;

    // Builds a Configuration over the real file at path. The tests read values straight after
    // construction, so constructing it already loads whatever the file holds.
    std::unique_ptr<Configuration> open() const
    {
        return std::make_unique<Configuration>(std::make_shared<QSettingsStore>(path));
    }

    // Simulates a restart by loading a fresh copy of the file under a name never used before. This
    // way the values come from parsing the disk and not from the QSettings cache that still holds
    // path.
    std::unique_ptr<Configuration> reopened()
    {
        const QString copy = folder.filePath(QStringLiteral("restart-%1.conf").arg(++copies));
        // QFile::copy fails when the source is missing or the target already exists. EXPECT rather
        // than ASSERT lets the function still return a Configuration, which then loads defaults,
        // so the later checks report the mismatch.
        EXPECT_TRUE(QFile::copy(path, copy));
        return std::make_unique<Configuration>(std::make_shared<QSettingsStore>(copy));
    }

    // Plants raw bytes as the settings file. Truncate makes short contents fully replace anything
    // longer written before, and the failing ASSERT only returns from this helper.
    void writeFile(const QByteArray& contents) const
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(contents);
    }

    // Reads the raw file as bytes, or gives an empty array when the file cannot be opened, for
    // example before the first save.
    QByteArray fileContents() const
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
};

} // namespace

// Loading must not create the file, so a first launch that never saves leaves the disk untouched.
TEST_F(SettingsFileFixture, MissingFileGivesDefaultsAndIsNotCreatedByLoading)
{
    expectFirstLaunchValues(*open());
    EXPECT_FALSE(QFile::exists(path));
}

// Without a scratch XDG_CONFIG_HOME the default store would point at the real user's
// configuration, so the test skips. Otherwise the default QSettingsStore location must be that
// folder joined with "tarnwick/tarnwick.conf".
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

// Google Test prints this in place of the whole case, so failures and listings show only the case
// name.
void PrintTo(const ListCase& c, std::ostream* out)
{
    *out << c.name;
}

class ListRoundTripTest : public SettingsFileFixture, public ::testing::WithParamInterface<ListCase>
{};

// Sets all three collections, saves, and compares what a restarted load reads back from the copied
// file with what was set.
TEST_P(ListRoundTripTest, SurvivesARestart)
{
    auto configuration = open();
    configuration->setMonitoredPortRanges(GetParam().ranges);
    configuration->setIgnoredProcesses(GetParam().names);
    configuration->setIgnoredPorts(GetParam().ports);
    configuration->saveSettings();

    // Reads back through a copy that is parsed from disk, so the comparison below covers how
    // QSettings wrote the lists into the file.
    const auto restarted = reopened();
    EXPECT_EQ(restarted->monitoredPortRanges(), GetParam().ranges);
    EXPECT_EQ(restarted->ignoredProcesses(), GetParam().names);
    EXPECT_EQ(restarted->ignoredPorts(), GetParam().ports);
}

// Cases run from no elements at all, through a single element, to several elements, including
// names that hold ", " and a quote. The name generator below makes each case name the test's
// suffix, so the names must stay unique and use only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Quirks, ListRoundTripTest,
                         ::testing::Values(ListCase{"Empty", {}, {}, {}},
                                           ListCase{"OneElement", {{8080, 8080}}, {"node"}, {5432}},
                                           ListCase{"OneEmptyName", {{1, 65535}}, {""}, {0}},
                                           ListCase{"SeparatorInsideOneName", {{3000, 9999}}, {"a, b"}, {-1}},
                                           ListCase{"SeparatorInsideSeveralNames",
                                                    {{3000, 3999}, {3000, 3999}},
                                                    {"a, b", "c", "@at", "quote\"d"},
                                                    {22, 80, 9223372036854775807LL}}),
                         [](const ::testing::TestParamInfo<ListCase>& info) {
                             return std::string(info.param.name);
                         });

// The second project's name holds a comma and quotes, so it has to survive escaping inside the
// stored text.
TEST_F(SettingsFileFixture, EverythingElseSurvivesARestart)
{
    auto configuration = open();
    const QList<ProjectConfig> projects{makeProject("web", PackageManager::yarn),
                                        makeProject("api, \"v2\"", PackageManager::bun, 4000, true)};
    // A fractional interval checks that the number is stored as a floating value and not cut down
    // to a whole one.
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
    // Only the ids may differ, because every load gives projects fresh ids.
    expectSameProjectsIgnoringIds(restarted->projects(), projects);
}

TEST_F(SettingsFileFixture, ReloadAfterManySavesGivesTheLastValues)
{
    auto configuration = open();
    // Each pass writes values derived from i, so a reload that found an earlier save would show a
    // number below 200.
    for (int i = 1; i <= 200; ++i) {
        configuration->setScanInterval(i);
        configuration->setIgnoredPorts({qint64(i)});
        // With i = 200 this is the range {200, 201}, which is what the reload must show.
        configuration->setMonitoredPortRanges({{i, i + 1}});
        configuration->setProjects({makeProject(QString::number(i))});
        configuration->saveSettings();
    }
    // This copy is "restart-1.conf", which is why the listing below expects exactly that file
    // beside the settings file.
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
    // The raw text is read right after saveSettings returns, with no further flush, and shows the
    // level written as the lowercase word.
    EXPECT_TRUE(fileContents().contains("logLevel=error"));
}

// A file as a person might leave it after editing it by hand, and what must load from it.
struct HandEditedCase
{
    const char* name;
    const char* contents;
    // Receives the configuration loaded from the planted file and checks the keys that case is
    // about.
    std::function<void(const Configuration&)> expect;
};

void PrintTo(const HandEditedCase& c, std::ostream* out)
{
    *out << c.name;
}

class HandEditedFileTest : public SettingsFileFixture, public ::testing::WithParamInterface<HandEditedCase>
{};

// Plants the hand-written file, loads it, lets the case check it, then saves and reloads through a
// copy. The reload must give the same values as the first load, so a save never keeps anything
// that loads differently.
TEST_P(HandEditedFileTest, LoadsUsableKeysAndDefaultsTheRest)
{
    writeFile(GetParam().contents);
    auto configuration = open();
    GetParam().expect(*configuration);

    // The next save replaces whatever was there with well-formed values.
    configuration->saveSettings();
    const auto restarted = reopened();
    EXPECT_EQ(restarted->monitoredPortRanges(), configuration->monitoredPortRanges());
    EXPECT_EQ(restarted->ignoredPorts(), configuration->ignoredPorts());
    EXPECT_EQ(restarted->ignoredProcesses(), configuration->ignoredProcesses());
    EXPECT_EQ(restarted->scanInterval(), configuration->scanInterval());
    EXPECT_EQ(restarted->logLevel(), configuration->logLevel());
    // Projects are compared only by count, since each load gives them new ids.
    EXPECT_EQ(restarted->projects().size(), configuration->projects().size());
}

// The values a discarded key falls back to. They match what expectFirstLaunchValues checks.
const auto kDefaultRanges = QList<PortRange>{{3000, 9999}};
const auto kDefaultPorts = QSet<qint64>{22, 80, 443, 53};
const auto kDefaultNames = QSet<QString>{"system", "kernel", "launchd"};

// Zero, a word and "nan" all fall back to the 5-second interval, while a fraction is kept. A
// capitalised log level is rejected. Ports with a word, inner spaces, no value or a binary wrapper
// all give the default set.
INSTANTIATE_TEST_SUITE_P(
    Files, HandEditedFileTest,
    ::testing::Values(
        HandEditedCase{"ZeroInterval", "[General]\nscanInterval=0\n",
                       [](const Configuration& c) { EXPECT_EQ(c.scanInterval(), 5.0); }},
        HandEditedCase{"FractionalInterval", "[General]\nscanInterval=12.5\n",
                       [](const Configuration& c) { EXPECT_EQ(c.scanInterval(), 12.5); }},
        HandEditedCase{"WordInterval", "[General]\nscanInterval=soon\n",
                       [](const Configuration& c) { EXPECT_EQ(c.scanInterval(), 5.0); }},
        HandEditedCase{"NotANumberInterval", "[General]\nscanInterval=nan\n",
                       [](const Configuration& c) { EXPECT_EQ(c.scanInterval(), 5.0); }},
        HandEditedCase{"CapitalLogLevel", "[General]\nlogLevel=WARNING\n",
                       [](const Configuration& c) { EXPECT_EQ(c.logLevel(), LogLevel::info); }},
        HandEditedCase{"SwitchesAsWritten",
                       "[General]\nenableNotifications=true\nenableDockerIntegration=false\n",
                       [](const Configuration& c) {
                           EXPECT_TRUE(c.enableNotifications());
                           EXPECT_FALSE(c.enableDockerIntegration());
                       }},
        HandEditedCase{"PortsWithAWord", "[General]\nignoredPorts=22, eighty\n",
                       [](const Configuration& c) { EXPECT_EQ(c.ignoredPorts(), kDefaultPorts); }},
        HandEditedCase{"PortsWithSpacesInside", "[General]\nignoredPorts=22, 8 0\n",
                       [](const Configuration& c) { EXPECT_EQ(c.ignoredPorts(), kDefaultPorts); }},
        HandEditedCase{"PortsBlank", "[General]\nignoredPorts=\n",
                       [](const Configuration& c) { EXPECT_EQ(c.ignoredPorts(), kDefaultPorts); }},
        HandEditedCase{"PortsTyped", "[General]\nignoredPorts=3000, 8080\n",
                       [](const Configuration& c) {
                           EXPECT_EQ(c.ignoredPorts(), (QSet<qint64>{3000, 8080}));
                       }},
        HandEditedCase{"PortsAsBinaryData", "[General]\nignoredPorts=@ByteArray(22)\n",
                       [](const Configuration& c) { EXPECT_EQ(c.ignoredPorts(), kDefaultPorts); }},
        HandEditedCase{
            "RangesWithoutTheDataWrapper",
            "[General]\nmonitoredPortRanges=\"[{\\\"lowerBound\\\":5000,\\\"upperBound\\\":5999}]\"\n",
            [](const Configuration& c) {
                EXPECT_EQ(c.monitoredPortRanges(), (QList<PortRange>{{5000, 5999}}));
            }},
        HandEditedCase{"RangesTruncated",
                       "[General]\nmonitoredPortRanges=@ByteArray([{\\\"lowerBound\\\":50\n",
                       [](const Configuration& c) { EXPECT_EQ(c.monitoredPortRanges(), kDefaultRanges); }},
        HandEditedCase{"RangesReversed",
                       "[General]\nmonitoredPortRanges=@ByteArray([{\\\"lowerBound\\\":6000,"
                       "\\\"upperBound\\\":5000}])\n",
                       [](const Configuration& c) { EXPECT_EQ(c.monitoredPortRanges(), kDefaultRanges); }},
        HandEditedCase{"ProjectLackingIsRunning",
                       "[General]\nprojects=@ByteArray([{\\\"name\\\":\\\"a\\\",\\\"path\\\":\\\"/a\\\","
                       "\\\"packageManager\\\":\\\"npm\\\"}])\nlogLevel=debug\n",
                       [](const Configuration& c) {
                           // The project without "isRunning" is dropped, yet the log level from
                           // the same file still loads: a bad key costs only itself.
                           EXPECT_TRUE(c.projects().isEmpty());
                           EXPECT_EQ(c.logLevel(), LogLevel::debug);
                       }},
        HandEditedCase{"ProjectWithUnknownManager",
                       "[General]\nprojects=@ByteArray([{\\\"name\\\":\\\"a\\\",\\\"path\\\":\\\"/a\\\","
                       "\\\"packageManager\\\":\\\"deno\\\",\\\"isRunning\\\":false}])\n",
                       [](const Configuration& c) { EXPECT_TRUE(c.projects().isEmpty()); }},
        HandEditedCase{"UnclosedSection", "[General\nscanInterval=7\n[General]\nappearanceMode=light\n",
                       [](const Configuration& c) {
                           // The unclosed header line is not read as a section, so the appearance
                           // set under the later well-formed [General] loads. The port ranges,
                           // which the file never sets, keep their default.
                           EXPECT_EQ(c.appearanceMode(), AppearanceMode::light);
                           EXPECT_EQ(c.monitoredPortRanges(), kDefaultRanges);
                       }},
        HandEditedCase{"KeysInAnotherSection", "[Other]\nlogLevel=error\nscanInterval=9\n",
                       [](const Configuration& c) {
                           // QSettings maps only [General] to top-level keys, so keys under
                           // [Other] become "Other/…" and the configuration never reads them.
                           EXPECT_EQ(c.logLevel(), LogLevel::info);
                           EXPECT_EQ(c.scanInterval(), 5.0);
                       }},
        HandEditedCase{"EmptyFile", "", [](const Configuration& c) { expectFirstLaunchValues(c); }}),
    [](const ::testing::TestParamInfo<HandEditedCase>& info) { return std::string(info.param.name); });

TEST_F(SettingsFileFixture, GarbageBytesLeaveEveryDefault)
{
    // Fills 4096 bytes from a fixed seed, so every run plants the same garbage and any failure can
    // be repeated.
    QByteArray garbage(4096, '\0');
    QRandomGenerator generator(20240611);
    for (char& byte : garbage)
        byte = char(generator.bounded(256));
    writeFile(garbage);

    auto configuration = open();
    // Whatever the bytes parse to, every field must show its first-launch value.
    expectFirstLaunchValues(*configuration);
    // A save after loading garbage must write a well-formed file, which the reload then reads the
    // new level from.
    configuration->setLogLevel(LogLevel::error);
    configuration->saveSettings();
    EXPECT_EQ(reopened()->logLevel(), LogLevel::error);
}

TEST_F(SettingsFileFixture, AnUnwritableLocationLosesTheSaveButNothingElse)
{
    // A regular file where the folder should be: no write can ever succeed there.
    const QString blocker = folder.filePath("not-a-folder");
    {
        QFile file(blocker);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    // The file's parent is a regular file, so the folder can never be created and every save
    // fails.
    Configuration configuration(std::make_shared<QSettingsStore>(blocker + "/tarnwick.conf"));
    expectFirstLaunchValues(configuration);
    configuration.setScanInterval(30);
    configuration.saveSettings();
    // The failed save leaves the in-memory value as set.
    EXPECT_EQ(configuration.scanInterval(), 30.0);
}

TEST_F(SettingsFileFixture, AFolderInPlaceOfTheFileGivesDefaults)
{
    // mkpath makes a directory at the very path the settings file should have.
    ASSERT_TRUE(QDir().mkpath(path));
    auto configuration = open();
    expectFirstLaunchValues(*configuration);
    // Saving over the directory has no expectation here; the test only needs it to return.
    configuration->saveSettings();
}
