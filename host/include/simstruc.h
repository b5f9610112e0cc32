/* The S-function interface of the stand-in host: the SimStruct and the ss
 * operations that a Level-2 C MEX S-function uses, with their documented names.
 *
 * An S-function source defines S_FUNCTION_NAME and S_FUNCTION_LEVEL 2, includes
 * this header, defines its callbacks (the optional ones under MDL_... macros)
 * and ends by including simulink.c under MATLAB_MEX_FILE.
 *
 * A block sees only the documented names here, with their documented types, so
 * that a block that compiles against this header compiles against MATLAB's.
 * The host's own side of the interface is host/src/SFunctionDispatch.h. */
#ifndef WENLOX_HOST_SIMSTRUC_H
#define WENLOX_HOST_SIMSTRUC_H

#include "mex.h"

typedef struct SimStruct_tag SimStruct;
typedef real_T time_T;
typedef const real_T* const* InputRealPtrsType;
typedef const void* const* InputPtrsType;

#define DYNAMICALLY_SIZED (-1)
#define INHERITED_SAMPLE_TIME (-1.0)
#define CONTINUOUS_SAMPLE_TIME (0.0)

/* How ssSetSFcnParamTunable marks a dialog parameter. */
#define SS_PRM_NOT_TUNABLE 0
#define SS_PRM_TUNABLE 1
#define SS_PRM_SIM_ONLY_TUNABLE 2

/* The model-reference sample-time inheritance rule, a two-bit field of the
 * block's flag word. */
typedef enum {
    SAMPLE_TIME_SUPPORT_UNKNOWN = 0,
    USE_DEFAULT_FOR_DISCRETE_INHERITANCE,
    DISALLOW_SAMPLE_TIME_INHERITANCE
} ModelRefTsInhRule;

WENLOX_HOST_EXTERN_C_BEGIN

/* Dialog parameters. ssGetSFcnParamsCount is the number the model supplies,
 * ssGetNumSFcnParams the number the block declared. */
WENLOX_HOST_API void ssSetNumSFcnParams(SimStruct* S, int_T count);
WENLOX_HOST_API int_T ssGetNumSFcnParams(SimStruct* S);
WENLOX_HOST_API int_T ssGetSFcnParamsCount(SimStruct* S);
WENLOX_HOST_API const mxArray* ssGetSFcnParam(SimStruct* S, int_T index);
WENLOX_HOST_API void ssSetSFcnParamTunable(SimStruct* S, int_T index, int_T tunable);

/* Error status: the text must outlive the callback; the host keeps the pointer. */
WENLOX_HOST_API void ssSetErrorStatus(SimStruct* S, const char_T* message);
WENLOX_HOST_API const char_T* ssGetErrorStatus(SimStruct* S);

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
WENLOX_HOST_API int_T ssSetNumInputPorts(SimStruct* S, int_T count);
WENLOX_HOST_API int_T ssSetNumOutputPorts(SimStruct* S, int_T count);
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
WENLOX_HOST_API void ssSetSampleTime(SimStruct* S, int_T index, time_T period);
WENLOX_HOST_API void ssSetOffsetTime(SimStruct* S, int_T index, time_T offset);
WENLOX_HOST_API time_T ssGetSampleTime(SimStruct* S, int_T index);
WENLOX_HOST_API time_T ssGetOffsetTime(SimStruct* S, int_T index);

/* The model-reference sample-time inheritance rule; the other bits of the
 * flag word stay as they are. */
WENLOX_HOST_API void ssSetModelReferenceSampleTimeInheritanceRule(SimStruct* S,
                                                                  ModelRefTsInhRule rule);
WENLOX_HOST_API ModelRefTsInhRule ssGetModelReferenceSampleTimeInheritanceRule(SimStruct* S);
/* The rule USE_DEFAULT_FOR_DISCRETE_INHERITANCE. */
WENLOX_HOST_API void ssSetModelReferenceSampleTimeDefaultInheritance(SimStruct* S);

/* Times, in seconds. ssGetTFinal may be infinite. */
WENLOX_HOST_API time_T ssGetT(SimStruct* S);
WENLOX_HOST_API time_T ssGetTStart(SimStruct* S);
WENLOX_HOST_API time_T ssGetTFinal(SimStruct* S);

/* Asks the host to end the simulation after the current step, as a normal
 * stop does. */
WENLOX_HOST_API void ssSetStopRequested(SimStruct* S, int_T requested);

/* The block's path in the model (its number and object name). */
WENLOX_HOST_API const char_T* ssGetPath(SimStruct* S);

WENLOX_HOST_EXTERN_C_END

#endif
