/* The array interface of the stand-in host: the mxArray type and the mx
 * operations that S-functions use, with their documented names and signatures. */
#ifndef WENLOX_HOST_MATRIX_H
#define WENLOX_HOST_MATRIX_H

#include <stddef.h>
#ifndef __cplusplus
#include <stdbool.h>
#endif

#include "wenlox_host_api.h"

typedef double real_T;
typedef double real64_T;
typedef float real32_T;
typedef int int_T;
typedef unsigned int uint_T;
typedef unsigned char boolean_T;
typedef unsigned char uint8_T;
typedef signed char int8_T;
typedef unsigned short uint16_T;
typedef short int16_T;
typedef unsigned int uint32_T;
typedef int int32_T;
typedef char char_T;

typedef size_t mwSize;
typedef size_t mwIndex;
typedef double mxDouble;
typedef unsigned char mxLogical;
/* Characters are stored as UTF-16 code units. */
typedef unsigned short mxChar;

typedef struct mxArray_tag mxArray;

typedef enum {
    mxUNKNOWN_CLASS = 0,
    mxCELL_CLASS,
    mxSTRUCT_CLASS,
    mxLOGICAL_CLASS,
    mxCHAR_CLASS,
    mxVOID_CLASS,
    mxDOUBLE_CLASS,
    mxSINGLE_CLASS,
    mxINT8_CLASS,
    mxUINT8_CLASS,
    mxINT16_CLASS,
    mxUINT16_CLASS,
    mxINT32_CLASS,
    mxUINT32_CLASS,
    mxINT64_CLASS,
    mxUINT64_CLASS,
    mxFUNCTION_CLASS
} mxClassID;

typedef enum { mxREAL = 0, mxCOMPLEX = 1 } mxComplexity;

WENLOX_HOST_EXTERN_C_BEGIN

/* Creation and destruction; the host builds the dialog parameters with these. */
WENLOX_HOST_API mxArray* mxCreateDoubleMatrix(mwSize m, mwSize n, mxComplexity complexity);
WENLOX_HOST_API mxArray* mxCreateDoubleScalar(double value);
WENLOX_HOST_API mxArray* mxCreateNumericMatrix(mwSize m, mwSize n, mxClassID classid,
                                               mxComplexity complexity);
WENLOX_HOST_API mxArray* mxCreateNumericArray(mwSize ndim, const mwSize* dims, mxClassID classid,
                                              mxComplexity complexity);
WENLOX_HOST_API mxArray* mxCreateLogicalMatrix(mwSize m, mwSize n);
WENLOX_HOST_API mxArray* mxCreateLogicalScalar(bool value);
WENLOX_HOST_API mxArray* mxCreateString(const char* text);
WENLOX_HOST_API mxArray* mxCreateCharArray(mwSize ndim, const mwSize* dims);
WENLOX_HOST_API mxArray* mxCreateSparse(mwSize m, mwSize n, mwSize nzmax, mxComplexity complexity);
WENLOX_HOST_API mxArray* mxDuplicateArray(const mxArray* array);
WENLOX_HOST_API void mxDestroyArray(mxArray* array);

/* Class and shape. */
WENLOX_HOST_API mxClassID mxGetClassID(const mxArray* array);
WENLOX_HOST_API const char* mxGetClassName(const mxArray* array);
WENLOX_HOST_API bool mxIsNumeric(const mxArray* array);
WENLOX_HOST_API bool mxIsLogical(const mxArray* array);
WENLOX_HOST_API bool mxIsChar(const mxArray* array);
WENLOX_HOST_API bool mxIsDouble(const mxArray* array);
WENLOX_HOST_API bool mxIsSingle(const mxArray* array);
WENLOX_HOST_API bool mxIsEmpty(const mxArray* array);
WENLOX_HOST_API bool mxIsSparse(const mxArray* array);
WENLOX_HOST_API bool mxIsComplex(const mxArray* array);
WENLOX_HOST_API size_t mxGetM(const mxArray* array);
WENLOX_HOST_API size_t mxGetN(const mxArray* array);
WENLOX_HOST_API mwSize mxGetNumberOfDimensions(const mxArray* array);
WENLOX_HOST_API const mwSize* mxGetDimensions(const mxArray* array);
WENLOX_HOST_API size_t mxGetNumberOfElements(const mxArray* array);
WENLOX_HOST_API size_t mxGetElementSize(const mxArray* array);

/* Data. For a sparse array, the data are its stored (nonzero) values. */
WENLOX_HOST_API double* mxGetPr(const mxArray* array);
WENLOX_HOST_API double* mxGetPi(const mxArray* array);
WENLOX_HOST_API void* mxGetData(const mxArray* array);
WENLOX_HOST_API void* mxGetImagData(const mxArray* array);
WENLOX_HOST_API mxLogical* mxGetLogicals(const mxArray* array);
WENLOX_HOST_API mxChar* mxGetChars(const mxArray* array);
WENLOX_HOST_API mwIndex* mxGetIr(const mxArray* array);
WENLOX_HOST_API mwIndex* mxGetJc(const mxArray* array);
WENLOX_HOST_API mwSize mxGetNzmax(const mxArray* array);
WENLOX_HOST_API double mxGetScalar(const mxArray* array);

/* Text. mxArrayToString returns a NUL-terminated UTF-8 copy, or NULL when the
 * array is no character array; the caller releases it with mxFree. */
WENLOX_HOST_API char* mxArrayToString(const mxArray* array);
WENLOX_HOST_API int mxGetString(const mxArray* array, char* buffer, mwSize length);

/* Memory that the host hands out to the module. */
WENLOX_HOST_API void* mxMalloc(mwSize size);
WENLOX_HOST_API void* mxCalloc(mwSize count, mwSize size);
WENLOX_HOST_API void mxFree(void* pointer);

WENLOX_HOST_EXTERN_C_END

#endif
