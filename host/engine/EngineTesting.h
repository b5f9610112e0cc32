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
RunResult runModelUnder(MexModule& module, const Model& model,
                        const std::vector<BlockConditions>& conditions,
                        const RunOptions& options = {});

}  // namespace wenlox::host
