// SPDX-License-Identifier: MIT
#include "settings/ProjectSettingsView.h"

#include "config/Configuration.h"
#include "platform/Dispatch.h"
#include "settings/AddProjectSheet.h"
#include "settings/FolderPicker.h"
#include "settings/KeyboardAccess.h"
#include "settings/ProjectActions.h"
#include "settings/ProjectRowView.h"
#include "settings/SettingsControls.h"
#include "settings/SettingsLayout.h"
#include "settings/SettingsStyle.h"
#include "settings/SettingsWidgets.h"

#include <QCoreApplication>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>

namespace {

constexpr int listMinimumHeight = 200;
constexpr int listMaximumHeight = 300;

QWidget* makeEmptyState()
{
    using namespace style;
    auto* state = new QWidget;
    state->setObjectName(QStringLiteral("noProjectsState"));
    state->setMinimumHeight(listMinimumHeight);
    auto* layout = new QVBoxLayout(state);
    layout->setContentsMargins(0, 40, 0, 40);
    layout->setSpacing(12);
    layout->addStretch(1);
    layout->addWidget(symbolLabel(QStringLiteral("folder.badge.plus"), Color::secondary, designPixels(48)), 0,
                      Qt::AlignHCenter);
    QLabel* title = label(QStringLiteral("No projects configured"), TextStyle::headline, true);
    layout->addWidget(title, 0, Qt::AlignHCenter);
    QLabel* hint = caption(QStringLiteral("Add your first project to quickly start dev servers"));
    hint->setAlignment(Qt::AlignHCenter);
    hint->setWordWrap(true);
    layout->addWidget(hint);
    layout->addStretch(1);
    return state;
}

} // namespace

// The scrolling list of rows. It asks for the height of its rows within its bounds and may be
// squeezed down to the least of them, so the page around it never needs a scroll bar of its
// own (two side by side, one inside the other, read as one too many).
class ProjectSettingsView::List final : public QScrollArea
{
public:
    List()
    {
        setObjectName(QStringLiteral("projectList"));
        setFrameShape(QFrame::NoFrame);
        setWidgetResizable(true);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        // It follows the focus through its rows; a stop of its own would do nothing.
        setFocusPolicy(Qt::NoFocus);
    }

    void setPreferredHeight(int height)
    {
        if (height == m_preferredHeight)
            return;
        m_preferredHeight = height;
        updateGeometry();
    }

    QSize sizeHint() const override { return {QScrollArea::sizeHint().width(), m_preferredHeight}; }
    QSize minimumSizeHint() const override
    {
        return {QScrollArea::minimumSizeHint().width(), listMinimumHeight};
    }

private:
    int m_preferredHeight = listMinimumHeight;
};

ProjectSettingsView::ProjectSettingsView(Configuration& configuration, ProjectActions* actions,
                                         FolderPicker* folderPicker, QWidget* parent)
    : QWidget(parent)
    , m_configuration(configuration)
    , m_actions(actions)
    , m_ownFolderPicker(folderPicker ? nullptr : std::make_unique<FileDialogFolderPicker>())
    , m_folderPicker(folderPicker ? folderPicker : m_ownFolderPicker.get())
{
    using namespace style;
    // No scrolling page: the list scrolls, and the rest always fits.
    QVBoxLayout* sections = pageColumn(this);
    sections->addLayout(
        pageHeading(QStringLiteral("Projects"),
                    QStringLiteral("Manage your development projects and their package managers. You can "
                                   "quickly start dev servers from the status bar menu.")));

    QGroupBox* box = groupBox();
    QVBoxLayout* content = column(box, standardInset, 16);
    auto* header = new QHBoxLayout;
    header->addWidget(headline(QStringLiteral("Configured Projects")));
    header->addStretch(1);
    QPushButton* addButton =
        prominentButton(QStringLiteral("Add Project"), QStringLiteral("addProjectButton"));
    header->addWidget(addButton);
    content->addLayout(header);
    content->addWidget(new Divider);

    m_emptyState = makeEmptyState();
    content->addWidget(m_emptyState);

    m_list = new List;
    auto* rowsHost = new QWidget;
    m_rowsLayout = column(rowsHost, 0, 8);
    m_rowsLayout->addStretch(1);
    // Rows sit on the group box, not on the scroll area's base colour.
    setScrollContent(m_list, rowsHost);
    content->addWidget(m_list);

    sections->addWidget(box);
    sections->addStretch(1);

    connect(addButton, &QPushButton::clicked, this, &ProjectSettingsView::showAddProject);
    connect(m_list->verticalScrollBar(), &QScrollBar::rangeChanged, this,
            &ProjectSettingsView::showNewRowOnceLaidOut);
    connect(&m_configuration, &Configuration::projectsChanged, this, &ProjectSettingsView::showProjects);
    showProjects();
}

void ProjectSettingsView::showNewRowOnceLaidOut()
{
    // The range changes inside the list's own resize, before its rows are laid out anew: the
    // scrolling waits for that to finish.
    if (!m_newRow)
        return;
    dispatch::onMain(this, [this] {
        if (!m_newRow)
            return;
        // The list sizes its rows' host on the host's pending layout request: let it, so the
        // new row stands where it will stay.
        QCoreApplication::sendPostedEvents(m_list->widget(), QEvent::LayoutRequest);
        m_rowsLayout->activate();
        m_list->ensureWidgetVisible(m_newRow, 0, 0);
        m_newRow = nullptr;
    });
}

ProjectSettingsView::~ProjectSettingsView() = default;

AddProjectSheet* ProjectSettingsView::addProjectSheet() const
{
    return m_sheet;
}

AddProjectSheet::Form ProjectSettingsView::form() const
{
    return m_sheet ? m_sheet->form() : m_form;
}

void ProjectSettingsView::showProjects()
{
    // Rows are keyed by project id: a row stays the same widget while its project stays,
    // wherever the list moves it.
    QHash<QUuid, QList<ProjectRowView*>> available;
    for (ProjectRowView* row : std::as_const(m_rowOrder))
        available[row->project().id].append(row);
    const QList<ProjectConfig> projects = m_configuration.projects();
    QList<ProjectRowView*> order;
    order.reserve(projects.size());
    for (const ProjectConfig& project : projects) {
        QList<ProjectRowView*>& candidates = available[project.id];
        ProjectRowView* row = nullptr;
        if (candidates.isEmpty()) {
            row = new ProjectRowView(project, m_configuration);
            if (m_listed)
                m_newRow = row;
        } else {
            row = candidates.takeFirst();
            row->setProject(project);
        }
        order.append(row);
    }
    // Rows of removed projects leave at once; the deletion waits, since the click that
    // removed a project came from its row.
    for (ProjectRowView* row : std::as_const(m_rowOrder)) {
        if (!order.contains(row)) {
            m_rowsLayout->removeWidget(row);
            row->hide();
            row->setParent(nullptr);
            row->deleteLater();
        }
    }
    m_rowOrder = order;
    for (qsizetype position = 0; position < order.size(); ++position) {
        if (m_rowsLayout->indexOf(order[position]) == position)
            continue;
        m_rowsLayout->removeWidget(order[position]);
        m_rowsLayout->insertWidget(position, order[position]);
    }

    m_emptyState->setVisible(order.isEmpty());
    m_list->setVisible(!order.isEmpty());
    m_list->setPreferredHeight(
        std::clamp(m_rowsLayout->sizeHint().height(), listMinimumHeight, listMaximumHeight));
    m_listed = true;
    style::followReadingOrder(this);
}

void ProjectSettingsView::showAddProject()
{
    if (m_sheet)
        return;
    m_showingAddProject = true;
    auto* sheet = new AddProjectSheet(
        m_form,
        [this](const QString& name, const QString& path, PackageManager manager) {
            addProject(name, path, manager);
        },
        *m_folderPicker, this);
    m_sheet = sheet;
    connect(sheet, &QDialog::finished, this, &ProjectSettingsView::sheetClosed);
    sheet->open();
}

void ProjectSettingsView::sheetClosed(int result)
{
    m_showingAddProject = false;
    if (m_sheet) {
        // A successful add has cleared the form already; any other close keeps what was typed.
        if (result != QDialog::Accepted)
            m_form = m_sheet->form();
        m_sheet->deleteLater();
        m_sheet = nullptr;
    }
}

void ProjectSettingsView::addProject(const QString& name, const QString& path, PackageManager packageManager)
{
    ProjectConfig project;
    project.name = name;
    project.path = path;
    project.packageManager = packageManager;
    const QUuid id = project.id;

    QList<ProjectConfig> projects = m_configuration.projects();
    projects.append(project);
    m_configuration.setProjects(projects);
    m_configuration.saveSettings();

    // Found again by id: whoever watches the list may have changed it meanwhile.
    if (m_actions && m_configuration.indexOfProject(id) >= 0) {
        m_actions->startProject(id);
        m_actions->scheduleDetection(id);
    }

    m_form = {};
    m_showingAddProject = false;
    if (m_sheet && m_sheet->isVisible())
        m_sheet->accept();
}
