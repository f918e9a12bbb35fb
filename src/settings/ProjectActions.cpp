// SPDX-License-Identifier: MIT
#include "settings/ProjectActions.h"

namespace {
ProjectActions* sharedActions = nullptr;
}

ProjectActions::~ProjectActions()
{
    // Only the registered instance clears the pointer, so destroying any other implementation
    // leaves the shared one in place.
    if (sharedActions == this)
        sharedActions = nullptr;
}

ProjectActions* ProjectActions::shared()
{
    return sharedActions;
}

void ProjectActions::setShared(ProjectActions* actions)
{
    sharedActions = actions;
}
