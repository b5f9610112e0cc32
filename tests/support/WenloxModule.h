// The wenlox block's module, loaded once per process by the engine as MATLAB
// loads it. The suite's CMake names its file in WENLOX_MODULE_PATH.
#ifndef WENLOX_TESTS_SUPPORT_WENLOXMODULE_H
#define WENLOX_TESTS_SUPPORT_WENLOXMODULE_H

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>

#include "host/engine/Engine.h"

namespace wenlox::test {

inline wenlox::host::MexModule& wenloxModule() {
    static std::shared_ptr<wenlox::host::MexModule> module = [] {
        std::string error;
        std::shared_ptr<wenlox::host::MexModule> loaded =
            wenlox::host::loadMexModule(WENLOX_MODULE_PATH, error);
        if (!loaded) ADD_FAILURE() << error;
        return loaded;
    }();
    if (!module) throw std::runtime_error("the wenlox module did not load");
    return *module;
}

}  // namespace wenlox::test

#endif
