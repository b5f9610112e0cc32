// The access token a server bound beyond loopback asks every request for: made
// at random at start, or read from a file the user keeps (so that it appears on
// no command line and in no log).
#ifndef WENLOX_TOOLS_WEB_ACCESSTOKEN_H
#define WENLOX_TOOLS_WEB_ACCESSTOKEN_H

#include <string>

namespace wenlox::tools::web {

// 32 random bytes as 64 hexadecimal digits.
std::string randomToken();

// The file's text without surrounding white space. Throws ToolError for a file
// that cannot be read, is empty, or holds characters a URL would have to escape.
std::string readTokenFile(const std::string& path);

}  // namespace wenlox::tools::web

#endif
