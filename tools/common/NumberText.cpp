#include "NumberText.h"

#include <charconv>
#include <cstdlib>
#include <system_error>

namespace wenlox::tools {

std::string secondsText(int64_t milliseconds) {
    std::string text = milliseconds < 0 ? "-" : "";
    // int64 holds the magnitude of every int32 time, the most negative one included.
    int64_t magnitude = milliseconds < 0 ? -milliseconds : milliseconds;
    std::string fraction = std::to_string(magnitude % 1000);
    text += std::to_string(magnitude / 1000);
    text += '.';
    text.append(3 - fraction.size(), '0');
    text += fraction;
    return text;
}

std::string floatText(float value) {
    char digits[64];
    std::to_chars_result result = std::to_chars(digits, digits + sizeof digits, value);
    return std::string(digits, result.ptr);
}

double floatAsShortestDouble(float value) {
    std::string text = floatText(value);
    double asDouble = 0.0;
    std::from_chars_result result =
        std::from_chars(text.data(), text.data() + text.size(), asDouble);
    if (result.ec != std::errc()) return static_cast<double>(value);
    return asDouble;
}

}  // namespace wenlox::tools
