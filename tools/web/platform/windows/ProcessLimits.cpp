#include "tools/web/platform/ProcessLimits.h"

#include <malloc.h>

namespace wenlox::tools::web::platform {

// Windows has no per-process limit on sockets short of memory; the figure is
// the one Wine and a desktop Windows both serve without strain.
std::size_t descriptorLimit() { return 8192; }

void returnFreedMemory() { _heapmin(); }

}  // namespace wenlox::tools::web::platform
