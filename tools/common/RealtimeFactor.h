// The FACTOR of --realtime=FACTOR: how many times as fast as simulated a tool paces.
#ifndef WENLOX_TOOLS_COMMON_REALTIMEFACTOR_H
#define WENLOX_TOOLS_COMMON_REALTIMEFACTOR_H

#include <optional>
#include <string>

namespace wenlox::tools {

// A finite number above 0, the whole text; nothing for any other text.
std::optional<double> parseRealtimeFactor(const std::string& text);

// What a tool says of a text that parseRealtimeFactor refuses, after its own name:
// "--realtime: 0 is no factor above 0".
std::string realtimeFactorProblem(const std::string& text);

}  // namespace wenlox::tools

#endif
