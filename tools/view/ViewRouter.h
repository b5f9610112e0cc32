// What the view's server answers to one request, decided without any network
// code: the page and its assets, published meshes, and the feed's upgrade.
#ifndef WENLOX_TOOLS_VIEW_VIEWROUTER_H
#define WENLOX_TOOLS_VIEW_VIEWROUTER_H

#include <filesystem>
#include <optional>
#include <string>

namespace wenlox::tools::view {

class MeshCatalog;

struct ViewRequest {
    std::string method;
    std::string target;
    std::string host;    // the Host header
    std::string origin;  // the Origin header, empty when absent
    bool upgrade = false;
    int hostHeaders = 1;  // how many Host headers came: one is needed, no more
};

struct ViewReply {
    int status = 200;
    std::string contentType;
    std::string body;            // for statuses other than 200, a short text
    std::filesystem::path file;  // for 200 without upgrade: the file to send
    bool acceptFeed = false;     // 101: go on as the feed's WebSocket
};

// A Host header's host and optional port, for a header of that shape only: a
// name of letters, digits, dots, dashes and underscores, a dotted address or
// a bracketed IPv6 one, then nothing or ':' and a port of 0 to 65535.
struct HostHeader {
    std::string name;  // "[::1]" keeps its brackets
    std::string port;  // empty when absent
};
std::optional<HostHeader> parseHostHeader(const std::string& host);

// True for a well-formed Host header that names this machine's loopback interface.
bool isLoopbackHost(const std::string& host);

// A WebSocket upgrade is taken when it comes without Origin (no browser page
// behind it) or from the page this server serves: Origin http://<Host>.
bool isOwnOrigin(const std::string& origin, const std::string& host);

class ViewRouter {
public:
    static constexpr const char* kFeedPath = "/feed";

    // `loopbackOnly`: the server listens on loopback only, so a Host header
    // naming anything else is a page of another site reaching us through a
    // name that resolves here, and is refused.
    ViewRouter(const std::filesystem::path& webDir, MeshCatalog& meshes, bool loopbackOnly);

    ViewReply route(const ViewRequest& request) const;

private:
    std::filesystem::path webRoot_;
    MeshCatalog& meshes_;
    bool loopbackOnly_;
};

}  // namespace wenlox::tools::view

#endif
