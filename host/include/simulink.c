/* The entry of a Level-2 C MEX S-function built against the stand-in host.
 *
 * Included once, at the end of the S-function's source, after its callbacks.
 * The host calls mexFunction with the block's SimStruct and the callback to
 * run; mexFunction hands both, with the addresses of the block's callbacks, to
 * the host's dispatcher. That dispatcher is the host's own and no name a block
 * may use: it is declared here, where a block never looks, and in the host's
 * private header (host/src/SFunctionDispatch.h), which must stay the same. */
#ifndef WENLOX_HOST_SIMULINK_C
#define WENLOX_HOST_SIMULINK_C

#ifndef S_FUNCTION_NAME
#error "an S-function defines S_FUNCTION_NAME before including simstruc.h"
#endif
#if !defined(S_FUNCTION_LEVEL) || S_FUNCTION_LEVEL != 2
#error "this host runs Level-2 S-functions only (define S_FUNCTION_LEVEL 2)"
#endif

WENLOX_HOST_EXTERN_C_BEGIN
WENLOX_HOST_API void wenloxHostDispatch(int nrhs, const mxArray* prhs[],
                                        void (*initializeSizes)(SimStruct*),
                                        void (*checkParameters)(SimStruct*),
                                        void (*initializeSampleTimes)(SimStruct*),
                                        void (*start)(SimStruct*),
                                        void (*outputs)(SimStruct*, int_T),
                                        void (*terminate)(SimStruct*));
WENLOX_HOST_EXTERN_C_END

WENLOX_MEX_ENTRY void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
    (void)nlhs;
    (void)plhs;
    wenloxHostDispatch(nrhs, prhs, mdlInitializeSizes,
#if defined(MDL_CHECK_PARAMETERS)
                       mdlCheckParameters,
#else
                       NULL,
#endif
                       mdlInitializeSampleTimes,
#if defined(MDL_START)
                       mdlStart,
#else
                       NULL,
#endif
                       mdlOutputs, mdlTerminate);
}

#endif
