// What the web server asks of the process it runs in: how many descriptors it may
// open, and handing freed heap memory back to the system.
#ifndef WENLOX_TOOLS_WEB_PLATFORM_PROCESSLIMITS_H
#define WENLOX_TOOLS_WEB_PLATFORM_PROCESSLIMITS_H

#include <cstddef>

namespace wenlox::tools::web::platform {

// The number of descriptors (files and sockets) the process may hold at once.
std::size_t descriptorLimit();

// The heap keeps what a departed browser's queue held for reuse; this gives
// what it can of it back, so that the process shrinks again.
void returnFreedMemory();

}  // namespace wenlox::tools::web::platform

#endif
