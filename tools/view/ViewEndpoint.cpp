#include <cerrno>
#include <cstdlib>
#include <stdexcept>
#include <system_error>

#include "LiveView.h"

namespace view {

namespace {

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
            throw std::invalid_argument("--view expects [ADDR:]PORT, got '" + text + "'");
    }
    if (!parsePort(portText, &endpoint.port))
        throw std::invalid_argument("--view expects [ADDR:]PORT with PORT 0 to 65535, got '" +
                                    text + "'");
    return endpoint;
}

std::filesystem::path defaultWebDir(const char* argv0) {
    std::error_code error;
#ifdef _WIN32
    // The C run-time's copy of the module's full path.
    std::filesystem::path self = _pgmptr ? std::filesystem::path(_pgmptr) : std::filesystem::path();
#else
    std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
#endif
    if (self.empty()) self = std::filesystem::absolute(argv0 ? argv0 : "", error);
    return self.parent_path() / "web";
}

bool isLoopbackAddress(const std::string& address) {
    return address == "localhost" || address == "::1" || address.rfind("127.", 0) == 0;
}

}  // namespace view
