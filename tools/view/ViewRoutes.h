// What the view answers to one request that passed the web server's rules
// (Admission.h), decided without network code: the page and its assets,
// published meshes, and the feed's upgrade.
#ifndef WENLOX_TOOLS_VIEW_VIEWROUTES_H
#define WENLOX_TOOLS_VIEW_VIEWROUTES_H

#include <filesystem>
#include <string>

#include "tools/web/WebSite.h"

namespace wenlox::tools::web {
class MeshCatalog;
}

namespace wenlox::tools::view {

using web::MeshCatalog;

class ViewRoutes {
public:
    static constexpr const char* kFeedPath = "/feed";

    ViewRoutes(const std::filesystem::path& webDir, MeshCatalog& meshes);

    web::SiteReply route(const std::string& target, bool upgrade) const;

private:
    std::filesystem::path webRoot_;
    MeshCatalog& meshes_;
};

}  // namespace wenlox::tools::view

#endif
