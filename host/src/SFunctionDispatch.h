// The host's side of the S-function interface, which no block includes: how
// the engine names a callback when it calls mexFunction, how mexFunction finds
// the SimStruct and the callback in its arguments, and what a block's
// registration records.
#pragma once

#include "simstruc.h"

namespace wenlox::host {

// The callback that a call of mexFunction runs, passed as a double scalar in
// prhs[0]; prhs[1] holds the SimStruct's address as uint8 bytes.
enum class Callback {
    InitializeSizes = 0,
    InitializeSampleTimes = 101,
    Outputs = 104,
    Terminate = 107,
    CheckParameters = 112,
    Start = 117,
};

// What a block's mexFunction recorded on its registration call; absent
// optional callbacks stay null.
struct SFunctionCallbacks {
    void (*initializeSizes)(SimStruct*) = nullptr;
    void (*checkParameters)(SimStruct*) = nullptr;
    void (*initializeSampleTimes)(SimStruct*) = nullptr;
    void (*start)(SimStruct*) = nullptr;
    void (*outputs)(SimStruct*, int_T) = nullptr;
    void (*terminate)(SimStruct*) = nullptr;
};

// The model-reference inheritance rule's two bits (11 and 12) of the flag word.
constexpr uint32_T kInheritanceRuleShift = 11;
constexpr uint32_T kInheritanceRuleMask = 0x3u << kInheritanceRuleShift;

}  // namespace wenlox::host

// Called by simulink.c's mexFunction; declared there in the same words.
extern "C" WENLOX_HOST_API void wenloxHostDispatch(
    int nrhs, const mxArray* prhs[], void (*initializeSizes)(SimStruct*),
    void (*checkParameters)(SimStruct*), void (*initializeSampleTimes)(SimStruct*),
    void (*start)(SimStruct*), void (*outputs)(SimStruct*, int_T), void (*terminate)(SimStruct*));
