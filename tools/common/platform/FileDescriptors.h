// The C run-time's file descriptors, under one set of names: POSIX calls them dup and
// dup2, the Windows run-time _dup and _dup2, and the null device has a different name.
#ifndef WENLOX_TOOLS_COMMON_PLATFORM_FILEDESCRIPTORS_H
#define WENLOX_TOOLS_COMMON_PLATFORM_FILEDESCRIPTORS_H

#include <cstdio>

namespace wenlox::tools::platform {

// A new descriptor for what `descriptor` refers to; negative on failure.
int duplicateDescriptor(int descriptor);
// Points `target` at what `source` refers to; false on failure.
bool redirectDescriptor(int source, int target);
// A write-only descriptor on the null device; negative on failure.
int openNullDevice();
void closeDescriptor(int descriptor);
// A C stream for writing that owns `descriptor`; null on failure.
std::FILE* writeStreamOn(int descriptor);

}  // namespace wenlox::tools::platform

#endif
