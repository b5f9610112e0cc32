// The wenlox block's module, loaded once per process by the engine as MATLAB
// loads it. The suite's CMake names its file in WENLOX_MODULE_PATH.
#ifndef WENLOX_TESTS_SUPPORT_WENLOXMODULE_H
#define WENLOX_TESTS_SUPPORT_WENLOXMODULE_H

#include <memory>

#include "host/engine/Engine.h"

namespace wenlox::test {

// Throws the host's error, with the path and the loader's message, when the module
// does not load.
inline wenlox::host::MexModule& wenloxModule() {
    static std::shared_ptr<wenlox::host::MexModule> module =
        wenlox::host::loadMexModule(WENLOX_MODULE_PATH);
    return *module;
}

}  // namespace wenlox::test

#endif
