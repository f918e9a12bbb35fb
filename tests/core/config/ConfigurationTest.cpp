// SPDX-License-Identifier: MIT
#include "ConfigTestSupport.h"
#include "config/StoredSettings.h"
#include "support/MemorySettingsStore.h"

#include <QJsonDocument>
#include <QThread>

#include <atomic>
#include <functional>
#include <thread>

namespace {

// All loads in one test share one in-memory store, so a second load() sees what an earlier
// configuration saved, as a restart would.
struct MemoryFixture : ::testing::Test
{
    // The test store exposes its stored values, how often it was flushed and copied, the copy it
    // last took, and an optional flush failure that tests set.
    std::shared_ptr<MemorySettingsStore> store = std::make_shared<MemorySettingsStore>();

    // Keeps every load's logger and recording alive for the whole test, so warnings() can be asked
    // about any configuration made through load().
    LoggedLoads loads;

    // Each call builds a new Configuration that logs into a recording of its own, so warnings from
    // different loads never mix.
    std::unique_ptr<Configuration> load() { return loads.load(store); }
};

// Wraps text as QByteArray, the stored shape the JSON-valued keys need. The
// RangesAsTextNotDataDiscarded case shows the same text stored as a QString is rejected.
QByteArray json(const char* text)
{
    return QByteArray(text);
}

} // namespace

TEST_F(MemoryFixture, FreshStoreGivesDefaultsAndLoadingWritesNothing)
{
    const auto configuration = load();
    expectFirstLaunchValues(*configuration);
    // Loading must neither write a value nor flush the store.
    EXPECT_TRUE(store->values.isEmpty());
    EXPECT_EQ(store->flushCount, 0);
}

TEST_F(MemoryFixture, DefaultsBeforeLoadingAreTheDesignsAndAnEmptyLoadTurnsTheSwitchesOff)
{
    // DefaultsOnly builds the configuration without loading, so the values below are the built-in
    // defaults, with both switches on.
    Configuration configuration(store, Configuration::DefaultsOnly{});
    EXPECT_EQ(configuration.monitoredPortRanges(), (QList<PortRange>{{3000, 9999}}));
    EXPECT_EQ(configuration.ignoredProcesses(), (QSet<QString>{"system", "kernel", "launchd"}));
    EXPECT_EQ(configuration.ignoredPorts(), (QSet<qint64>{22, 80, 443, 53}));
    EXPECT_EQ(configuration.scanInterval(), 5.0);
    EXPECT_TRUE(configuration.enableNotifications());
    EXPECT_TRUE(configuration.enableDockerIntegration());
    EXPECT_EQ(configuration.logLevel(), LogLevel::info);
    EXPECT_EQ(configuration.appearanceMode(), AppearanceMode::system);
    EXPECT_TRUE(configuration.projects().isEmpty());

    // A missing truth value loads as false: on a first launch both switches end up off.
    configuration.loadSettings();
    // The same store, now actually loaded while still empty, turns both switches off, because a
    // missing truth value loads as false.
    EXPECT_FALSE(configuration.enableNotifications());
    EXPECT_FALSE(configuration.enableDockerIntegration());
    EXPECT_EQ(configuration.scanInterval(), 5.0);
}

// One planted value per case, what the loaded configuration must show for it, and the
// warnings the load must give, in order (none for a usable value).
struct LoadCase
{
    const char* name;
    const char* key;
    // Planted under key as is, so a case can give a value of the wrong type to see how loading
    // rejects it.
    QVariant stored;
    std::function<void(const Configuration&)> expect;
    // The expected messages, each being the part of a warning record after the first " - ", as
    // LoggedLoads extracts it. It defaults to empty for values that load without complaint.
    QStringList warnings = {};
};

void PrintTo(const LoadCase& c, std::ostream* out)
{
    *out << c.name;
}

class StoredValueTest : public MemoryFixture, public ::testing::WithParamInterface<LoadCase>
{};

TEST_P(StoredValueTest, LoadsAsExpected)
{
    // insert replaces any earlier value under the key, so each case's store holds exactly its one
    // planted value.
    store->values.insert(QString::fromLatin1(GetParam().key), GetParam().stored);
    const auto configuration = load();
    GetParam().expect(*configuration);
    EXPECT_EQ(loads.warnings(*configuration), GetParam().warnings);
}

const auto kDefaultRanges = QList<PortRange>{{3000, 9999}};
const auto kDefaultPorts = QSet<qint64>{22, 80, 443, 53};
const auto kDefaultNames = QSet<QString>{"system", "kernel", "launchd"};

QVariantList integers(std::initializer_list<qint64> values)
{
    QVariantList list;
    for (qint64 value : values)
        list.append(value);
    return list;
}

// Whole-value warnings follow the shape "key: skipped the value (shown value): reason", with texts
// in quotes and numbers bare. The zero interval gives no warning and still loads as five.
INSTANTIATE_TEST_SUITE_P(
    Persistence, StoredValueTest,
    ::testing::Values(
        LoadCase{"ZeroIntervalLoadsAsFive", "scanInterval", 0.0,
                 [](const Configuration& c) { EXPECT_EQ(c.scanInterval(), 5.0); }},
        LoadCase{"FractionalIntervalKept", "scanInterval", 12.5,
                 [](const Configuration& c) { EXPECT_EQ(c.scanInterval(), 12.5); }},
        LoadCase{"WordIntervalLoadsAsFive",
                 "scanInterval",
                 QString("soon"),
                 [](const Configuration& c) { EXPECT_EQ(c.scanInterval(), 5.0); },
                 {R"(scanInterval: skipped the value ("soon"): not a number)"}},
        LoadCase{"WordSwitchLoadsAsOff",
                 "enableNotifications",
                 QString("maybe"),
                 [](const Configuration& c) { EXPECT_FALSE(c.enableNotifications()); },
                 {R"(enableNotifications: skipped the value ("maybe"): not true or false)"}},
        LoadCase{"CapitalLogLevelIgnored",
                 "logLevel",
                 QString("WARNING"),
                 [](const Configuration& c) { EXPECT_EQ(c.logLevel(), LogLevel::info); },
                 {R"(logLevel: skipped the value ("WARNING"): not one of debug, info, warning, error)"}},
        LoadCase{"ExactLogLevelUsed", "logLevel", QString("warning"),
                 [](const Configuration& c) { EXPECT_EQ(c.logLevel(), LogLevel::warning); }},
        LoadCase{"LogLevelOfWrongTypeIgnored",
                 "logLevel",
                 3,
                 [](const Configuration& c) { EXPECT_EQ(c.logLevel(), LogLevel::info); },
                 {"logLevel: skipped the value (3): not a text"}},
        LoadCase{"AppearanceUsed", "appearanceMode", QString("dark"),
                 [](const Configuration& c) { EXPECT_EQ(c.appearanceMode(), AppearanceMode::dark); }},
        LoadCase{"CapitalAppearanceIgnored",
                 "appearanceMode",
                 QString("Dark"),
                 [](const Configuration& c) { EXPECT_EQ(c.appearanceMode(), AppearanceMode::system); },
                 {R"(appearanceMode: skipped the value ("Dark"): not one of light, dark, system)"}},
        LoadCase{"PortsUsed", "ignoredPorts", QVariantList{qint64(8080), 22},
                 [](const Configuration& c) {
                     // The elements mix qint64 and plain int variants, and both load as whole
                     // numbers.
                     EXPECT_EQ(c.ignoredPorts(), (QSet<qint64>{8080, 22}));
                 }},
        LoadCase{"PortsNotAnArrayDiscarded",
                 "ignoredPorts",
                 qint64(22),
                 [](const Configuration& c) { EXPECT_EQ(c.ignoredPorts(), kDefaultPorts); },
                 {"ignoredPorts: skipped the value (22): not a list of whole numbers"}},
        LoadCase{"NamesNotAnArrayDiscarded",
                 "ignoredProcesses",
                 QString("node"),
                 [](const Configuration& c) { EXPECT_EQ(c.ignoredProcesses(), kDefaultNames); },
                 {R"(ignoredProcesses: skipped the value ("node"): not a list of texts)"}},
        LoadCase{"DuplicateNamesFormOneMember", "ignoredProcesses", QStringList{"node", "node"},
                 [](const Configuration& c) { EXPECT_EQ(c.ignoredProcesses(), QSet<QString>{"node"}); }},
        LoadCase{"EmptyRangeArrayGivesNoRanges", "monitoredPortRanges", json("[]"),
                 [](const Configuration& c) { EXPECT_TRUE(c.monitoredPortRanges().isEmpty()); }},
        LoadCase{"RangesKeepStoredOrderAndRepeats", "monitoredPortRanges",
                 json(R"([{"lowerBound":8000,"upperBound":8000},{"upperBound":3999,"lowerBound":3000},)"
                      R"({"lowerBound":8000,"upperBound":8000,"extra":true}])"),
                 [](const Configuration& c) {
                     // Stored order and repeated ranges are kept as they are. Member order inside
                     // an object and an extra member do not matter.
                     EXPECT_EQ(c.monitoredPortRanges(),
                               (QList<PortRange>{{8000, 8000}, {3000, 3999}, {8000, 8000}}));
                 }},
        LoadCase{
            "RangesNotAnArrayDiscarded",
            "monitoredPortRanges",
            json(R"({"lowerBound":1,"upperBound":2})"),
            [](const Configuration& c) { EXPECT_EQ(c.monitoredPortRanges(), kDefaultRanges); },
            {R"(monitoredPortRanges: skipped the value ({"lowerBound":1,"upperBound":2}): not a JSON array)"}},
        LoadCase{"TruncatedRangesDiscarded",
                 "monitoredPortRanges",
                 json(R"([{"lowerBound":1,"upperB)"),
                 [](const Configuration& c) { EXPECT_EQ(c.monitoredPortRanges(), kDefaultRanges); },
                 {R"(monitoredPortRanges: skipped the value ([{"lowerBound":1,"upperB): not valid JSON )"
                  R"((unterminated string))"}},
        LoadCase{
            "RangesAsTextNotDataDiscarded",
            "monitoredPortRanges",
            QString(R"([{"lowerBound":1,"upperBound":2}])"),
            [](const Configuration& c) { EXPECT_EQ(c.monitoredPortRanges(), kDefaultRanges); },
            {R"(monitoredPortRanges: skipped the value ("[{"lowerBound":1,"upperBound":2}]"): not JSON data)"}},
        LoadCase{"NullPortAndUnknownMembersAccepted", "projects",
                 json(R"([{"name":"a","path":"/a","packageManager":"bun","isRunning":true,"port":null,)"
                      R"("id":"6c5bd3a4-0000-0000-0000-000000000000","color":"red"},)"
                      R"({"name":"b","path":"/b","packageManager":"pnpm","isRunning":false,"port":5173}])"),
                 [](const Configuration& c) {
                     // A null port loads as no port, and unknown members are ignored.
                     const QList<ProjectConfig> projects = c.projects();
                     ASSERT_EQ(projects.size(), 2);
                     EXPECT_EQ(projects[0].name, "a");
                     EXPECT_EQ(projects[0].packageManager, PackageManager::bun);
                     EXPECT_TRUE(projects[0].isRunning);
                     EXPECT_EQ(projects[0].port, std::nullopt);
                     // The stored id is not taken over; loading gives the project a fresh id.
                     EXPECT_NE(projects[0].idText(), "6c5bd3a4-0000-0000-0000-000000000000");
                     EXPECT_EQ(projects[1].port, 5173);
                 }}),
    [](const ::testing::TestParamInfo<LoadCase>& info) { return std::string(info.param.name); });

// Gives the loaded projects' names in order, so a case can tell which elements survived and where
// they ended up.
QStringList projectNames(const Configuration& configuration)
{
    QStringList names;
    for (const ProjectConfig& project : configuration.projects())
        names.append(project.name);
    return names;
}

// A bad element of a list costs only itself: the good ones around it load, and each bad one
// is named with its key, its position and why.
INSTANTIATE_TEST_SUITE_P(
    BadElements, StoredValueTest,
    ::testing::Values(
        LoadCase{"ReversedRange",
                 "monitoredPortRanges",
                 json(R"([{"lowerBound":4000,"upperBound":4100},{"lowerBound":9000,"upperBound":3000}])"),
                 [](const Configuration& c) {
                     // Element numbers in warnings count from 1, so the second range is "element
                     // 2". The good range before it still loads.
                     EXPECT_EQ(c.monitoredPortRanges(), (QList<PortRange>{{4000, 4100}}));
                 },
                 {R"(monitoredPortRanges: skipped element 2 ({"lowerBound":9000,"upperBound":3000}): )"
                  R"(the upper bound is below the lower bound)"}},
        LoadCase{"RangeBoundsOutsideThePorts",
                 "monitoredPortRanges",
                 json(R"([{"lowerBound":0,"upperBound":100},{"lowerBound":3000,"upperBound":3100},)"
                      R"({"lowerBound":60000,"upperBound":70000}])"),
                 [](const Configuration& c) {
                     // Each bound is checked on its own against 1-65535, and the warning names the
                     // bound and value that failed.
                     EXPECT_EQ(c.monitoredPortRanges(), (QList<PortRange>{{3000, 3100}}));
                 },
                 {R"(monitoredPortRanges: skipped element 1 ({"lowerBound":0,"upperBound":100}): )"
                  R"(the lower bound 0 is not a port (1-65535))",
                  R"(monitoredPortRanges: skipped element 3 ({"lowerBound":60000,"upperBound":70000}): )"
                  R"(the upper bound 70000 is not a port (1-65535))"}},
        LoadCase{
            "RangeBoundsOfTheWrongKind",
            "monitoredPortRanges",
            json(R"([{"lowerBound":3000.5,"upperBound":4000},{"lowerBound":"3000","upperBound":4000},)"
                 R"({"lowerBound":3000},5,{"lowerBound":5000,"upperBound":5000}])"),
            [](const Configuration& c) {
                // A fraction and a numeric text both fail as "not a whole number", a missing bound
                // and a non-object fail too, and only the last element is left.
                EXPECT_EQ(c.monitoredPortRanges(), (QList<PortRange>{{5000, 5000}}));
            },
            {R"(monitoredPortRanges: skipped element 1 ({"lowerBound":3000.5,"upperBound":4000}): )"
             R"(the lower bound is not a whole number)",
             R"(monitoredPortRanges: skipped element 2 ({"lowerBound":"3000","upperBound":4000}): )"
             R"(the lower bound is not a whole number)",
             R"(monitoredPortRanges: skipped element 3 ({"lowerBound":3000}): the upper bound is missing)",
             R"(monitoredPortRanges: skipped element 4 (5): not a JSON object)"}},
        LoadCase{"EveryRangeBadLeavesNone",
                 "monitoredPortRanges",
                 json(R"([{"lowerBound":6000,"upperBound":5000}])"),
                 [](const Configuration& c) { EXPECT_TRUE(c.monitoredPortRanges().isEmpty()); },
                 {R"(monitoredPortRanges: skipped element 1 ({"lowerBound":6000,"upperBound":5000}): )"
                  R"(the upper bound is below the lower bound)"}},
        LoadCase{"PortsWithATextAndNonPorts",
                 "ignoredPorts",
                 QVariantList{qint64(22), QString("80"), 0, -1, 65536, qint64(9223372036854775807LL), 65535},
                 [](const Configuration& c) {
                     // The text "80" is rejected even though it reads as a number. Of the numbers,
                     // only those from 1 to 65535 are kept, here 22 and 65535.
                     EXPECT_EQ(c.ignoredPorts(), (QSet<qint64>{22, 65535}));
                 },
                 {R"(ignoredPorts: skipped element 2 ("80"): not a whole number)",
                  "ignoredPorts: skipped element 3 (0): not a port (1-65535)",
                  "ignoredPorts: skipped element 4 (-1): not a port (1-65535)",
                  "ignoredPorts: skipped element 5 (65536): not a port (1-65535)",
                  "ignoredPorts: skipped element 6 (9223372036854775807): not a port (1-65535)"}},
        LoadCase{"NamesWithANumber",
                 "ignoredProcesses",
                 QVariantList{QString("node"), 5, true},
                 [](const Configuration& c) { EXPECT_EQ(c.ignoredProcesses(), QSet<QString>{"node"}); },
                 {"ignoredProcesses: skipped element 2 (5): not a text",
                  "ignoredProcesses: skipped element 3 (true): not a text"}},
        LoadCase{"ProjectWithUnknownManager",
                 "projects",
                 json(R"([{"name":"a","path":"/a","packageManager":"npm","isRunning":false},)"
                      R"({"name":"b","path":"/b","packageManager":"deno","isRunning":false},)"
                      R"({"name":"c","path":"/c","packageManager":"yarn","isRunning":true,"port":5173}])"),
                 [](const Configuration& c) {
                     // The warning for "b" shows the element written back with its members in
                     // alphabetical order, as QJsonObject keeps them. Dropping "b" moves "c" to
                     // index 1.
                     EXPECT_EQ(projectNames(c), (QStringList{"a", "c"}));
                     EXPECT_EQ(c.projects()[1].port, 5173);
                 },
                 {R"(projects: skipped element 2 ({"isRunning":false,"name":"b","packageManager":"deno",)"
                  R"("path":"/b"}): "deno" is not a package manager (npm, yarn, pnpm, bun))"}},
        LoadCase{
            "ProjectsMissingOrMistypingAField",
            "projects",
            json(R"([{"name":"a","path":"/a","packageManager":"npm"},)"
                 R"({"path":"/b","packageManager":"npm","isRunning":false},)"
                 R"({"name":"c","path":3,"packageManager":"npm","isRunning":false},)"
                 R"({"name":"d","path":"/d","packageManager":"npm","isRunning":"true"},)"
                 R"({"name":"e","path":"/e","packageManager":"npm","isRunning":true,"port":"3000"},)"
                 R"("f",{"name":"g","path":"/g","packageManager":"bun","isRunning":false}])"),
            [](const Configuration& c) { EXPECT_EQ(projectNames(c), QStringList{"g"}); },
            {R"(projects: skipped element 1 ({"name":"a","packageManager":"npm","path":"/a"}): )"
             R"("isRunning" is missing)",
             R"(projects: skipped element 2 ({"isRunning":false,"packageManager":"npm","path":"/b"}): )"
             R"("name" is missing)",
             R"(projects: skipped element 3 ({"isRunning":false,"name":"c","packageManager":"npm","path":3}): )"
             R"("path" is not a text)",
             R"(projects: skipped element 4 ({"isRunning":"true","name":"d","packageManager":"npm",)"
             R"("path":"/d"}): "isRunning" is not true or false)",
             R"(projects: skipped element 5 ({"isRunning":true,"name":"e","packageManager":"npm",)"
             R"("path":"/e","port":"3000"}): "port" is not a whole number)",
             R"(projects: skipped element 6 ("f"): not a JSON object)"}}),
    [](const ::testing::TestParamInfo<LoadCase>& info) { return std::string(info.param.name); });

TEST_F(MemoryFixture, ACleanLoadWarnsOfNothingAndCopiesNothing)
{
    // Saving from a first load leaves the store in well-formed shape, so the next load skips
    // nothing.
    load()->saveSettings();
    auto configuration = load();
    EXPECT_TRUE(loads.warnings(*configuration).isEmpty());
    configuration->saveSettings();
    // No value was skipped, so no save takes a backup copy.
    EXPECT_EQ(store->copyCount, 0);
}

// A load that skipped a value makes the next save first copy the store as it stood, so the
// original bad text is kept aside before it is overwritten.
TEST_F(MemoryFixture, TheFirstSaveAfterASkipCopiesTheStoreOnceAsItWas)
{
    store->values.insert("logLevel", QString("loud"));
    store->values.insert("scanInterval", 7.0);
    auto configuration = load();
    ASSERT_EQ(loads.warnings(*configuration).size(), 1);
    // Only the log level "loud" is skipped; 7.0 is a usable interval.
    EXPECT_EQ(store->copyCount, 0); // loading copies nothing

    configuration->setScanInterval(9);
    configuration->saveSettings();
    EXPECT_EQ(store->copyCount, 1);
    // The copy holds the values as found, bad level included, while the store itself now has the
    // level written back as "info".
    EXPECT_EQ(store->copy.value("logLevel"), QVariant(QString("loud")));
    EXPECT_EQ(store->copy.value("scanInterval"), QVariant(7.0));
    EXPECT_EQ(store->values.value("logLevel"), QVariant(QString("info")));

    // The backup is taken once only: a later save does not copy again.
    configuration->saveSettings();
    EXPECT_EQ(store->copyCount, 1);
}

// A failure is announced once for a whole run of failing saves, a successful save ends the run,
// and the next failure is announced again with its own text.
TEST_F(MemoryFixture, ALastingSaveFailureIsAnnouncedOnceUntilASaveSucceeds)
{
    auto configuration = load();
    QStringList announced;
    QObject::connect(configuration.get(), &Configuration::saveFailed,
                     [&announced](const QString& description) { announced.append(description); });

    // Setting this makes the store's flush fail with the given description.
    store->flushFailure = QStringLiteral("Could not save the settings to here: the disk is full.");
    configuration->saveSettings();
    // The second failing save in the same run is not announced again.
    configuration->saveSettings();
    EXPECT_EQ(announced, QStringList{"Could not save the settings to here: the disk is full."});

    store->flushFailure.reset();
    // This save succeeds, so it announces nothing and ends the run of failures.
    configuration->saveSettings();
    EXPECT_EQ(announced.size(), 1);

    store->flushFailure = QStringLiteral("Could not save the settings to here: again.");
    // This is the first failure after a success, so it is announced again.
    configuration->saveSettings();
    EXPECT_EQ(announced.size(), 2);
    EXPECT_EQ(announced.last(), "Could not save the settings to here: again.");
}

TEST_F(MemoryFixture, SaveWritesTheStoredShapes)
{
    auto configuration = load();
    configuration->setMonitoredPortRanges({{3000, 3999}, {8080, 8080}});
    configuration->setProjects(
        {makeProject("web", PackageManager::yarn), makeProject("api", PackageManager::npm, 4000, true)});
    configuration->saveSettings();

    // Ranges are stored as compact JSON bytes in list order, lowerBound before upperBound.
    EXPECT_EQ(store->values.value("monitoredPortRanges").toByteArray(),
              R"([{"lowerBound":3000,"upperBound":3999},{"lowerBound":8080,"upperBound":8080}])");
    // Member order inside an object carries no meaning, so compare parsed documents.
    EXPECT_EQ(
        QJsonDocument::fromJson(store->values.value("projects").toByteArray()),
        QJsonDocument::fromJson(
            R"([{"name":"web","path":"/home/dev/web","packageManager":"yarn","isRunning":false},)"
            R"({"name":"api","path":"/home/dev/api","packageManager":"npm","isRunning":true,"port":4000}])"));
    // No spaces at all means the compact JSON form; the "/home/dev/..." paths come from
    // makeProject.
    EXPECT_FALSE(store->values.value("projects").toByteArray().contains(' '));
    EXPECT_EQ(store->values.value("logLevel"), QVariant(QString("info")));
    EXPECT_EQ(store->values.value("appearanceMode"), QVariant(QString("system")));
    EXPECT_EQ(store->values.value("scanInterval"), QVariant(5.0));
    // Nine keys, one for each field, are written on every save, defaults included.
    EXPECT_EQ(store->values.size(), 9);
    // One saveSettings means exactly one flush.
    EXPECT_EQ(store->flushCount, 1);
}

TEST_F(MemoryFixture, EverythingRoundTripsWithFreshProjectIds)
{
    auto first = load();
    const QList<ProjectConfig> projects{makeProject("web", PackageManager::pnpm),
                                        makeProject("api", PackageManager::bun, 4000, true)};
    // The repeated range and its place in the list must survive the round trip.
    first->setMonitoredPortRanges({{8000, 8999}, {3000, 3000}, {8000, 8999}});
    first->setIgnoredProcesses({"node", "postgres"});
    first->setIgnoredPorts({5432});
    first->setScanInterval(2.5);
    first->setEnableNotifications(true);
    first->setEnableDockerIntegration(false);
    first->setLogLevel(LogLevel::error);
    first->setAppearanceMode(AppearanceMode::light);
    first->setProjects(projects);
    first->saveSettings();

    const auto second = load();
    EXPECT_EQ(second->monitoredPortRanges(), first->monitoredPortRanges());
    EXPECT_EQ(second->ignoredProcesses(), first->ignoredProcesses());
    EXPECT_EQ(second->ignoredPorts(), first->ignoredPorts());
    EXPECT_EQ(second->scanInterval(), 2.5);
    EXPECT_TRUE(second->enableNotifications());
    EXPECT_FALSE(second->enableDockerIntegration());
    EXPECT_EQ(second->logLevel(), LogLevel::error);
    EXPECT_EQ(second->appearanceMode(), AppearanceMode::light);
    // Projects must match on every field except id, and the ids must differ.
    expectSameProjectsIgnoringIds(second->projects(), projects);
}

TEST_F(MemoryFixture, EmptiedListsAndSetsLoadBackEmpty)
{
    auto first = load();
    first->setMonitoredPortRanges({});
    first->setIgnoredProcesses({});
    first->setIgnoredPorts({});
    first->saveSettings();
    // An emptied range list is saved as "[]" and not left out, so it loads back empty rather than
    // falling back to the default range.
    EXPECT_EQ(store->values.value("monitoredPortRanges").toByteArray(), "[]");

    const auto second = load();
    EXPECT_TRUE(second->monitoredPortRanges().isEmpty());
    EXPECT_TRUE(second->ignoredProcesses().isEmpty());
    EXPECT_TRUE(second->ignoredPorts().isEmpty());
}

// Counts announcements and saves of one configuration.
struct Counters
{
    int saves = 0;
    int changes = 0;
    int rangeChanges = 0;
    int projectChanges = 0;

    // Connects one counting lambda to each signal of interest. Build it after any setup, so only
    // the calls under test are counted.
    explicit Counters(Configuration& configuration)
    {
        QObject::connect(&configuration, &Configuration::saved, [this] { ++saves; });
        QObject::connect(&configuration, &Configuration::changed, [this] { ++changes; });
        QObject::connect(&configuration, &Configuration::monitoredPortRangesChanged,
                         [this] { ++rangeChanges; });
        QObject::connect(&configuration, &Configuration::projectsChanged, [this] { ++projectChanges; });
    }
};

TEST_F(MemoryFixture, RemovePortRangeChecksTheIndexThenRemovesAndSaves)
{
    auto configuration = load();
    configuration->setMonitoredPortRanges({{1, 1}, {2, 2}, {3, 3}});
    Counters counters(*configuration);

    // -1, the list size and anything beyond are all rejected, with no signal and no save.
    for (qsizetype bad : {qsizetype(-1), qsizetype(3), qsizetype(100)})
        configuration->removePortRange(bad);
    EXPECT_EQ(counters.saves, 0);
    EXPECT_EQ(counters.changes, 0);
    EXPECT_EQ(configuration->monitoredPortRanges().size(), 3);

    configuration->removePortRange(1);
    EXPECT_EQ(configuration->monitoredPortRanges(), (QList<PortRange>{{1, 1}, {3, 3}}));
    // A valid removal announces the range list once and saves once.
    EXPECT_EQ(counters.rangeChanges, 1);
    EXPECT_EQ(counters.saves, 1);
    // A fresh load from the shared store shows the removal was saved.
    EXPECT_EQ(load()->monitoredPortRanges(), (QList<PortRange>{{1, 1}, {3, 3}}));
}

TEST_F(MemoryFixture, RemovingTheLastRangeSavesAnEmptyList)
{
    auto configuration = load();
    // Removes the only default range; the empty list is saved and loads back empty rather than as
    // the default.
    configuration->removePortRange(0);
    EXPECT_TRUE(load()->monitoredPortRanges().isEmpty());
}

TEST_F(MemoryFixture, RemoveProjectChecksTheIndexThenRemovesAndSaves)
{
    auto configuration = load();
    configuration->setProjects({makeProject("a"), makeProject("b"), makeProject("c")});
    Counters counters(*configuration);

    // Index 3 is past the end of three projects and -1 is below the start, so neither removes,
    // announces or saves.
    configuration->removeProject(3);
    configuration->removeProject(-1);
    EXPECT_EQ(counters.saves, 0);
    EXPECT_EQ(configuration->projects().size(), 3);

    configuration->removeProject(0);
    ASSERT_EQ(configuration->projects().size(), 2);
    EXPECT_EQ(configuration->projects()[0].name, "b");
    EXPECT_EQ(configuration->projects()[1].name, "c");
    EXPECT_EQ(counters.saves, 1);
}

TEST_F(MemoryFixture, UpdateProjectStatusSetsBothFieldsAnnouncesTwiceAndSaves)
{
    auto configuration = load();
    const ProjectConfig project = makeProject("web", PackageManager::npm, 3000, true);
    configuration->setProjects({project});
    Counters counters(*configuration);

    // With one project, index 1 is out of range and nothing happens.
    configuration->updateProjectStatus(1, false, std::nullopt);
    EXPECT_EQ(counters.saves, 0);
    EXPECT_EQ(counters.projectChanges, 0);

    configuration->updateProjectStatus(0, false, std::nullopt);
    EXPECT_FALSE(configuration->projects()[0].isRunning);
    EXPECT_EQ(configuration->projects()[0].port, std::nullopt);
    EXPECT_EQ(configuration->projects()[0].id, project.id);
    // Both fields change, so projectsChanged fires twice, yet there is only one save.
    EXPECT_EQ(counters.projectChanges, 2);
    EXPECT_EQ(counters.saves, 1);
    // With no port, the stored project leaves the "port" member out entirely.
    EXPECT_FALSE(store->values.value("projects").toByteArray().contains("port"));

    configuration->updateProjectStatus(0, true, 5173);
    // The running state and port reach the store, as fresh loads show.
    EXPECT_EQ(load()->projects()[0].port, 5173);
    EXPECT_TRUE(load()->projects()[0].isRunning);
}

TEST_F(MemoryFixture, EverySetterAnnouncesEvenAnUnchangedValue)
{
    auto configuration = load();
    int fieldSignals = 0;
    Counters counters(*configuration);
    const auto count = [&fieldSignals] { ++fieldSignals; };
    QObject::connect(configuration.get(), &Configuration::monitoredPortRangesChanged, count);
    QObject::connect(configuration.get(), &Configuration::ignoredProcessesChanged, count);
    QObject::connect(configuration.get(), &Configuration::ignoredPortsChanged, count);
    QObject::connect(configuration.get(), &Configuration::scanIntervalChanged, count);
    QObject::connect(configuration.get(), &Configuration::enableNotificationsChanged, count);
    QObject::connect(configuration.get(), &Configuration::enableDockerIntegrationChanged, count);
    QObject::connect(configuration.get(), &Configuration::logLevelChanged, count);
    QObject::connect(configuration.get(), &Configuration::appearanceModeChanged, count);
    QObject::connect(configuration.get(), &Configuration::projectsChanged, count);

    configuration->setMonitoredPortRanges(configuration->monitoredPortRanges());
    configuration->setIgnoredProcesses(configuration->ignoredProcesses());
    configuration->setIgnoredPorts(configuration->ignoredPorts());
    configuration->setScanInterval(configuration->scanInterval());
    configuration->setEnableNotifications(configuration->enableNotifications());
    configuration->setEnableDockerIntegration(configuration->enableDockerIntegration());
    configuration->setLogLevel(configuration->logLevel());
    configuration->setAppearanceMode(configuration->appearanceMode());
    configuration->setProjects(configuration->projects());
    // Every one of the nine setters announces its own field, even when given the value already
    // held.
    EXPECT_EQ(fieldSignals, 9);
    EXPECT_EQ(counters.changes, 9);
    // Setters only change and announce values; saving is left to saveSettings or to removal and
    // status calls.
    EXPECT_EQ(counters.saves, 0); // assigning never saves by itself
}

TEST_F(MemoryFixture, IndexOfProjectFindsById)
{
    auto configuration = load();
    const QList<ProjectConfig> projects{makeProject("a"), makeProject("b")};
    configuration->setProjects(projects);
    EXPECT_EQ(configuration->indexOfProject(projects[1].id), 1);
    // An id that no project has gives -1.
    EXPECT_EQ(configuration->indexOfProject(QUuid::createUuid()), -1);
}

TEST_F(MemoryFixture, ProjectChangesByIdFollowTheProjectWhereverItMoved)
{
    auto configuration = load();
    const QList<ProjectConfig> projects{makeProject("a"), makeProject("b"), makeProject("c")};
    configuration->setProjects(projects);
    // After this, projects[0] is gone and projects[1] and [2] sit at indexes 0 and 1.
    configuration->removeProject(0); // "b" and "c" move up
    Counters counters(*configuration);

    // The id overloads report whether the project was found. A removed id gives false, with no
    // signal or save.
    EXPECT_FALSE(configuration->updateProjectStatus(projects[0].id, true, 3000));
    EXPECT_FALSE(configuration->removeProject(projects[0].id));
    EXPECT_EQ(counters.saves, 0);
    EXPECT_EQ(counters.projectChanges, 0);

    // projects[2] is now at index 1, and the update finds it by id there.
    EXPECT_TRUE(configuration->updateProjectStatus(projects[2].id, true, 3000));
    EXPECT_EQ(counters.projectChanges, 2);
    EXPECT_EQ(counters.saves, 1);
    EXPECT_FALSE(configuration->projects()[0].isRunning);
    EXPECT_TRUE(configuration->projects()[1].isRunning);
    EXPECT_EQ(configuration->projects()[1].port, 3000);

    // Removing by id removes "b" wherever it now sits, and only "c" remains.
    EXPECT_TRUE(configuration->removeProject(projects[1].id));
    ASSERT_EQ(configuration->projects().size(), 1);
    EXPECT_EQ(configuration->projects()[0].id, projects[2].id);
    EXPECT_EQ(counters.saves, 2);
}

// A reader on another thread must see each guarded field whole: either the old value or the
// new one. The writer alternates two values with different sizes and contents; a torn read
// would show something else. Smoke test: it proves the locking exists and holds up, not
// that every interleaving was tried.
TEST_F(MemoryFixture, WorkerReadsSeeWholeValues)
{
    auto configuration = load();
    // Each A/B pair differs in size and content, so a half-written value matches neither.
    const QList<PortRange> rangesA{{3000, 9999}};
    const QList<PortRange> rangesB{{1, 2}, {3, 4}, {5, 6}, {7, 8}};
    const QSet<QString> namesA{"system"};
    const QSet<QString> namesB{"node", "ruby", "python", "java", "go"};
    const QSet<qint64> portsA{22};
    const QSet<qint64> portsB{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};

    configuration->setMonitoredPortRanges(rangesA);
    configuration->setIgnoredProcesses(namesA);
    configuration->setIgnoredPorts(portsA);
    std::atomic<bool> stop{false};
    std::atomic<int> torn{0};
    std::atomic<long> reads{0};
    // Reads all four fields over and over while the writer switches them; any value that is
    // neither A nor B counts as torn.
    std::thread reader([&] {
        while (!stop.load()) {
            const auto ranges = configuration->monitoredPortRanges();
            const auto names = configuration->ignoredProcesses();
            const auto ports = configuration->ignoredPorts();
            const LogLevel level = configuration->logLevel();
            // Each field is checked on its own, because the writer changes them one after another
            // and the reader may see a mix of A and B across fields.
            if ((ranges != rangesA && ranges != rangesB) || (names != namesA && names != namesB) ||
                (ports != portsA && ports != portsB) || (level != LogLevel::info && level != LogLevel::error))
                ++torn;
            ++reads;
        }
    });
    // Runs at least 20000 switches and keeps going until the reader has made 1000 reads, so the
    // two threads really overlap even when the reader starts late.
    for (int i = 0; i < 20000 || reads.load() < 1000; ++i) {
        // Odd passes write the B values and even passes the A values.
        const bool b = i % 2 != 0;
        configuration->setMonitoredPortRanges(b ? rangesB : rangesA);
        configuration->setIgnoredProcesses(b ? namesB : namesA);
        configuration->setIgnoredPorts(b ? portsB : portsA);
        configuration->setLogLevel(b ? LogLevel::error : LogLevel::info);
    }
    // Stops the reader and waits for it before the counter is checked, so no read is still
    // running.
    stop = true;
    reader.join();
    EXPECT_EQ(torn.load(), 0);
}

TEST_F(MemoryFixture, AFollowingLoggerKeepsInStepAndTheStoredLevelAppliesToTheLoadsOwnWarnings)
{
    // As a program's main does it: the logger follows before the load, so that a stored
    // "error" silences the warnings of that same load.
    const struct
    {
        const char* stored;
        LogLevel threshold;
        qsizetype warnings;
    } cases[] = {
        {"error", LogLevel::error, 0}, {"warning", LogLevel::warning, 1}, {"debug", LogLevel::debug, 1}};
    for (const auto& c : cases) {
        // The store is shared by all cases; insert replaces the previous case's values.
        store->values.insert("logLevel", QString::fromLatin1(c.stored));
        // An interval that is not a number gives exactly one warning during the load.
        store->values.insert("scanInterval", QString("soon"));
        auto log = std::make_shared<RecordingLogSink>();
        Logger logger(log);
        // DefaultsOnly holds the load back, so the logger can be made to follow before any stored
        // value is read.
        Configuration configuration(store, Configuration::DefaultsOnly{}, &logger);
        // Connected before loadSettings, so the stored level already sets the threshold while the
        // load logs. With "error", the interval's warning falls below it and is not recorded.
        followLogLevel(logger, configuration);
        configuration.loadSettings();
        EXPECT_EQ(logger.threshold(), c.threshold) << c.stored;
        EXPECT_EQ(log->records(LogLevel::warning).size(), c.warnings) << c.stored;

        // The logger keeps following after the load: a later setLogLevel moves the threshold too.
        configuration.setLogLevel(LogLevel::info);
        EXPECT_EQ(logger.threshold(), LogLevel::info);
    }
}
