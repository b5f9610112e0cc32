// Room for many sockets in one process, for the attack on the view.
#ifndef WENLOX_BENCH_PLATFORM_DESCRIPTORLIMIT_H
#define WENLOX_BENCH_PLATFORM_DESCRIPTORLIMIT_H

#include <cstddef>

namespace wenlox::bench {

// Raises this process's descriptor limit towards `wanted`, the hard limit too
// where the process is allowed to, and as far as the hard limit otherwise;
// returns how many descriptors the process may now hold. Children started
// later inherit the limit.
std::size_t raiseDescriptorLimit(std::size_t wanted);

}  // namespace wenlox::bench

#endif
