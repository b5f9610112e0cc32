#include "tests/robustness/platform/AttackLimits.h"

namespace wenlox::test {

// Windows has no descriptor limit to raise. Under Wine every socket is also a
// descriptor of the wineserver, so the attack stays at a size both serve.
std::size_t raiseDescriptorLimit(std::size_t wanted) { return wanted < 2048 ? wanted : 2048; }

// Windows limits no descriptors per process: there is no limit to exhaust.
std::optional<std::size_t> lowerDescriptorLimit(std::size_t) { return std::nullopt; }
std::optional<double> processorSeconds() { return std::nullopt; }

// Wine's figures would be those of its own Linux process, which hosts far
// more than the tool; none is given.
std::optional<int64_t> residentBytes() { return std::nullopt; }

}  // namespace wenlox::test
