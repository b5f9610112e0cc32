// What an attack suite asks of the process it runs in: how much memory the process
// holds (room for many sockets is tests/support/platform/DescriptorLimit.h).
#ifndef WENLOX_TESTS_ROBUSTNESS_PLATFORM_ATTACKLIMITS_H
#define WENLOX_TESTS_ROBUSTNESS_PLATFORM_ATTACKLIMITS_H

#include <cstddef>
#include <cstdint>

#include <optional>
#include "tests/support/platform/DescriptorLimit.h"

namespace wenlox::test {

// Resident memory of this process; empty where the platform does not say.
std::optional<int64_t> residentBytes();

}  // namespace wenlox::test

#endif
