#include "RequestPath.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <system_error>

namespace wenlox::tools::web {

namespace {

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool isUnreserved(unsigned char c) {
    return std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~';
}

bool hasForbiddenSegment(const std::string& relative) {
    std::size_t start = 0;
    while (start <= relative.size()) {
        std::size_t end = relative.find('/', start);
        if (end == std::string::npos) end = relative.size();
        std::string segment = relative.substr(start, end - start);
        if (segment.empty() || segment == "." || segment == "..") return true;
        start = end + 1;
    }
    return false;
}

bool isWithin(const std::filesystem::path& root, const std::filesystem::path& file) {
    auto rootEnd = root.end();
    auto mismatch = std::mismatch(root.begin(), rootEnd, file.begin(), file.end());
    return mismatch.first == rootEnd;
}

}  // namespace

std::optional<std::string> decodeTargetPath(const std::string& target) {
    std::string path = target.substr(0, target.find_first_of("?#"));
    std::string decoded;
    decoded.reserve(path.size());
    for (std::size_t i = 0; i < path.size(); ++i) {
        char c = path[i];
        if (c == '%') {
            if (i + 2 >= path.size()) return std::nullopt;
            int high = hexValue(path[i + 1]), low = hexValue(path[i + 2]);
            if (high < 0 || low < 0) return std::nullopt;
            c = static_cast<char>(high * 16 + low);
            i += 2;
        }
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return std::nullopt;
        decoded += c;
    }
    return decoded;
}

std::optional<std::filesystem::path> resolveInside(const std::filesystem::path& root,
                                                   const std::string& relative) {
    if (relative.empty() || relative.front() == '/' || relative.find('\\') != std::string::npos ||
        relative.find(':') != std::string::npos || hasForbiddenSegment(relative))
        return std::nullopt;
    std::filesystem::path candidate = std::filesystem::path(relative);
    if (candidate.is_absolute() || candidate.has_root_name() || candidate.has_root_directory())
        return std::nullopt;
    std::error_code error;
    std::filesystem::path resolved = std::filesystem::canonical(root / candidate, error);
    if (error || !isWithin(root, resolved)) return std::nullopt;
    if (!std::filesystem::is_regular_file(resolved, error) || error) return std::nullopt;
    return resolved;
}

std::string encodePath(const std::string& relative) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : relative) {
        if (isUnreserved(c) || c == '/') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

std::string mimeTypeFor(const std::filesystem::path& file) {
    static const std::map<std::string, std::string> kTypes = {
        {".html", "text/html; charset=utf-8"},
        {".js", "text/javascript; charset=utf-8"},
        {".css", "text/css; charset=utf-8"},
        {".map", "application/json"},
        {".json", "application/json"},
        {".png", "image/png"},
        {".jpg", "image/jpeg"},
        {".jpeg", "image/jpeg"},
        {".svg", "image/svg+xml"},
        {".ico", "image/x-icon"},
        {".gltf", "model/gltf+json"},
        {".glb", "model/gltf-binary"},
        {".obj", "model/obj"},
        {".stl", "model/stl"},
        {".mtl", "text/plain; charset=utf-8"},
        {".bin", "application/octet-stream"},
    };
    std::string extension = file.extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    auto it = kTypes.find(extension);
    return it == kTypes.end() ? "application/octet-stream" : it->second;
}

}  // namespace wenlox::tools::web
