#include "tests/support/platform/DescriptorLimit.h"

namespace wenlox::test {

// Windows has no descriptor limit to raise. Under Wine every socket is also a descriptor
// of the wineserver, so an attack stays at a size both serve.
std::size_t raiseDescriptorLimit(std::size_t wanted) { return wanted < 2048 ? wanted : 2048; }

}  // namespace wenlox::test
