// SPDX-License-Identifier: MIT
#pragma once

#include "config/Types.h"
#include "settings/AddProjectSheet.h"

#include <QList>
#include <QPointer>
#include <QWidget>

#include <memory>

class Configuration;
class FolderPicker;
class ProjectActions;
class ProjectRowView;
class QVBoxLayout;

// The "Projects" tab: the configured projects, one row each, and the add-project sheet.
// It keeps the sheet's form while the sheet is closed, so a cancelled sheet opens again with
// what was typed; while the sheet is open, its fields hold the form.
class ProjectSettingsView final : public QWidget
{
    Q_OBJECT

public:
    // `actions` starts and watches added projects; without one, an add only stores the
    // project. `folderPicker` serves the sheet's "Browse"; without one, a file
    // dialog.
    explicit ProjectSettingsView(Configuration& configuration, ProjectActions* actions = nullptr,
                                 FolderPicker* folderPicker = nullptr, QWidget* parent = nullptr);
    ~ProjectSettingsView() override;

    // Stores a new project as given, starts its server, schedules the search for its port,
    // then clears the form and closes the sheet.
    void addProject(const QString& name, const QString& path, PackageManager packageManager);

    // "Add Project": opens the sheet over the settings window.
    void showAddProject();

    bool showingAddProject() const { return m_showingAddProject; }
    // The open sheet, or null.
    AddProjectSheet* addProjectSheet() const;
    QString newProjectName() const { return form().projectName; }
    QString newProjectPath() const { return form().projectPath; }
    PackageManager selectedPackageManager() const { return form().packageManager; }

    // The rows in list order.
    QList<ProjectRowView*> rows() const { return m_rowOrder; }

private:
    void showProjects();
    void sheetClosed(int result);
    // A row added to the list is scrolled into view once the list has made room for it.
    void showNewRowOnceLaidOut();
    // The form where it now lives: in the open sheet, or kept here.
    AddProjectSheet::Form form() const;

    Configuration& m_configuration;
    ProjectActions* m_actions;
    std::unique_ptr<FolderPicker> m_ownFolderPicker;
    FolderPicker* m_folderPicker;

    bool m_showingAddProject = false;
    // The form as the last sheet left it; stale while a sheet is open.
    AddProjectSheet::Form m_form;
    QPointer<AddProjectSheet> m_sheet;

    QWidget* m_emptyState = nullptr;
    class List; // the scrolling list of rows
    List* m_list = nullptr;
    QVBoxLayout* m_rowsLayout = nullptr;
    QList<ProjectRowView*> m_rowOrder;
    bool m_listed = false; // the rows shown when the tab opens are no additions
    // A row just added, to scroll into view once the list has room for it.
    QPointer<ProjectRowView> m_newRow;
};
