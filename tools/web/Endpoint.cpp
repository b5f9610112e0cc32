#include "Endpoint.h"

#include <cstdlib>

#include "tools/common/ToolError.h"

namespace wenlox::tools::web {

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

Endpoint parseEndpoint(const std::string& text, const std::string& doing) {
    Endpoint endpoint;
    std::string portText = text;
    std::size_t colon = text.rfind(':');
    if (colon != std::string::npos) {
        endpoint.address = text.substr(0, colon);
        portText = text.substr(colon + 1);
        if (endpoint.address.size() > 2 && endpoint.address.front() == '[' &&
            endpoint.address.back() == ']')
            endpoint.address = endpoint.address.substr(1, endpoint.address.size() - 2);
        if (endpoint.address.empty()) throw ToolError(doing, text, kEndpointShape);
    }
    if (!parsePort(portText, &endpoint.port)) throw ToolError(doing, text, kEndpointShape);
    return endpoint;
}

}  // namespace wenlox::tools::web
