// SPDX-License-Identifier: MIT
#include "ProjectsTestSupport.h"

#include "settings/ProjectRowView.h"

#include <QAbstractButton>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>

namespace {

// Builds on ProjectsTest's view, configuration, store, save counter, action recorder and project()
// helper.
class ProjectSettingsViewTest : public ProjectsTest
{
protected:
    // What one project row shows.
    struct RowTexts
    {
        QString name;
        QString path;
        QString status;
        QString port; // empty while not shown
    };

    // Reads a row's labels. isVisibleTo(row) makes the result independent of whether the window
    // itself is shown. Exactly one of the running and stopped labels must be visible. The port is
    // empty while its label is hidden.
    static RowTexts texts(const ProjectRowView* row)
    {
        const auto* running = child<QLabel>(row, "projectRunningLabel");
        const auto* stopped = child<QLabel>(row, "projectStoppedLabel");
        const auto* port = child<QLabel>(row, "projectPortLabel");
        EXPECT_NE(running->isVisibleTo(row), stopped->isVisibleTo(row));
        return {child<QLabel>(row, "projectNameLabel")->text(),
                child<QLabel>(row, "projectPathLabel")->text(),
                running->isVisibleTo(row) ? running->text() : stopped->text(),
                port->isVisibleTo(row) ? port->text() : QString()};
    }

    // The empty state and the project list must never be shown or hidden together.
    bool showsEmptyState() const
    {
        const bool empty = child<QWidget>(view.get(), "noProjectsState")->isVisible();
        EXPECT_NE(empty, child<QScrollArea>(view.get(), "projectList")->isVisible());
        return empty;
    }
};

// A port is shown only for a running project that has one: "api" runs without a port and "docs" is
// stopped with one, and neither shows a port. Rows follow the stored order and carry their
// project's id, and setting projects does not save.
TEST_F(ProjectSettingsViewTest, RowsShowStateAndPortOnlyWhileRunning)
{
    EXPECT_TRUE(showsEmptyState());
    configuration.setProjects({
        project("web", "/srv/web", true, 3000),
        project("api", "/srv/api", true, std::nullopt, PackageManager::bun),
        project("docs", "/srv/docs", false, 4000, PackageManager::yarn),
        project("big", "/srv/big", true, 10000, PackageManager::pnpm),
    });
    EXPECT_FALSE(showsEmptyState());
    const QList<ProjectRowView*> rows = view->rows();
    ASSERT_EQ(rows.size(), 4);
    const QList<std::pair<QString, QString>> expected{
        {"Running", ":3000"}, {"Running", ""}, {"Stopped", ""}, {"Running", ":10000"}};
    for (qsizetype index = 0; index < rows.size(); ++index) {
        SCOPED_TRACE(index);
        const RowTexts shown = texts(rows[index]);
        EXPECT_EQ(shown.name, configuration.projects()[index].name);
        EXPECT_EQ(shown.path, configuration.projects()[index].path);
        EXPECT_EQ(shown.status, expected[index].first);
        EXPECT_EQ(shown.port, expected[index].second);
        EXPECT_EQ(rows[index]->project().id, configuration.projects()[index].id);
    }
    const auto* remove = child<QAbstractButton>(rows[0], "removeProjectButton");
    EXPECT_EQ(remove->text(), "Remove");
    EXPECT_EQ(saves.count(), 0);
}

// updateProjectStatus by index redraws the existing row: the pointer is the same afterwards, so
// the row is not rebuilt.
TEST_F(ProjectSettingsViewTest, ChangesFromElsewhereRedrawTheRowAtOnce)
{
    configuration.setProjects({project("web", "/srv/web")});
    ProjectRowView* row = view->rows().value(0);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(texts(row).status, "Stopped");
    // What port detection and the tray's start and stop do.
    configuration.updateProjectStatus(0, true, 5173);
    EXPECT_EQ(texts(row).status, "Running");
    EXPECT_EQ(texts(row).port, ":5173");
    configuration.updateProjectStatus(0, false, std::nullopt);
    EXPECT_EQ(texts(row).status, "Stopped");
    EXPECT_EQ(texts(row).port, "");
    EXPECT_EQ(view->rows().value(0), row);
}

// Removing row 0 saves once and edits only the list. The other project stays marked running, and
// nothing is started or detected. The surviving row widget is reused at index 0. Removing it as
// well brings back the empty state.
TEST_F(ProjectSettingsViewTest, RemoveTakesOutOnlyTheEntryAndLeavesItsServerAlone)
{
    configuration.setProjects(
        {project("web", "/srv/web", true, 3000), project("api", "/srv/api", true, 8080)});
    ProjectRowView* api = view->rows().value(1);
    ASSERT_NE(api, nullptr);
    const QUuid apiId = api->project().id;

    QTest::mouseClick(child<QAbstractButton>(view->rows()[0], "removeProjectButton"), Qt::LeftButton);
    EXPECT_EQ(saves.count(), 1);
    ASSERT_EQ(configuration.projects().size(), 1);
    EXPECT_EQ(configuration.projects()[0].id, apiId);
    // Nothing is stopped or started: removing only edits the list.
    EXPECT_TRUE(actions.started.isEmpty());
    EXPECT_TRUE(actions.detections.isEmpty());
    EXPECT_TRUE(configuration.projects()[0].isRunning);

    // The remaining project keeps its row, now at position 0, and its Remove still hits it.
    settle();
    ASSERT_EQ(view->rows().size(), 1);
    EXPECT_EQ(view->rows()[0], api);
    EXPECT_EQ(api->project().id, apiId);
    // findChildren searches the whole view, so after settle() the removed row widget must be gone,
    // not merely hidden.
    EXPECT_EQ(view->findChildren<ProjectRowView*>().size(), 1);
    QTest::mouseClick(child<QAbstractButton>(api, "removeProjectButton"), Qt::LeftButton);
    EXPECT_TRUE(configuration.projects().isEmpty());
    EXPECT_TRUE(showsEmptyState());
    settle();
}

// addProject appends the project, saves once and persists it. It asks for the new id to be started
// and schedules exactly one detection for it.
TEST_F(ProjectSettingsViewTest, AddingStoresStartsAndSchedulesDetectionForTheNewId)
{
    configuration.setProjects({project("old", "/srv/old")});
    view->addProject("web", "/srv/web", PackageManager::yarn);
    ASSERT_EQ(configuration.projects().size(), 2);
    const ProjectConfig added = configuration.projects()[1];
    EXPECT_EQ(added.name, "web");
    EXPECT_EQ(added.packageManager, PackageManager::yarn);
    EXPECT_EQ(saves.count(), 1);
    // A second Configuration over the same store reads what the save wrote.
    Configuration reloaded(store);
    ASSERT_EQ(reloaded.projects().size(), 2);
    EXPECT_EQ(reloaded.projects()[1].name, "web");
    EXPECT_EQ(actions.started, QList<QUuid>{added.id});
    ASSERT_EQ(actions.detections.size(), 1);
    EXPECT_EQ(actions.detections[0], added.id);
    ASSERT_EQ(view->rows().size(), 2);
    EXPECT_EQ(texts(view->rows()[1]).name, "web");
}

// When a start is refused, the project is still stored, saved and scheduled for detection, and no
// start is recorded.
TEST_F(ProjectSettingsViewTest, AddingWhatCannotStartStillStoresAndDetects)
{
    actions.canStart = false;
    view->addProject("web", "/srv/web", PackageManager::npm);
    ASSERT_EQ(configuration.projects().size(), 1);
    EXPECT_EQ(saves.count(), 1);
    EXPECT_TRUE(actions.started.isEmpty());
    ASSERT_EQ(actions.detections.size(), 1);
    EXPECT_EQ(actions.detections[0], configuration.projects()[0].id);
    EXPECT_FALSE(showsEmptyState());
}

TEST_F(ProjectSettingsViewTest, WithoutActionsAnAddOnlyStoresTheProject)
{
    // With no actions object, an add stores the project, and the shared recorder sees nothing.
    ProjectSettingsView plain(configuration, nullptr, &folders);
    plain.addProject("first", "/srv/first", PackageManager::npm);
    EXPECT_EQ(configuration.projects().size(), 1);
    EXPECT_TRUE(actions.started.isEmpty());
    EXPECT_TRUE(actions.detections.isEmpty());
}

// The label keeps the whole path, shortened in the middle only when drawn. Its height fits one
// line, with 2 px of slack. elidedText with ElideMiddle rebuilds the drawn form to check both
// ends, and the name label keeps room for "web".
TEST_F(ProjectSettingsViewTest, ALongPathIsShortenedInTheMiddleOnOneLine)
{
    const QString path =
        QStringLiteral("/home/developer/") + QString(200, 'a') + QStringLiteral("/web-client");
    configuration.setProjects({project("web", path)});
    settle();
    ProjectRowView* row = view->rows().value(0);
    ASSERT_NE(row, nullptr);
    auto* pathLabel = child<QLabel>(row, "projectPathLabel");
    EXPECT_EQ(pathLabel->text(), path); // kept whole, shortened only when drawn
    EXPECT_LE(row->width(), view->width());
    EXPECT_LE(pathLabel->height(), pathLabel->fontMetrics().height() + 2);
    // The drawn line keeps both ends.
    const QString drawn =
        pathLabel->fontMetrics().elidedText(path, Qt::ElideMiddle, pathLabel->contentsRect().width());
    EXPECT_TRUE(drawn.startsWith("/home/"));
    EXPECT_TRUE(drawn.endsWith("/web-client"));
    const auto* name = child<QLabel>(row, "projectNameLabel");
    EXPECT_GE(name->width(), name->fontMetrics().horizontalAdvance("web"));
}

// A 115-character name without spaces cannot wrap. Each row fits the viewport width, and the
// Remove button and the visible status label sit fully in view. The name label is narrower than
// its text's advance, so the name is cut when drawn.
TEST_F(ProjectSettingsViewTest, ALongNameWithoutSpacesNeverWidensTheRows)
{
    const QString longName = QString(115, 'w');
    configuration.setProjects(
        {project(longName, "/srv/" + QString(150, 'p'), true, 3000), project("api", "/srv/api", false)});
    settle();
    const auto* list = child<QScrollArea>(view.get(), "projectList");
    const QRect visible = list->viewport()->rect();
    ASSERT_EQ(view->rows().size(), 2);
    for (ProjectRowView* row : view->rows()) {
        SCOPED_TRACE(row->project().name.toStdString());
        EXPECT_LE(row->width(), list->viewport()->width());
        for (const char* part : {"removeProjectButton", "projectRunningLabel", "projectStoppedLabel"}) {
            const auto* shown = child<QWidget>(row, part);
            if (!shown->isVisibleTo(row))
                continue;
            const QRect place(shown->mapTo(list->viewport(), QPoint()), shown->size());
            EXPECT_TRUE(visible.contains(place)) << part;
        }
    }
    // Shortened at its end when drawn; the text itself stays whole.
    const auto* name = child<QLabel>(view->rows()[0], "projectNameLabel");
    EXPECT_EQ(name->text(), longName);
    EXPECT_LT(name->width(), name->fontMetrics().horizontalAdvance(longName));
}

// The page used to scroll as well as the list: two scroll bars side by side.
TEST_F(ProjectSettingsViewTest, OnlyTheListScrollsAndAnAddedRowIsScrolledIntoView)
{
    // Twelve rows in 750 by 440: the list's own scroll bar must be the only visible one, the list
    // must stay between 200 and 300 px high, and the Add button must fit on the page.
    QList<ProjectConfig> many;
    for (int i = 0; i < 12; ++i)
        many.append(project(QStringLiteral("project%1").arg(i), QStringLiteral("/srv/project%1").arg(i)));
    configuration.setProjects(many);
    // The content area of the smallest settings window.
    view->resize(750, 440);
    settle();
    ASSERT_EQ(view->height(), 440);
    auto* list = child<QScrollArea>(view.get(), "projectList");
    QList<QScrollBar*> shown;
    for (QScrollBar* bar : view->findChildren<QScrollBar*>()) {
        if (bar->isVisible())
            shown.append(bar);
    }
    EXPECT_EQ(shown, QList<QScrollBar*>{list->verticalScrollBar()});
    EXPECT_GE(list->height(), 200);
    EXPECT_LE(list->height(), 300);
    // The rest of the page fits.
    const auto* add = child<QPushButton>(view.get(), "addProjectButton");
    EXPECT_TRUE(view->rect().contains(QRect(add->mapTo(view.get(), QPoint()), add->size())));

    // The list is scrolled to the top before the add, so the new last row starts out of view.
    list->verticalScrollBar()->setValue(0);
    view->addProject("newest", "/srv/newest", PackageManager::npm);
    settle();
    ProjectRowView* added = view->rows().constLast();
    EXPECT_EQ(added->project().name, "newest");
    // Scrolled once the list has laid out its new row, a turn or two of the event loop later.
    EXPECT_TRUE(testsupport::waitUntil([&] {
        return list->viewport()->rect().contains(
            QRect(added->mapTo(list->viewport(), QPoint()), added->size()));
    })) << list->verticalScrollBar()->value()
        << " of " << list->verticalScrollBar()->maximum();
}

} // namespace
