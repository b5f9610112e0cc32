// What an attack suite asks of the process it runs in: room for many sockets,
// and how much memory the process holds.
#ifndef WENLOX_TESTS_ROBUSTNESS_PLATFORM_ATTACKLIMITS_H
#define WENLOX_TESTS_ROBUSTNESS_PLATFORM_ATTACKLIMITS_H

#include <cstddef>
#include <cstdint>
#include <optional>

namespace wenlox::test {

// Raises the descriptor limit towards `wanted`: the hard limit too where the
// process may (root with CAP_SYS_RESOURCE), else the soft limit up to the hard
// one; returns how many descriptors the process may now hold.
std::size_t raiseDescriptorLimit(std::size_t wanted);

// Resident memory of this process; empty where the platform does not say.
std::optional<int64_t> residentBytes();

}  // namespace wenlox::test

#endif
