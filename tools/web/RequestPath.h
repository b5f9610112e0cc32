// Turning a request target into a file inside one folder, and nothing outside.
#ifndef WENLOX_TOOLS_WEB_REQUESTPATH_H
#define WENLOX_TOOLS_WEB_REQUESTPATH_H

#include <filesystem>
#include <optional>
#include <string>

namespace wenlox::tools::web {

// The path of a request target with its percent escapes decoded and its query
// and fragment removed; nothing for a malformed escape, an encoded zero byte
// or a control character.
std::optional<std::string> decodeTargetPath(const std::string& target);

// The relative path `relative` (decoded, '/'-separated) resolved inside
// `root`, which must be canonical. Nothing when it is absolute, holds a
// backslash, a drive name or a "." or ".." segment, does not name a regular
// file, or leads out of `root` through a symbolic link.
std::optional<std::filesystem::path> resolveInside(const std::filesystem::path& root,
                                                   const std::string& relative);

// Percent-encodes every byte of a relative path that is not unreserved,
// leaving the '/' separators.
std::string encodePath(const std::string& relative);

// The Content-Type for a file name, by its extension.
std::string mimeTypeFor(const std::filesystem::path& file);

}  // namespace wenlox::tools::web

#endif
