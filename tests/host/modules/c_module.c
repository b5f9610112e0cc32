/* A plain C S-function: adds its inputs and writes the sum to its output. */
#define S_FUNCTION_NAME c_module
#define S_FUNCTION_LEVEL 2

#include <stdio.h>

#include "simstruc.h"

static void mdlInitializeSizes(SimStruct* S) {
    ssSetNumSFcnParams(S, 0);
    if (ssGetSFcnParamsCount(S) != ssGetNumSFcnParams(S)) return;
    if (!ssSetNumInputPorts(S, 1)) return;
    ssSetInputPortWidth(S, 0, DYNAMICALLY_SIZED);
    ssSetInputPortDirectFeedThrough(S, 0, 1);
    if (!ssSetNumOutputPorts(S, 1)) return;
    ssSetOutputPortWidth(S, 0, 1);
    ssSetNumSampleTimes(S, 1);
}

static void mdlInitializeSampleTimes(SimStruct* S) {
    ssSetSampleTime(S, 0, 0.5);
    ssSetOffsetTime(S, 0, 0.0);
}

static void mdlOutputs(SimStruct* S, int_T tid) {
    InputRealPtrsType u = ssGetInputPortRealSignalPtrs(S, 0);
    real_T sum = 0;
    int_T i;
    (void)tid;
    for (i = 0; i < ssGetInputPortWidth(S, 0); ++i) sum += *u[i];
    *ssGetOutputPortRealSignal(S, 0) = sum;
    mexPrintf("c outputs t=%g sum=%g\n", ssGetT(S), sum);
}

static void mdlTerminate(SimStruct* S) { (void)S; }

#ifdef MATLAB_MEX_FILE
#include "simulink.c"
#else
#include "cg_sfun.h"
#endif
