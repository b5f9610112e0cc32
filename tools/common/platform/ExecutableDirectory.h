// Where the running executable lives, for the files installed beside it.
#ifndef WENLOX_TOOLS_COMMON_PLATFORM_EXECUTABLEDIRECTORY_H
#define WENLOX_TOOLS_COMMON_PLATFORM_EXECUTABLEDIRECTORY_H

#include <filesystem>

namespace wenlox::tools::platform {

// The folder of the running executable; empty where the system cannot say.
std::filesystem::path executableDirectory();

}  // namespace wenlox::tools::platform

#endif
