#include "tests/robustness/platform/AttackLimits.h"

namespace wenlox::test {

// Windows limits no descriptors per process: there is no limit to exhaust.
std::optional<std::size_t> lowerDescriptorLimit(std::size_t) { return std::nullopt; }
std::optional<double> processorSeconds() { return std::nullopt; }

// Wine's figures would be those of its own Linux process, which hosts far
// more than the tool; none is given.
std::optional<int64_t> residentBytes() { return std::nullopt; }

}  // namespace wenlox::test
