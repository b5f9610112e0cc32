// The name of this computer, for the default site of published runs.
#ifndef WENLOX_TOOLS_PUBLISH_PLATFORM_HOSTNAME_H
#define WENLOX_TOOLS_PUBLISH_PLATFORM_HOSTNAME_H

#include <string>

namespace wenlox::tools::publish::platform {

// Empty when the system gives none.
std::string hostName();

}  // namespace wenlox::tools::publish::platform

#endif
