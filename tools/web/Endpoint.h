// Where a site is served, as --view and --foxglove take it: "[ADDR:]PORT".
#ifndef WENLOX_TOOLS_WEB_ENDPOINT_H
#define WENLOX_TOOLS_WEB_ENDPOINT_H

#include <cstdint>
#include <string>

namespace wenlox::tools::web {

struct Endpoint {
    std::string address = "127.0.0.1";
    uint16_t port = 0;
};

// An address in brackets loses them ("[::1]:9000"). Throws ToolError ("cannot DOING TEXT:
// expected [ADDR:]PORT with PORT 0 to 65535"), `doing` saying what the endpoint is for.
Endpoint parseEndpoint(const std::string& text, const std::string& doing);

}  // namespace wenlox::tools::web

#endif
