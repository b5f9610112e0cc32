/* The MEX interface of the stand-in host: the module's entry and the command
 * window. */
#ifndef WENLOX_HOST_MEX_H
#define WENLOX_HOST_MEX_H

#include "matrix.h"

WENLOX_HOST_EXTERN_C_BEGIN

/* Writes formatted text to the command window. Returns the number of
 * characters written. */
WENLOX_HOST_API int mexPrintf(const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;

WENLOX_HOST_API void mexWarnMsgTxt(const char* text);

/* The entry of every MEX module, defined by the module (for an S-function, by
 * simulink.c): the one symbol the module exports. */
#if defined(_WIN32)
#define WENLOX_MEX_ENTRY __declspec(dllexport)
#else
#define WENLOX_MEX_ENTRY __attribute__((visibility("default")))
#endif
WENLOX_MEX_ENTRY void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]);

WENLOX_HOST_EXTERN_C_END

#endif
