// Base64 (RFC 4648, with padding): how JSON messages carry bytes.
#ifndef WENLOX_TOOLS_FORMATS_BASE64_H
#define WENLOX_TOOLS_FORMATS_BASE64_H

#include <string>
#include <string_view>

namespace wenlox::tools::formats {

std::string base64(std::string_view bytes);

}  // namespace wenlox::tools::formats

#endif
