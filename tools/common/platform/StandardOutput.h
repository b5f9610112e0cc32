// Keeps the process's standard output for the tool and sends everything else that writes
// to file descriptor 1 (the transport's printf diagnostics) elsewhere.
//
// The transport prints its lines ("Bind done", "error in accept client (10035)", ...) with
// printf on standard output; in a jsonl or csv stream they would corrupt the format.
#ifndef WENLOX_TOOLS_COMMON_PLATFORM_STANDARDOUTPUT_H
#define WENLOX_TOOLS_COMMON_PLATFORM_STANDARDOUTPUT_H

#include <memory>
#include <ostream>

namespace wenlox::tools {

// Duplicates the real standard output for the returned stream, then points descriptor 1 at
// standard error, or at the null device when `discardOthers`. Returns null (and changes
// nothing) when the descriptors cannot be rearranged.
std::unique_ptr<std::ostream> takeStandardOutput(bool discardOthers);

}  // namespace wenlox::tools

#endif
