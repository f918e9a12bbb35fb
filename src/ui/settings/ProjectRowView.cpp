// SPDX-License-Identifier: MIT
#include "settings/ProjectRowView.h"

#include "config/Configuration.h"
#include "settings/SettingsControls.h"
#include "settings/SettingsStyle.h"
#include "settings/SettingsWidgets.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace {

// Corner radius of the rounded background that paintEvent fills behind each row.
constexpr int rowRadius = 8;
// A fixed width makes the name and path begin at the same x in every row, whichever symbol sits in
// the frame.
constexpr int iconFrameWidth = 24;

} // namespace

// Builds the parts once. showProject then fills in every value, including the icon, which is
// created there so that setProject can replace it.
ProjectRowView::ProjectRowView(const ProjectConfig& project, Configuration& configuration, QWidget* parent)
    : QWidget(parent)
    , m_configuration(configuration)
    , m_project(project)
{
    using namespace style;
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(12, 8, 12, 8);
    layout->setSpacing(12);

    // The frame stays for the row's lifetime and m_iconFrame keeps its layout. Only the symbol
    // inside is deleted and recreated when the package manager changes.
    auto* iconFrame = new QWidget;
    iconFrame->setFixedWidth(iconFrameWidth);
    m_iconFrame = new QHBoxLayout(iconFrame);
    m_iconFrame->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(iconFrame);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    // Both shortened rather than widening the row: the name at its end, the path in the middle.
    m_name = elidedLabel({}, TextStyle::headline, Qt::ElideRight);
    m_name->setObjectName(QStringLiteral("projectNameLabel"));
    m_path = elidedLabel({}, TextStyle::caption, Qt::ElideMiddle, true);
    m_path->setObjectName(QStringLiteral("projectPathLabel"));
    texts->addWidget(m_name);
    texts->addWidget(m_path);
    layout->addLayout(texts, 1);

    auto* status = new QHBoxLayout;
    status->setSpacing(8);
    // Kept as a plain QWidget pointer. showProject casts it back to StatusDot to switch its state.
    auto* dot = new StatusDot;
    m_statusDot = dot;
    m_running = coloredLabel(QStringLiteral("Running"), TextStyle::caption, Color::green);
    m_running->setObjectName(QStringLiteral("projectRunningLabel"));
    m_stopped = coloredLabel(QStringLiteral("Stopped"), TextStyle::caption, Color::secondary);
    m_stopped->setObjectName(QStringLiteral("projectStoppedLabel"));
    m_port = coloredLabel({}, TextStyle::caption, Color::secondary);
    m_port->setObjectName(QStringLiteral("projectPortLabel"));
    m_removeButton = textButton(QStringLiteral("Remove"), TextStyle::caption, Color::red,
                                QStringLiteral("removeProjectButton"));
    // Both "Running" and "Stopped" are added. showProject keeps exactly one of them visible.
    for (QWidget* part : QList<QWidget*>{dot, m_running, m_stopped, m_port, m_removeButton})
        status->addWidget(part, 0, Qt::AlignVCenter);
    layout->addLayout(status);

    connect(m_removeButton, &QAbstractButton::clicked, this, &ProjectRowView::remove);
    showProject();
}

// The symbol depends only on the package manager, so it is rebuilt only when that changes.
// Deleting the label takes it out of the frame's layout, and the null pointer makes showProject
// create the new one.
void ProjectRowView::setProject(const ProjectConfig& project)
{
    const bool sameManager = project.packageManager == m_project.packageManager;
    m_project = project;
    if (!sameManager) {
        delete m_icon;
        m_icon = nullptr;
    }
    showProject();
}

// Can be called again and again. Texts and visibility are overwritten each time, and the icon is
// created only when none exists.
void ProjectRowView::showProject()
{
    using namespace style;
    if (!m_icon) {
        m_icon =
            symbolLabel(packageManagerIconName(m_project.packageManager), Color::accent, TextStyle::title2);
        m_icon->setObjectName(QStringLiteral("projectIcon"));
        m_iconFrame->addWidget(m_icon, 0, Qt::AlignCenter);
    }
    m_name->setText(m_project.name);
    m_path->setText(m_project.path);
    m_removeButton->setAccessibleName(QStringLiteral("Remove %1").arg(m_project.name));

    // Example: running with port 3000 shows "Running" and ":3000". Stopped with port 3000 stored
    // shows "Stopped", and the port label is emptied and hidden.
    const bool running = m_project.isRunning;
    static_cast<StatusDot*>(m_statusDot)->setRunning(running);
    m_running->setVisible(running);
    m_stopped->setVisible(!running);
    // A stored port means nothing once the server has stopped.
    const bool showPort = running && m_project.port.has_value();
    m_port->setText(showPort ? QStringLiteral(":") + QString::number(*m_project.port) : QString());
    m_port->setVisible(showPort);
}

// Removes by id, so another project with the same name is untouched. This row is not changed here;
// whoever rebuilds the list from the configuration takes it away.
void ProjectRowView::remove()
{
    m_configuration.removeProject(m_project.id);
}

// Only the rounded background is painted. The child labels and button draw over it, and
// antialiasing smooths the corners.
void ProjectRowView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), rowRadius, rowRadius);
    painter.fillPath(shape, palette().color(QPalette::Base));
}
