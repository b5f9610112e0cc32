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

// The host part of a Host header: "[::1]:80" gives "[::1]", "a:80" gives "a".
std::string hostName(const std::string& host) {
    if (!host.empty() && host.front() == '[') {
        std::size_t close = host.find(']');
        return close == std::string::npos ? host : host.substr(0, close + 1);
    }
    return host.substr(0, host.find(':'));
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

bool isLoopbackHost(const std::string& host) {
    std::string name = lowered(hostName(host));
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
