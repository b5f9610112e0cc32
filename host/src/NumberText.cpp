#include "NumberText.h"

#include <cstdio>

namespace wenlox::host {

std::string exactNumberText(double value) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.17g", value);
    return buffer;
}

}  // namespace wenlox::host
