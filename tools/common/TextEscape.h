// Safe display of the text fields that arrive over the network.
//
// A received name may lack its terminator or hold any byte at all; nothing of it may reach
// a terminal or an output format unescaped.
#ifndef WENLOX_TOOLS_COMMON_TEXTESCAPE_H
#define WENLOX_TOOLS_COMMON_TEXTESCAPE_H

#include <cstddef>
#include <string>
#include <string_view>

namespace wenlox::tools {

// The bytes of a fixed-width field up to its first zero byte, or the whole field.
std::string_view fieldBytes(const char* field, std::size_t width);
bool hasTerminator(const char* field, std::size_t width);

template <std::size_t N>
std::string_view fieldBytes(const char (&field)[N]) {
    return fieldBytes(field, N);
}
template <std::size_t N>
bool hasTerminator(const char (&field)[N]) {
    return hasTerminator(field, N);
}

// Printable ASCII stays as it is, except that \ and " become \\ and \"; every other byte
// becomes \xNN (two lower-case hex digits). The result is printable ASCII only.
std::string escapedText(std::string_view bytes);

// Each byte as the character of the same number (U+0000 to U+00FF), in UTF-8: a lossless
// mapping that a JSON writer can then escape.
std::string bytesAsLatin1Utf8(std::string_view bytes);

}  // namespace wenlox::tools

#endif
