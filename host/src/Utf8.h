// Text conversion between the char arrays' UTF-16 code units and UTF-8.
#pragma once

#include <string>

namespace wenlox::host {

// Invalid UTF-8 bytes become U+FFFD, so every input gives some text.
std::u16string utf8ToUtf16(const std::string& text);
// Unpaired surrogates become U+FFFD.
std::string utf16ToUtf8(const std::u16string& units);

}  // namespace wenlox::host
