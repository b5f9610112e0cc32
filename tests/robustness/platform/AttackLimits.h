// What an attack suite asks of the process it runs in: few descriptors, and how much
// memory and processor time the process takes (room for many sockets is
// tests/support/platform/DescriptorLimit.h).
#ifndef WENLOX_TESTS_ROBUSTNESS_PLATFORM_ATTACKLIMITS_H
#define WENLOX_TESTS_ROBUSTNESS_PLATFORM_ATTACKLIMITS_H

#include <cstddef>
#include <cstdint>
#include <optional>

#include "tests/support/platform/DescriptorLimit.h"

namespace wenlox::test {

// Lowers the soft descriptor limit to `limit`; returns the limit before, to be
// given back, or nothing where the platform has no such limit.
std::optional<std::size_t> lowerDescriptorLimit(std::size_t limit);

// The processor time this process has used, user and system; empty where the
// platform does not say.
std::optional<double> processorSeconds();

// Resident memory of this process; empty where the platform does not say.
std::optional<int64_t> residentBytes();

}  // namespace wenlox::test

#endif
