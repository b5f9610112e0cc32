/* Linkage of the host's C interface: the MEX module imports these operations
 * from the host library, as a real MEX file imports them from libmx and libmex. */
#ifndef WENLOX_HOST_API_H
#define WENLOX_HOST_API_H

#if defined(_WIN32)
#if defined(WENLOX_HOST_BUILDING)
#define WENLOX_HOST_API __declspec(dllexport)
#else
#define WENLOX_HOST_API __declspec(dllimport)
#endif
#else
#define WENLOX_HOST_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
#define WENLOX_HOST_EXTERN_C_BEGIN extern "C" {
#define WENLOX_HOST_EXTERN_C_END }
#else
#define WENLOX_HOST_EXTERN_C_BEGIN
#define WENLOX_HOST_EXTERN_C_END
#endif

#endif
