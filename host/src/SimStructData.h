// The layout behind SimStruct. Private to the host library: the engine fills
// it, the ss operations read and write it for the module.
#pragma once

#include <string>
#include <vector>

#include "ArrayBuilder.h"
#include "SFunctionDispatch.h"

struct SimStruct_tag {
    std::string path;  // "block N (name)"

    std::vector<const mxArray*> parameters;
    int declaredParameters = 0;
    std::vector<bool> tunable;

    const char* errorStatus = nullptr;
    // The first misuse of the interface the host saw in a callback.
    std::string hostError;

    int contStates = 0, discStates = 0;
    int rworkCount = 0, iworkCount = 0, pworkCount = 0, modes = 0, nonsampledZCs = 0;
    uint_T options = 0;
    std::vector<real_T> rwork;
    std::vector<int_T> iwork;
    std::vector<void*> pwork;

    bool refusePortCounts = false;  // set by tests only (EngineTesting.h)
    bool inputPortsSet = false, outputPortsSet = false;
    std::vector<int> inputWidths;
    std::vector<bool> directFeedThrough;
    std::vector<int> outputWidths;
    std::vector<real_T> inputValues;           // port 0
    std::vector<const real_T*> inputPointers;  // one per element of port 0
    std::vector<std::vector<real_T>> outputs;

    std::vector<real_T> samplePeriods;
    std::vector<real_T> offsetTimes;

    uint32_T flags = 0;
    real_T t = 0, tStart = 0, tFinal = 0;
    bool stopRequested = false;

    wenlox::host::SFunctionCallbacks callbacks;
    bool callbacksRegistered = false;
    wenlox::host::OwnedArray self;  // the SimStruct's address, passed to mexFunction
};

namespace wenlox::host {

// The first misuse in a callback wins; the engine reports it after the call.
void noteHostError(SimStruct* S, const std::string& text);

}  // namespace wenlox::host
