#include "ToolError.h"

#include <cerrno>
#include <cstring>

namespace wenlox::tools {

std::string lastFileErrorText() {
    int code = errno;
    return code ? std::strerror(code) : "unknown error";
}

}  // namespace wenlox::tools
