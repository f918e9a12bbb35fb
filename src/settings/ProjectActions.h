// SPDX-License-Identifier: MIT
#pragma once

#include <QUuid>
#include <QtGlobal>

// What adding a project sets in motion beyond storing it: starting its development server
// and, a few seconds later, finding the port the server opened. The application supplies
// the real one; the settings views only call it, so they never depend on the status bar.
class ProjectActions
{
public:
    virtual ~ProjectActions();

    // Starts the server of the project at `index`; false when nothing can start it (no
    // status-bar controller exists).
    virtual bool startProject(qsizetype index) = 0;
    // Looks for the port of the project with `id`, found at `index`, once its server has had
    // time to open it. Called whether or not the server could be started; an implementation
    // whose start already looks for the port does nothing more here.
    virtual void scheduleDetection(qsizetype index, const QUuid& id) = 0;

    // The application's own, set once at start. Until one is set (and in tools without a
    // status bar) adding a project starts nothing and schedules nothing.
    static ProjectActions* shared();
    static void setShared(ProjectActions* actions);
};
