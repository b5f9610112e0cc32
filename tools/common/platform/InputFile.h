// Reading a recording through the run-time's descriptors, so that a signal that asks the
// tool to stop ends a wait in open or read (a FIFO without a writer, a pipe that has
// nothing to give) instead of the call being restarted behind the tool's back, as the
// C++ streams do.
#ifndef WENLOX_TOOLS_COMMON_PLATFORM_INPUTFILE_H
#define WENLOX_TOOLS_COMMON_PLATFORM_INPUTFILE_H

#include <cstddef>

namespace wenlox::tools::platform {

// A read-only descriptor; negative on failure, with errno set (EINTR when a signal
// interrupted the wait).
int openForReading(const char* path);
// Bytes read, 0 at the end, negative on failure with errno set (EINTR as above).
long readSome(int descriptor, void* buffer, std::size_t size);
// errno says a signal interrupted the last call.
bool interruptedBySignal();

}  // namespace wenlox::tools::platform

#endif
