#include "ToolError.h"

#include <cerrno>
#include <cstring>

std::string lastFileErrorText() {
    int code = errno;
    return code ? std::strerror(code) : "unknown error";
}
