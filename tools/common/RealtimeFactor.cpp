#include "RealtimeFactor.h"

#include <charconv>

namespace wenlox::tools {

std::optional<double> parseRealtimeFactor(const std::string& text) {
    double factor = 0.0;
    const char* end = text.data() + text.size();
    std::from_chars_result result = std::from_chars(text.data(), end, factor);
    if (result.ec != std::errc() || result.ptr != end) return std::nullopt;
    if (!(factor >= kMinRealtimeFactor && factor <= kMaxRealtimeFactor)) return std::nullopt;
    return factor;
}

std::string realtimeFactorProblem(const std::string& text) {
    return "--realtime: " + text + " is no factor from 0.000001 to 1000000";
}

}  // namespace wenlox::tools
