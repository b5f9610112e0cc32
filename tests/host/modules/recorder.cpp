// A test module that prints every callback it receives to the command window,
// one line each, and fails, throws, stops or interrupts on request.
//
// Parameters: 0 period (inf allowed), 1 offset, 2 what to do (text: "" or
// "fail-sizes", "fail-sampletimes", "fail-start", "fail-outputs",
// "fail-terminate", "throw-outputs", "stop-outputs", "interrupt-outputs"),
// 3 time from which the outputs action applies, 4 declared input width
// (-1: dynamically sized), 5 output width.
//
// Built a second time with RECORDER_WENLOX_LAYOUT, it takes the wenlox block's
// twelve parameters instead, so that model files can drive it: the period is
// SamplePeriod, the action MeshName, its time Port; no offset, a dynamically
// sized input and an output of width 1.
#ifdef RECORDER_WENLOX_LAYOUT
#define S_FUNCTION_NAME recorder_wenlox
#else
#define S_FUNCTION_NAME recorder
#endif
#define S_FUNCTION_LEVEL 2

#include <stdio.h>

#include <stdexcept>
#include <string>

#include "host/engine/Engine.h"
#include "simstruc.h"

#define MDL_CHECK_PARAMETERS
#define MDL_START

namespace {

#ifdef RECORDER_WENLOX_LAYOUT
const int kParameters = 12;
const int kPeriod = 0, kOffset = -1, kAction = 4, kActionTime = 3, kInputWidth = -1,
          kOutputWidth = -1;
#else
const int kParameters = 6;
const int kPeriod = 0, kOffset = 1, kAction = 2, kActionTime = 3, kInputWidth = 4, kOutputWidth = 5;
#endif

// A parameter's value; the fallback for a parameter this layout lacks.
double number(SimStruct* S, int index, double fallback) {
    return index < 0 ? fallback : mxGetScalar(ssGetSFcnParam(S, index));
}
// Counts every mdlStart since the module was loaded: the static state that a
// reloaded module would lose.
int startsSinceLoad = 0;

std::string action(SimStruct* S) {
    char* text = mxArrayToString(ssGetSFcnParam(S, kAction));
    std::string result = text != nullptr ? text : "";
    mxFree(text);
    return result;
}

bool actionIs(SimStruct* S, const char* wanted) { return action(S) == wanted; }

bool outputsActionDue(SimStruct* S, const char* wanted) {
    return actionIs(S, wanted) && ssGetT(S) >= number(S, kActionTime, 0);
}

// Flushed, so that a test watching the process's output sees each callback as it happens.
void say(SimStruct* S, const char* event) {
    mexPrintf("%s %s\n", ssGetPath(S), event);
    fflush(stdout);
}

}  // namespace

static void mdlCheckParameters(SimStruct* S) { say(S, "check"); }

static void mdlInitializeSizes(SimStruct* S) {
    ssSetNumSFcnParams(S, kParameters);
    say(S, "sizes");
    if (ssGetSFcnParamsCount(S) != ssGetNumSFcnParams(S)) return;
    mdlCheckParameters(S);
    if (actionIs(S, "fail-sizes")) {
        ssSetErrorStatus(S, "failed in sizes");
        return;
    }
    if (!ssSetNumInputPorts(S, 1)) return;
    ssSetInputPortWidth(S, 0, static_cast<int_T>(number(S, kInputWidth, DYNAMICALLY_SIZED)));
    ssSetInputPortDirectFeedThrough(S, 0, 1);
    if (!ssSetNumOutputPorts(S, 1)) return;
    ssSetOutputPortWidth(S, 0, static_cast<int_T>(number(S, kOutputWidth, 1)));
    ssSetNumSampleTimes(S, 1);
    ssSetNumPWork(S, 1);
    ssSetOptions(S, 0);
}

static void mdlInitializeSampleTimes(SimStruct* S) {
    say(S, "sampletimes");
    ssSetSampleTime(S, 0, number(S, kPeriod, 0));
    ssSetOffsetTime(S, 0, number(S, kOffset, 0));
    ssSetModelReferenceSampleTimeDefaultInheritance(S);
    if (actionIs(S, "fail-sampletimes")) ssSetErrorStatus(S, "failed in sampletimes");
}

static void mdlStart(SimStruct* S) {
    ++startsSinceLoad;
    mexPrintf("%s start width=%d starts=%d\n", ssGetPath(S), ssGetInputPortWidth(S, 0),
              startsSinceLoad);
    if (actionIs(S, "fail-start")) ssSetErrorStatus(S, "failed in start");
}

static void mdlOutputs(SimStruct* S, int_T) {
    InputRealPtrsType u = ssGetInputPortRealSignalPtrs(S, 0);
    std::string inputs;
    for (int_T i = 0; i < ssGetInputPortWidth(S, 0); ++i) {
        char value[32];
        snprintf(value, sizeof value, "%s%.17g", i == 0 ? "" : ",", *u[i]);
        inputs += value;
    }
    mexPrintf("%s outputs t=%.17g u=%s\n", ssGetPath(S), ssGetT(S), inputs.c_str());
    real_T* y = ssGetOutputPortRealSignal(S, 0);
    for (int_T i = 0; i < ssGetOutputPortWidth(S, 0); ++i) y[i] = ssGetT(S);

    if (outputsActionDue(S, "fail-outputs")) ssSetErrorStatus(S, "failed in outputs");
    if (outputsActionDue(S, "throw-outputs")) throw std::runtime_error("thrown in outputs");
    if (outputsActionDue(S, "stop-outputs")) ssSetStopRequested(S, 1);
    if (outputsActionDue(S, "interrupt-outputs")) wenlox::host::requestInterrupt();
}

static void mdlTerminate(SimStruct* S) {
    say(S, "terminate");
    if (actionIs(S, "fail-terminate")) ssSetErrorStatus(S, "failed in terminate");
}

#ifdef MATLAB_MEX_FILE
#include "simulink.c"
#else
#include "cg_sfun.h"
#endif
