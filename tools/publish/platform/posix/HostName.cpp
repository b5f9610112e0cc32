#include "tools/publish/platform/HostName.h"

#include <unistd.h>

namespace wenlox::tools::publish::platform {

std::string hostName() {
    char name[256] = {};
    if (::gethostname(name, sizeof name - 1) != 0) return std::string();
    return name;
}

}  // namespace wenlox::tools::publish::platform
