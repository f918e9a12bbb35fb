// SPDX-License-Identifier: MIT
#pragma once

#include <QUuid>

// What adding a project sets in motion beyond storing it: starting its development server
// and, a few seconds later, finding the port the server opened. The program passes its own
// down to the Projects tab; the settings views only call it, so they never depend on the
// status bar or the launcher. Without one, adding a project starts nothing.
class ProjectActions
{
public:
    virtual ~ProjectActions();

    // Starts the server of the project with `id`; false when nothing could start it.
    virtual bool startProject(const QUuid& id) = 0;
    // Looks for the port of the project with `id` once its server has had time to open it.
    // Called whether or not the server could be started; an implementation whose start
    // already looks for the port does nothing more here.
    virtual void scheduleDetection(const QUuid& id) = 0;
};
