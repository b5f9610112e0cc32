#include "tests/robustness/platform/AttackLimits.h"

namespace wenlox::test {

// Wine's figures would be those of its own Linux process, which hosts far
// more than the tool; none is given.
std::optional<int64_t> residentBytes() { return std::nullopt; }

}  // namespace wenlox::test
