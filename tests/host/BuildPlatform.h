// Which build a suite runs in, as the host knows it, so that tests need no
// compiler platform macros.
#pragma once

#include <string>

#include "host/engine/Engine.h"

inline bool windowsBuild() {
    return std::string(wenlox::host::mexModuleExtension()).rfind("mexw", 0) == 0;
}
