// Whether standard error is a terminal, where a progress line may be redrawn in place.
#ifndef WENLOX_TOOLS_CONVERT_PLATFORM_TERMINAL_H
#define WENLOX_TOOLS_CONVERT_PLATFORM_TERMINAL_H

namespace wenlox::tools::platform {

bool standardErrorIsTerminal();

}  // namespace wenlox::tools::platform

#endif
