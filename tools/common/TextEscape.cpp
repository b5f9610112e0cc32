#include "TextEscape.h"

#include <cstring>

#include "Utf8.h"

namespace wenlox::tools {

std::string_view fieldBytes(const char* field, std::size_t width) {
    const void* terminator = std::memchr(field, '\0', width);
    std::size_t length =
        terminator ? static_cast<std::size_t>(static_cast<const char*>(terminator) - field) : width;
    return std::string_view(field, length);
}

bool hasTerminator(const char* field, std::size_t width) {
    return std::memchr(field, '\0', width) != nullptr;
}

std::string escapedText(std::string_view bytes) {
    static const char hexDigits[] = "0123456789abcdef";
    std::string escaped;
    escaped.reserve(bytes.size());
    for (char c : bytes) {
        unsigned char byte = static_cast<unsigned char>(c);
        if (byte == '\\' || byte == '"') {
            escaped += '\\';
            escaped += c;
        } else if (byte >= 0x20 && byte <= 0x7e) {
            escaped += c;
        } else {
            escaped += "\\x";
            escaped += hexDigits[byte >> 4];
            escaped += hexDigits[byte & 15];
        }
    }
    return escaped;
}

std::string bytesAsLatin1Utf8(std::string_view bytes) {
    std::string text;
    text.reserve(bytes.size());
    for (char c : bytes) appendUtf8(text, static_cast<unsigned char>(c));
    return text;
}

}  // namespace wenlox::tools
