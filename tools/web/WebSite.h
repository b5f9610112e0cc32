// A site on the web server (WebServer.h): what it answers to a request, and
// the WebSocket clients it has, each with its mailbox.
#ifndef WENLOX_TOOLS_WEB_WEBSITE_H
#define WENLOX_TOOLS_WEB_WEBSITE_H

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "Mailbox.h"

namespace wenlox::tools::web {

// What a site answers to a request that passed the server's own rules.
struct SiteReply {
    int status = 200;
    std::string contentType = "text/plain; charset=utf-8";
    std::string body;            // for statuses other than 200, a short text
    std::filesystem::path file;  // for 200 without upgrade: the file to send
    bool upgrade = false;        // 101: go on as one of the site's WebSocket clients
};

// A site lives on the server's thread: every call comes from it.
class WebSite {
public:
    using ClientId = uint64_t;
    virtual ~WebSite() = default;

    // `target` as the request gave it (path and query).
    virtual SiteReply route(const std::string& target, bool upgrade) = 0;

    // A WebSocket client came, and what it is sent waits in its mailbox.
    virtual ClientId join() = 0;
    virtual void leave(ClientId client) = 0;
    virtual Mailbox* mailbox(ClientId client) = 0;
    // One text message of a client.
    virtual void said(ClientId, std::string_view) {}
    // Every period of the server; the clients' mailboxes are written out after it.
    virtual void tick() {}
};

}  // namespace wenlox::tools::web

#endif
