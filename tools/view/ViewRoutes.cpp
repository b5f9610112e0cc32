#include "ViewRoutes.h"

#include <system_error>

#include "tools/web/MeshCatalog.h"
#include "tools/web/RequestPath.h"

namespace wenlox::tools::view {

namespace {

web::SiteReply textReply(int status, const std::string& text) {
    web::SiteReply reply;
    reply.status = status;
    reply.body = text + "\n";
    return reply;
}

web::SiteReply fileReply(const std::filesystem::path& file) {
    web::SiteReply reply;
    reply.contentType = web::mimeTypeFor(file);
    reply.file = file;
    return reply;
}

}  // namespace

ViewRoutes::ViewRoutes(const std::filesystem::path& webDir, MeshCatalog& meshes) : meshes_(meshes) {
    std::error_code error;
    webRoot_ = std::filesystem::canonical(webDir, error);
    if (error) webRoot_.clear();
}

web::SiteReply ViewRoutes::route(const std::string& target, bool upgrade) const {
    std::optional<std::string> path = web::decodeTargetPath(target);
    if (!path || path->empty() || path->front() != '/') return textReply(400, "malformed path");

    if (*path == kFeedPath) {
        if (!upgrade) return textReply(426, "the feed is a WebSocket");
        web::SiteReply reply;
        reply.status = 101;
        reply.upgrade = true;
        return reply;
    }

    const std::string prefix = MeshCatalog::kUrlPrefix;
    if (path->compare(0, prefix.size(), prefix) == 0) {
        auto file = meshes_.find(path->substr(prefix.size()));
        return file ? fileReply(*file) : textReply(404, "no such mesh");
    }

    if (webRoot_.empty()) return textReply(404, "the page is not installed");
    std::string relative = *path == "/" ? "index.html" : path->substr(1);
    auto file = web::resolveInside(webRoot_, relative);
    return file ? fileReply(*file) : textReply(404, "not found");
}

}  // namespace wenlox::tools::view
