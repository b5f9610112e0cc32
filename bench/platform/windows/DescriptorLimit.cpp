#include "bench/platform/DescriptorLimit.h"

namespace wenlox::bench {

// Winsock sockets are kernel handles, bounded by memory rather than by a
// per-process limit that a program could raise.
std::size_t raiseDescriptorLimit(std::size_t wanted) { return wanted; }

}  // namespace wenlox::bench
