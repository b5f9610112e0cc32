// What only tests ask of the engine: conditions that no model creates, under
// which a block must still behave.
#pragma once

#include <cstdint>
#include <vector>

#include "host/engine/Engine.h"

namespace wenlox::host {

struct BlockConditions {
    uint32_t flagWordBeforeRegistration = 0;
    bool refusePortCounts = false;  // ssSetNumInputPorts and ssSetNumOutputPorts return false
};

// runModel with conditions[i] for block i; blocks past the list run as in runModel.
inline RunResult runModelUnder(MexModule& module, const Model& model,
                               const std::vector<BlockConditions>& conditions,
                               const RunOptions& options = {}) {
    CarriedError error;
    RunResult result =
        runModelCarrying(module, model, conditions.data(), conditions.size(), options, error);
    error.throwIfKept();
    return result;
}

}  // namespace wenlox::host
