/* The entry of a Level-2 C MEX S-function built against the stand-in host.
 *
 * Included once, at the end of the S-function's source, after its callbacks:
 * the host calls mexFunction with the block's SimStruct and a flag. On the
 * registration call (flag 0) the callbacks are recorded in the SimStruct and
 * mdlInitializeSizes runs; every later flag is dispatched through that record. */
#ifndef WENLOX_HOST_SIMULINK_C
#define WENLOX_HOST_SIMULINK_C

#ifndef S_FUNCTION_NAME
#error "an S-function defines S_FUNCTION_NAME before including simstruc.h"
#endif
#if !defined(S_FUNCTION_LEVEL) || S_FUNCTION_LEVEL != 2
#error "this host runs Level-2 S-functions only (define S_FUNCTION_LEVEL 2)"
#endif

WENLOX_MEX_ENTRY void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
    SimStruct* S = ssFromMexArguments(nrhs, prhs);
    int flag = ssFlagFromMexArguments(nrhs, prhs);
    const ssCallbacks* recorded;
    (void)nlhs;
    (void)plhs;
    if (S == NULL) return;

    if (flag == SS_CALL_MDL_INITIALIZE_SIZES) {
        ssCallbacks callbacks;
        callbacks.mdlInitializeSizes = mdlInitializeSizes;
        callbacks.mdlInitializeSampleTimes = mdlInitializeSampleTimes;
#if defined(MDL_START)
        callbacks.mdlStart = mdlStart;
#else
        callbacks.mdlStart = NULL;
#endif
        callbacks.mdlOutputs = mdlOutputs;
        callbacks.mdlTerminate = mdlTerminate;
#if defined(MDL_CHECK_PARAMETERS)
        callbacks.mdlCheckParameters = mdlCheckParameters;
#else
        callbacks.mdlCheckParameters = NULL;
#endif
        ssRegisterCallbacks(S, &callbacks);
        mdlInitializeSizes(S);
        return;
    }

    recorded = ssGetCallbacks(S);
    if (recorded == NULL) return;
    switch (flag) {
    case SS_CALL_MDL_INITIALIZE_SAMPLE_TIMES:
        recorded->mdlInitializeSampleTimes(S);
        break;
    case SS_CALL_MDL_START:
        if (recorded->mdlStart != NULL) recorded->mdlStart(S);
        break;
    case SS_CALL_MDL_OUTPUTS:
        recorded->mdlOutputs(S, 0);
        break;
    case SS_CALL_MDL_TERMINATE:
        recorded->mdlTerminate(S);
        break;
    case SS_CALL_MDL_CHECK_PARAMETERS:
        if (recorded->mdlCheckParameters != NULL) recorded->mdlCheckParameters(S);
        break;
    default:
        break;
    }
}

#endif
