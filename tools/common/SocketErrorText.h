// A transport error code as the tools show it: the transport's text and the code.
#ifndef WENLOX_TOOLS_COMMON_SOCKETERRORTEXT_H
#define WENLOX_TOOLS_COMMON_SOCKETERRORTEXT_H

#include <cstdint>
#include <string>

namespace wenlox::tools {

// "Connection refused (10061)".
std::string socketErrorText(int32_t code);

}  // namespace wenlox::tools

#endif
