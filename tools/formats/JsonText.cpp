#include "JsonText.h"

#include <charconv>
#include <cmath>
#include <nlohmann/json.hpp>

namespace wenlox::tools::formats {

namespace {

template <class T>
void appendShortest(std::string& out, T value) {
    if (!std::isfinite(value)) {
        out += "null";
        return;
    }
    char text[32];
    auto result = std::to_chars(text, text + sizeof(text), value);
    out.append(text, result.ptr);
}

}  // namespace

void appendNumber(std::string& out, double value) { appendShortest(out, value); }

void appendNumber(std::string& out, float value) { appendShortest(out, value); }

void appendInteger(std::string& out, int64_t value) {
    char text[24];
    auto result = std::to_chars(text, text + sizeof(text), value);
    out.append(text, result.ptr);
}

std::string quotedJson(std::string_view utf8) {
    const bool asciiOnly = true;
    return nlohmann::json(std::string(utf8)).dump(-1, ' ', asciiOnly);
}

}  // namespace wenlox::tools::formats
