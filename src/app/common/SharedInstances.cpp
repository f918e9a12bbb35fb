// SPDX-License-Identifier: MIT
// The class-level instances that only the programs' mains reach; everything below them is
// handed what it uses. Defined here, not beside their classes, so no library can call them.
#include "config/Configuration.h"
#include "logging/Logger.h"

Logger& Logger::shared()
{
    // Created once, whichever thread logs first; never deleted so that logging stays safe
    // while the program exits.
    static Logger* const instance = new Logger(Configuration::shared());
    return *instance;
}
