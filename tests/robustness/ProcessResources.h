// What a process holds that a run could lose: heap bytes in use and open
// descriptors, where the platform can tell them.
#ifndef WENLOX_TESTS_ROBUSTNESS_PROCESSRESOURCES_H
#define WENLOX_TESTS_ROBUSTNESS_PROCESSRESOURCES_H

#include <stdint.h>

#include <optional>

namespace robustness {

// Bytes allocated and not yet freed; empty where the allocator does not say.
std::optional<int64_t> heapBytesInUse();

// Descriptors open in this process; empty where the platform does not list them.
std::optional<int64_t> openDescriptors();

}  // namespace robustness

#endif
