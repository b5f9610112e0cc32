#include "AccessToken.h"

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "tools/common/ToolError.h"

namespace wenlox::tools::web {

namespace {

constexpr std::size_t kTokenFileLimit = 4096;
const char* const kTokenCharacters =
    "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-._~";

std::string withoutSurroundingSpace(const std::string& text) {
    const char* space = " \t\r\n";
    std::size_t first = text.find_first_not_of(space);
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(space) - first + 1);
}

}  // namespace

std::string randomToken() {
    std::random_device source;
    const char* digits = "0123456789abcdef";
    std::string token;
    for (int i = 0; i < 8; ++i) {
        uint32_t word = source();
        for (int nibble = 0; nibble < 8; ++nibble, word >>= 4) token += digits[word & 0xf];
    }
    return token;
}

std::string readTokenFile(const std::string& path) {
    const char* action = "read the access token from";
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error))
        throw ToolError(action, path,
                        std::filesystem::exists(path, error) ? "it is no regular file"
                                                             : "No such file or directory");
    errno = 0;
    std::ifstream file(path, std::ios::binary);
    if (!file) throw ToolError(action, path, lastFileErrorText());
    std::string text(kTokenFileLimit + 1, '\0');
    file.read(text.data(), static_cast<std::streamsize>(text.size()));
    if (file.bad()) throw ToolError(action, path, lastFileErrorText());
    text.resize(static_cast<std::size_t>(file.gcount()));
    if (text.size() > kTokenFileLimit)
        throw ToolError(action, path,
                        "it is longer than " + std::to_string(kTokenFileLimit) + " bytes");
    std::string token = withoutSurroundingSpace(text);
    if (token.empty()) throw ToolError(action, path, "it is empty");
    if (token.find_first_not_of(kTokenCharacters) != std::string::npos)
        throw ToolError(action, path,
                        "a token may hold only letters, digits and the characters - . _ ~");
    return token;
}

}  // namespace wenlox::tools::web
