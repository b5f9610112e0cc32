// UTF-8 for the texts the tools pass on: encoding code points, and repairing received
// bytes that are not UTF-8.
#ifndef WENLOX_TOOLS_COMMON_UTF8_H
#define WENLOX_TOOLS_COMMON_UTF8_H

#include <cstdint>
#include <string>

namespace wenlox::tools {

// Appends the UTF-8 form of `codePoint` (at most U+10FFFF).
void appendUtf8(std::string& out, uint32_t codePoint);

// Valid UTF-8 passes unchanged. Any other byte is read as Latin-1, except
// 0x80..0x9F (C1 controls there, never text in practice), which become U+FFFD.
// A browser drops the whole WebSocket on one invalid byte, so nothing else may
// reach the view's feed.
std::string toValidUtf8(const std::string& bytes);

}  // namespace wenlox::tools

#endif
