// SPDX-License-Identifier: MIT
#include "settings/ProjectActions.h"

// Virtual, so an implementation can be deleted through a ProjectActions pointer.
ProjectActions::~ProjectActions() = default;
