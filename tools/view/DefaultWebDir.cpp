#include <system_error>

#include "LiveView.h"
#include "tools/common/platform/ExecutableDirectory.h"

namespace wenlox::tools::view {

// The page is in web/ beside the executable in a build and in the Windows package;
// installed on Linux, the executable is in bin/ and the page in share/wenlox/web.
std::filesystem::path defaultWebDir(const char* argv0) {
    std::filesystem::path directory = platform::executableDirectory();
    std::error_code error;
    if (directory.empty())
        directory = std::filesystem::absolute(argv0 ? argv0 : "", error).parent_path();
    std::filesystem::path installed = directory.parent_path() / "share" / "wenlox" / "web";
    if (!std::filesystem::is_directory(directory / "web", error) &&
        std::filesystem::is_directory(installed, error))
        return installed;
    return directory / "web";
}

}  // namespace wenlox::tools::view
