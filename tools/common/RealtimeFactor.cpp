#include "RealtimeFactor.h"

#include <charconv>
#include <cmath>

namespace wenlox::tools {

std::optional<double> parseRealtimeFactor(const std::string& text) {
    double factor = 0.0;
    const char* end = text.data() + text.size();
    std::from_chars_result result = std::from_chars(text.data(), end, factor);
    if (result.ec != std::errc() || result.ptr != end) return std::nullopt;
    if (!std::isfinite(factor) || factor <= 0.0) return std::nullopt;
    return factor;
}

std::string realtimeFactorProblem(const std::string& text) {
    return "--realtime: " + text + " is no factor above 0";
}

}  // namespace wenlox::tools
