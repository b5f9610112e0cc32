// The ss operations of the host (Simulink's part of the S-function interface).
#include <cstring>
#include <string>

#include "MxArray.h"
#include "SFunctionDispatch.h"
#include "SimStructData.h"

namespace wenlox::host {

void noteHostError(SimStruct* S, const std::string& text) {
    if (S->hostError.empty()) S->hostError = text;
}

}  // namespace wenlox::host

using wenlox::host::noteHostError;

namespace {

bool indexInRange(SimStruct* S, const char* operation, int_T index, size_t count,
                  const char* what) {
    if (index >= 0 && static_cast<size_t>(index) < count) return true;
    noteHostError(S, std::string(operation) + ": " + what + " " + std::to_string(index) +
                         " is out of range (" + std::to_string(count) + " declared)");
    return false;
}

void setCount(SimStruct* S, const char* operation, int_T count, int& field) {
    if (count < 0) {
        noteHostError(S, std::string(operation) + ": negative count " + std::to_string(count));
        return;
    }
    field = count;
}

// The SimStruct's address, which the engine passes as uint8 bytes of pointer size.
SimStruct* simStructFromArguments(int nrhs, const mxArray* prhs[]) {
    if (nrhs < 2 || prhs[1] == nullptr || prhs[1]->classId != mxUINT8_CLASS ||
        prhs[1]->realData.size() != sizeof(SimStruct*))
        return nullptr;
    SimStruct* S;
    std::memcpy(&S, prhs[1]->realData.data(), sizeof S);
    return S;
}

}  // namespace

extern "C" {

void ssSetNumSFcnParams(SimStruct* S, int_T count) {
    setCount(S, "ssSetNumSFcnParams", count, S->declaredParameters);
}
int_T ssGetNumSFcnParams(SimStruct* S) { return S->declaredParameters; }
int_T ssGetSFcnParamsCount(SimStruct* S) { return static_cast<int_T>(S->parameters.size()); }

const mxArray* ssGetSFcnParam(SimStruct* S, int_T index) {
    if (!indexInRange(S, "ssGetSFcnParam", index, S->parameters.size(), "parameter"))
        return nullptr;
    return S->parameters[index];
}

void ssSetSFcnParamTunable(SimStruct* S, int_T index, int_T tunable) {
    if (!indexInRange(S, "ssSetSFcnParamTunable", index, S->tunable.size(), "parameter")) return;
    S->tunable[index] = tunable != 0;
}

void ssSetErrorStatus(SimStruct* S, const char* message) { S->errorStatus = message; }
const char* ssGetErrorStatus(SimStruct* S) { return S->errorStatus; }

void ssSetNumContStates(SimStruct* S, int_T count) {
    setCount(S, "ssSetNumContStates", count, S->contStates);
}
void ssSetNumDiscStates(SimStruct* S, int_T count) {
    setCount(S, "ssSetNumDiscStates", count, S->discStates);
}
void ssSetNumRWork(SimStruct* S, int_T count) {
    setCount(S, "ssSetNumRWork", count, S->rworkCount);
}
void ssSetNumIWork(SimStruct* S, int_T count) {
    setCount(S, "ssSetNumIWork", count, S->iworkCount);
}
void ssSetNumPWork(SimStruct* S, int_T count) {
    setCount(S, "ssSetNumPWork", count, S->pworkCount);
}
void ssSetNumModes(SimStruct* S, int_T count) { setCount(S, "ssSetNumModes", count, S->modes); }
void ssSetNumNonsampledZCs(SimStruct* S, int_T count) {
    setCount(S, "ssSetNumNonsampledZCs", count, S->nonsampledZCs);
}
void ssSetOptions(SimStruct* S, uint_T options) { S->options = options; }

real_T* ssGetRWork(SimStruct* S) { return S->rwork.empty() ? nullptr : S->rwork.data(); }
int_T* ssGetIWork(SimStruct* S) { return S->iwork.empty() ? nullptr : S->iwork.data(); }
void** ssGetPWork(SimStruct* S) { return S->pwork.empty() ? nullptr : S->pwork.data(); }

int_T ssSetNumInputPorts(SimStruct* S, int_T count) {
    if (S->refusePortCounts || count < 0) return 0;
    S->inputWidths.assign(count, 1);
    S->directFeedThrough.assign(count, false);
    S->inputPortsSet = true;
    return 1;
}

int_T ssSetNumOutputPorts(SimStruct* S, int_T count) {
    if (S->refusePortCounts || count < 0) return 0;
    S->outputWidths.assign(count, 1);
    S->outputPortsSet = true;
    return 1;
}

int_T ssGetNumInputPorts(SimStruct* S) { return static_cast<int_T>(S->inputWidths.size()); }
int_T ssGetNumOutputPorts(SimStruct* S) { return static_cast<int_T>(S->outputWidths.size()); }

void ssSetInputPortWidth(SimStruct* S, int_T port, int_T width) {
    if (!indexInRange(S, "ssSetInputPortWidth", port, S->inputWidths.size(), "input port")) return;
    S->inputWidths[port] = width;
}

void ssSetInputPortDirectFeedThrough(SimStruct* S, int_T port, int_T yes) {
    if (!indexInRange(S, "ssSetInputPortDirectFeedThrough", port, S->directFeedThrough.size(),
                      "input port"))
        return;
    S->directFeedThrough[port] = yes != 0;
}

void ssSetOutputPortWidth(SimStruct* S, int_T port, int_T width) {
    if (!indexInRange(S, "ssSetOutputPortWidth", port, S->outputWidths.size(), "output port"))
        return;
    S->outputWidths[port] = width;
}

int_T ssGetInputPortWidth(SimStruct* S, int_T port) {
    if (!indexInRange(S, "ssGetInputPortWidth", port, S->inputWidths.size(), "input port"))
        return 0;
    return S->inputWidths[port];
}

int_T ssGetOutputPortWidth(SimStruct* S, int_T port) {
    if (!indexInRange(S, "ssGetOutputPortWidth", port, S->outputWidths.size(), "output port"))
        return 0;
    return S->outputWidths[port];
}

// Only port 0 carries signals in this host's models.
InputRealPtrsType ssGetInputPortRealSignalPtrs(SimStruct* S, int_T port) {
    if (!indexInRange(S, "ssGetInputPortRealSignalPtrs", port, S->inputWidths.empty() ? 0 : 1,
                      "input port"))
        return nullptr;
    return S->inputPointers.data();
}

real_T* ssGetOutputPortRealSignal(SimStruct* S, int_T port) {
    if (!indexInRange(S, "ssGetOutputPortRealSignal", port, S->outputs.size(), "output port"))
        return nullptr;
    return S->outputs[port].data();
}

void ssSetNumSampleTimes(SimStruct* S, int_T count) {
    if (count < 0) {
        noteHostError(S, "ssSetNumSampleTimes: negative count " + std::to_string(count));
        return;
    }
    S->samplePeriods.assign(count, INHERITED_SAMPLE_TIME);
    S->offsetTimes.assign(count, 0.0);
}

void ssSetSampleTime(SimStruct* S, int_T index, real_T period) {
    if (!indexInRange(S, "ssSetSampleTime", index, S->samplePeriods.size(), "sample time")) return;
    S->samplePeriods[index] = period;
}

void ssSetOffsetTime(SimStruct* S, int_T index, real_T offset) {
    if (!indexInRange(S, "ssSetOffsetTime", index, S->offsetTimes.size(), "sample time")) return;
    S->offsetTimes[index] = offset;
}

real_T ssGetSampleTime(SimStruct* S, int_T index) {
    if (!indexInRange(S, "ssGetSampleTime", index, S->samplePeriods.size(), "sample time"))
        return 0;
    return S->samplePeriods[index];
}

real_T ssGetOffsetTime(SimStruct* S, int_T index) {
    if (!indexInRange(S, "ssGetOffsetTime", index, S->offsetTimes.size(), "sample time")) return 0;
    return S->offsetTimes[index];
}

void ssSetModelReferenceSampleTimeInheritanceRule(SimStruct* S, ModelRefTsInhRule rule) {
    using namespace wenlox::host;
    uint32_T field = (static_cast<uint32_T>(rule) << kInheritanceRuleShift) & kInheritanceRuleMask;
    S->flags = (S->flags & ~kInheritanceRuleMask) | field;
}

ModelRefTsInhRule ssGetModelReferenceSampleTimeInheritanceRule(SimStruct* S) {
    using namespace wenlox::host;
    return static_cast<ModelRefTsInhRule>((S->flags & kInheritanceRuleMask) >>
                                          kInheritanceRuleShift);
}

void ssSetModelReferenceSampleTimeDefaultInheritance(SimStruct* S) {
    ssSetModelReferenceSampleTimeInheritanceRule(S, USE_DEFAULT_FOR_DISCRETE_INHERITANCE);
}

time_T ssGetT(SimStruct* S) { return S->t; }
time_T ssGetTStart(SimStruct* S) { return S->tStart; }
time_T ssGetTFinal(SimStruct* S) { return S->tFinal; }

void ssSetStopRequested(SimStruct* S, int_T requested) { S->stopRequested = requested != 0; }

const char* ssGetPath(SimStruct* S) { return S->path.c_str(); }

void wenloxHostDispatch(int nrhs, const mxArray* prhs[], void (*initializeSizes)(SimStruct*),
                        void (*checkParameters)(SimStruct*),
                        void (*initializeSampleTimes)(SimStruct*), void (*start)(SimStruct*),
                        void (*outputs)(SimStruct*, int_T), void (*terminate)(SimStruct*)) {
    using wenlox::host::Callback;
    SimStruct* S = simStructFromArguments(nrhs, prhs);
    if (S == nullptr || nrhs < 1 || prhs[0] == nullptr) return;
    auto callback = static_cast<Callback>(static_cast<int>(mxGetScalar(prhs[0])));
    wenlox::host::SFunctionCallbacks& recorded = S->callbacks;
    if (callback == Callback::InitializeSizes) {
        recorded = {initializeSizes, checkParameters, initializeSampleTimes,
                    start,           outputs,         terminate};
        S->callbacksRegistered = true;
        initializeSizes(S);
        return;
    }
    if (!S->callbacksRegistered) return;
    switch (callback) {
    case Callback::InitializeSampleTimes:
        recorded.initializeSampleTimes(S);
        break;
    case Callback::Start:
        if (recorded.start != nullptr) recorded.start(S);
        break;
    case Callback::Outputs:
        recorded.outputs(S, 0);
        break;
    case Callback::Terminate:
        recorded.terminate(S);
        break;
    case Callback::CheckParameters:
        if (recorded.checkParameters != nullptr) recorded.checkParameters(S);
        break;
    case Callback::InitializeSizes:
        break;
    }
}

}  // extern "C"
