/* The S-function interface of the stand-in host: the SimStruct and the ss
 * operations that a Level-2 C MEX S-function uses, with their documented names.
 *
 * An S-function source defines S_FUNCTION_NAME and S_FUNCTION_LEVEL 2, includes
 * this header, defines its callbacks (the optional ones under MDL_... macros)
 * and ends by including simulink.c under MATLAB_MEX_FILE. */
#ifndef WENLOX_HOST_SIMSTRUC_H
#define WENLOX_HOST_SIMSTRUC_H

#include "mex.h"

/* Every module built against this host is a MEX file. */
#ifndef MATLAB_MEX_FILE
#define MATLAB_MEX_FILE 1
#endif

typedef struct SimStruct_tag SimStruct;
typedef const real_T** InputRealPtrsType;
typedef const void* const* InputPtrsType;

#define DYNAMICALLY_SIZED (-1)
#define INHERITED_SAMPLE_TIME (-1.0)
#define CONTINUOUS_SAMPLE_TIME (0.0)

/* Options; this host accepts them and attaches no behaviour to them. */
#define SS_OPTION_EXCEPTION_FREE_CODE 0x00000001u
#define SS_OPTION_DISALLOW_CONSTANT_SAMPLE_TIME 0x00000002u
#define SS_OPTION_WORKS_WITH_CODE_REUSE 0x00000004u
#define SS_OPTION_USE_TLC_WITH_ACCELERATOR 0x00000008u
#define SS_OPTION_CALL_TERMINATE_ON_EXIT 0x00000010u
#define SS_OPTION_PORT_SAMPLE_TIMES_ASSIGNED 0x00000020u
#define SS_OPTION_ALLOW_INPUT_SCALAR_EXPANSION 0x00000040u

/* The flags with which the host calls mexFunction, one per callback. */
#define SS_CALL_MDL_INITIALIZE_SIZES 0
#define SS_CALL_MDL_INITIALIZE_SAMPLE_TIMES 101
#define SS_CALL_MDL_OUTPUTS 104
#define SS_CALL_MDL_TERMINATE 107
#define SS_CALL_MDL_CHECK_PARAMETERS 112
#define SS_CALL_MDL_START 117

/* The callbacks that simulink.c records in the SimStruct on the registration
 * call; absent optional callbacks stay null. */
typedef struct {
    void (*mdlInitializeSizes)(SimStruct* S);
    void (*mdlInitializeSampleTimes)(SimStruct* S);
    void (*mdlStart)(SimStruct* S);
    void (*mdlOutputs)(SimStruct* S, int_T tid);
    void (*mdlTerminate)(SimStruct* S);
    void (*mdlCheckParameters)(SimStruct* S);
} ssCallbacks;

WENLOX_HOST_EXTERN_C_BEGIN

/* Dialog parameters. ssGetSFcnParamsCount is the number the model supplies,
 * ssGetNumSFcnParams the number the block declared. */
WENLOX_HOST_API void ssSetNumSFcnParams(SimStruct* S, int_T count);
WENLOX_HOST_API int_T ssGetNumSFcnParams(SimStruct* S);
WENLOX_HOST_API int_T ssGetSFcnParamsCount(SimStruct* S);
WENLOX_HOST_API const mxArray* ssGetSFcnParam(SimStruct* S, int_T index);
WENLOX_HOST_API void ssSetSFcnParamTunable(SimStruct* S, int_T index, int_T tunable);

/* Error status: the text must outlive the callback; the host keeps the pointer. */
WENLOX_HOST_API void ssSetErrorStatus(SimStruct* S, const char* message);
WENLOX_HOST_API const char* ssGetErrorStatus(SimStruct* S);

/* States, work vectors, modes, zero crossings, options. */
WENLOX_HOST_API void ssSetNumContStates(SimStruct* S, int_T count);
WENLOX_HOST_API void ssSetNumDiscStates(SimStruct* S, int_T count);
WENLOX_HOST_API void ssSetNumRWork(SimStruct* S, int_T count);
WENLOX_HOST_API void ssSetNumIWork(SimStruct* S, int_T count);
WENLOX_HOST_API void ssSetNumPWork(SimStruct* S, int_T count);
WENLOX_HOST_API void ssSetNumModes(SimStruct* S, int_T count);
WENLOX_HOST_API void ssSetNumNonsampledZCs(SimStruct* S, int_T count);
WENLOX_HOST_API void ssSetOptions(SimStruct* S, uint_T options);
WENLOX_HOST_API real_T* ssGetRWork(SimStruct* S);
WENLOX_HOST_API int_T* ssGetIWork(SimStruct* S);
WENLOX_HOST_API void** ssGetPWork(SimStruct* S);

/* Ports. The port-count setters return false when the host refuses the count. */
WENLOX_HOST_API boolean_T ssSetNumInputPorts(SimStruct* S, int_T count);
WENLOX_HOST_API boolean_T ssSetNumOutputPorts(SimStruct* S, int_T count);
WENLOX_HOST_API int_T ssGetNumInputPorts(SimStruct* S);
WENLOX_HOST_API int_T ssGetNumOutputPorts(SimStruct* S);
WENLOX_HOST_API void ssSetInputPortWidth(SimStruct* S, int_T port, int_T width);
WENLOX_HOST_API void ssSetInputPortDirectFeedThrough(SimStruct* S, int_T port, int_T yes);
WENLOX_HOST_API void ssSetOutputPortWidth(SimStruct* S, int_T port, int_T width);
/* After registration: the width the model propagated to the port. */
WENLOX_HOST_API int_T ssGetInputPortWidth(SimStruct* S, int_T port);
WENLOX_HOST_API int_T ssGetOutputPortWidth(SimStruct* S, int_T port);
WENLOX_HOST_API InputRealPtrsType ssGetInputPortRealSignalPtrs(SimStruct* S, int_T port);
WENLOX_HOST_API real_T* ssGetOutputPortRealSignal(SimStruct* S, int_T port);

/* Sample times. */
WENLOX_HOST_API void ssSetNumSampleTimes(SimStruct* S, int_T count);
WENLOX_HOST_API void ssSetSampleTime(SimStruct* S, int_T index, real_T period);
WENLOX_HOST_API void ssSetOffsetTime(SimStruct* S, int_T index, real_T offset);
WENLOX_HOST_API real_T ssGetSampleTime(SimStruct* S, int_T index);
WENLOX_HOST_API real_T ssGetOffsetTime(SimStruct* S, int_T index);

/* The per-block flag word. */
WENLOX_HOST_API uint32_T ssGetFlags(SimStruct* S);
WENLOX_HOST_API void ssSetFlags(SimStruct* S, uint32_T flags);

/* Times, in seconds. ssGetTFinal may be infinite. */
WENLOX_HOST_API real_T ssGetT(SimStruct* S);
WENLOX_HOST_API real_T ssGetTStart(SimStruct* S);
WENLOX_HOST_API real_T ssGetTFinal(SimStruct* S);

/* Asks the host to end the simulation after the current step, as a normal
 * stop does. */
WENLOX_HOST_API void ssSetStopRequested(SimStruct* S, int_T requested);

/* The block's path in the model (its number and object name). */
WENLOX_HOST_API const char* ssGetPath(SimStruct* S);

/* Used by simulink.c only: the SimStruct that the host passes with a call,
 * and the registration of the callbacks. */
WENLOX_HOST_API SimStruct* ssFromMexArguments(int nrhs, const mxArray* prhs[]);
WENLOX_HOST_API int ssFlagFromMexArguments(int nrhs, const mxArray* prhs[]);
WENLOX_HOST_API void ssRegisterCallbacks(SimStruct* S, const ssCallbacks* callbacks);
WENLOX_HOST_API const ssCallbacks* ssGetCallbacks(SimStruct* S);

WENLOX_HOST_EXTERN_C_END

#endif
