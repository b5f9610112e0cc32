// Room for many sockets in one process, for the attacks on the view and the feed (the
// robustness suites and the benchmark's hostile row share it).
#ifndef WENLOX_TESTS_SUPPORT_PLATFORM_DESCRIPTORLIMIT_H
#define WENLOX_TESTS_SUPPORT_PLATFORM_DESCRIPTORLIMIT_H

#include <cstddef>

namespace wenlox::test {

// Raises this process's descriptor limit towards `wanted`: the hard limit too where the
// process may (root with CAP_SYS_RESOURCE), else the soft limit up to the hard one; returns
// how many descriptors the process may now hold. Children started later inherit the limit.
std::size_t raiseDescriptorLimit(std::size_t wanted);

}  // namespace wenlox::test

#endif
