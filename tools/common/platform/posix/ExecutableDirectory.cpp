#include "tools/common/platform/ExecutableDirectory.h"

namespace wenlox::tools::platform {

std::filesystem::path executableDirectory() {
    std::error_code error;
    std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::filesystem::path() : self.parent_path();
}

}  // namespace wenlox::tools::platform
