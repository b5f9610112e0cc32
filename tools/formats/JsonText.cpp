#include "JsonText.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <nlohmann/json.hpp>

namespace wenlox::tools::formats {

namespace {

template <class T>
char* writeShortest(char* first, char* last, T value) {
    if (!std::isfinite(value)) {
        constexpr std::string_view null = "null";
        return std::copy(null.begin(), null.end(), first);
    }
    return std::to_chars(first, last, value).ptr;
}

template <class T>
void appendShortest(std::string& out, T value) {
    char text[32];
    out.append(text, writeShortest(text, text + sizeof(text), value));
}

}  // namespace

char* writeNumber(char* first, char* last, double value) {
    return writeShortest(first, last, value);
}

char* writeNumber(char* first, char* last, float value) {
    return writeShortest(first, last, value);
}

char* writeInteger(char* first, char* last, int64_t value) {
    return std::to_chars(first, last, value).ptr;
}

void appendNumber(std::string& out, double value) { appendShortest(out, value); }

void appendNumber(std::string& out, float value) { appendShortest(out, value); }

void appendInteger(std::string& out, int64_t value) {
    char text[24];
    out.append(text, writeInteger(text, text + sizeof(text), value));
}

std::string quotedJson(std::string_view utf8) {
    const bool asciiOnly = true;
    return nlohmann::json(std::string(utf8)).dump(-1, ' ', asciiOnly);
}

}  // namespace wenlox::tools::formats
