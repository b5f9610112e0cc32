// An anonymous pipe and raw writes, through the run-time's descriptors (pipe and write
// on POSIX, _pipe and _write under Windows).
#ifndef WENLOX_TOOLS_COMMON_PLATFORM_PIPE_H
#define WENLOX_TOOLS_COMMON_PLATFORM_PIPE_H

#include <cstddef>

namespace wenlox::tools::platform {

// descriptors[0] reads what descriptors[1] writes; false on failure.
bool createPipe(int descriptors[2]);
// Writes all of `bytes`; false when the descriptor fails.
bool writeAll(int descriptor, const char* bytes, std::size_t count);

}  // namespace wenlox::tools::platform

#endif
