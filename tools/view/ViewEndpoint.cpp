#include <cstdlib>
#include <system_error>

#include "LiveView.h"
#include "tools/common/ToolError.h"
#include "tools/common/platform/ExecutableDirectory.h"

namespace wenlox::tools::view {

namespace {

const char* const kEndpointShape = "expected [ADDR:]PORT with PORT 0 to 65535";

bool parsePort(const std::string& text, uint16_t* port) {
    if (text.empty() || text.size() > 5 ||
        text.find_first_not_of("0123456789") != std::string::npos)
        return false;
    unsigned long value = std::strtoul(text.c_str(), nullptr, 10);
    if (value > 65535) return false;
    *port = static_cast<uint16_t>(value);
    return true;
}

}  // namespace

ViewEndpoint parseViewEndpoint(const std::string& text) {
    ViewEndpoint endpoint;
    std::string portText = text;
    std::size_t colon = text.rfind(':');
    if (colon != std::string::npos) {
        endpoint.address = text.substr(0, colon);
        portText = text.substr(colon + 1);
        if (endpoint.address.size() > 2 && endpoint.address.front() == '[' &&
            endpoint.address.back() == ']')
            endpoint.address = endpoint.address.substr(1, endpoint.address.size() - 2);
        if (endpoint.address.empty())
            throw ToolError("serve the live view on", text, kEndpointShape);
    }
    if (!parsePort(portText, &endpoint.port))
        throw ToolError("serve the live view on", text, kEndpointShape);
    return endpoint;
}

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
