#include "ViewRouter.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <system_error>

#include "MeshCatalog.h"
#include "RequestPath.h"

namespace wenlox::tools::view {

namespace {

std::string lowered(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

bool allOf(const std::string& text, const char* allowed) {
    return !text.empty() && text.find_first_not_of(allowed) == std::string::npos;
}

const char* const kDigits = "0123456789";
const char* const kNameCharacters =
    "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789.-_";
const char* const kIpv6Characters = "0123456789abcdefABCDEF:.";

bool isPort(const std::string& text) {
    return text.size() <= 5 && allOf(text, kDigits) && std::stoul(text) <= 65535;
}

bool isLoopbackIpv4(const std::string& name) {
    if (name.rfind("127.", 0) != 0) return false;
    int dots = 0;
    for (char c : name) {
        if (c == '.') {
            ++dots;
        } else if (!std::isdigit(static_cast<unsigned char>(c))) {
            return false;
        }
    }
    return dots == 3;
}

ViewReply textReply(int status, const std::string& text) {
    ViewReply reply;
    reply.status = status;
    reply.contentType = "text/plain; charset=utf-8";
    reply.body = text + "\n";
    return reply;
}

ViewReply fileReply(const std::filesystem::path& file) {
    ViewReply reply;
    reply.contentType = mimeTypeFor(file);
    reply.file = file;
    return reply;
}

}  // namespace

std::optional<HostHeader> parseHostHeader(const std::string& host) {
    HostHeader parsed;
    std::size_t nameEnd = 0;
    if (!host.empty() && host.front() == '[') {
        nameEnd = host.find(']');
        if (nameEnd == std::string::npos || !allOf(host.substr(1, nameEnd - 1), kIpv6Characters))
            return std::nullopt;
        ++nameEnd;
    } else {
        nameEnd = std::min(host.find(':'), host.size());
        if (!allOf(host.substr(0, nameEnd), kNameCharacters)) return std::nullopt;
    }
    parsed.name = host.substr(0, nameEnd);
    if (nameEnd == host.size()) return parsed;
    if (host[nameEnd] != ':') return std::nullopt;
    parsed.port = host.substr(nameEnd + 1);
    if (!isPort(parsed.port)) return std::nullopt;
    return parsed;
}

bool isLoopbackHost(const std::string& host) {
    std::optional<HostHeader> parsed = parseHostHeader(host);
    if (!parsed) return false;
    std::string name = lowered(parsed->name);
    return name == "localhost" || name == "[::1]" || isLoopbackIpv4(name);
}

bool isOwnOrigin(const std::string& origin, const std::string& host) {
    if (origin.empty()) return true;
    return !host.empty() && lowered(origin) == "http://" + lowered(host);
}

ViewRouter::ViewRouter(const std::filesystem::path& webDir, MeshCatalog& meshes, bool loopbackOnly)
    : meshes_(meshes), loopbackOnly_(loopbackOnly) {
    std::error_code error;
    webRoot_ = std::filesystem::canonical(webDir, error);
    if (error) webRoot_.clear();
}

ViewReply ViewRouter::route(const ViewRequest& request) const {
    if (request.hostHeaders != 1) return textReply(400, "exactly one Host header is needed");
    if (!parseHostHeader(request.host)) return textReply(400, "the Host header is malformed");
    if (loopbackOnly_ && !isLoopbackHost(request.host))
        return textReply(403, "Host " + request.host + " is not this machine's loopback");
    if (request.method != "GET" && request.method != "HEAD")
        return textReply(405, "only GET and HEAD are served");
    std::optional<std::string> path = decodeTargetPath(request.target);
    if (!path || path->empty() || path->front() != '/') return textReply(400, "malformed path");

    if (*path == kFeedPath) {
        if (!request.upgrade) return textReply(426, "the feed is a WebSocket");
        if (!isOwnOrigin(request.origin, request.host))
            return textReply(403, "Origin " + request.origin + " may not read the feed");
        ViewReply reply;
        reply.status = 101;
        reply.acceptFeed = true;
        return reply;
    }

    const std::string prefix = MeshCatalog::kUrlPrefix;
    if (path->compare(0, prefix.size(), prefix) == 0) {
        auto file = meshes_.find(path->substr(prefix.size()));
        return file ? fileReply(*file) : textReply(404, "no such mesh");
    }

    if (webRoot_.empty()) return textReply(404, "the page is not installed");
    std::string relative = *path == "/" ? "index.html" : path->substr(1);
    auto file = resolveInside(webRoot_, relative);
    return file ? fileReply(*file) : textReply(404, "not found");
}

}  // namespace wenlox::tools::view
