#include "tools/common/platform/ExecutableDirectory.h"

#include <stdlib.h>

namespace wenlox::tools::platform {

std::filesystem::path executableDirectory() {
    // The C run-time's copy of the module's full path.
    return _pgmptr ? std::filesystem::path(_pgmptr).parent_path() : std::filesystem::path();
}

}  // namespace wenlox::tools::platform
