// The FACTOR of --realtime=FACTOR: how many times as fast as simulated a tool paces.
#ifndef WENLOX_TOOLS_COMMON_REALTIMEFACTOR_H
#define WENLOX_TOOLS_COMMON_REALTIMEFACTOR_H

#include <optional>
#include <string>

namespace wenlox::tools {

// Beyond this range a pace means nothing a user can see: a millionth of real time
// shows one step in days, a million times as fast shows every step at once.
constexpr double kMinRealtimeFactor = 1e-6;
constexpr double kMaxRealtimeFactor = 1e6;

// A number from kMinRealtimeFactor to kMaxRealtimeFactor, the whole text; nothing for any
// other text.
std::optional<double> parseRealtimeFactor(const std::string& text);

// What a tool says of a text that parseRealtimeFactor refuses, after its own name:
// "--realtime: 0 is no factor from 0.000001 to 1000000".
std::string realtimeFactorProblem(const std::string& text);

}  // namespace wenlox::tools

#endif
