#include "SocketErrorText.h"

#include "net/SimProtocol.h"

namespace wenlox::tools {

std::string socketErrorText(int32_t code) {
    return std::string(SimProtocol::errorText(code)) + " (" + std::to_string(code) + ")";
}

}  // namespace wenlox::tools
