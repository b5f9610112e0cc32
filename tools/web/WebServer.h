// The one HTTP and WebSocket server of the tools: the live view and the feed
// are sites on it, each on a port of its own. It runs on a thread of its own,
// so whatever a client does (sending half a request, reading slowly, not at
// all, or going away) never slows the caller that hands records to a site.
//
// Every port holds the same bounds: session slots from the process's
// descriptor limit, with the oldest client still sending its header let go
// when a new one finds none free; a few seconds for a header; accept failures
// retried after a growing pause and reported once per interval; a bounded
// number of WebSocket clients, each within the byte budget of its mailbox.
#ifndef WENLOX_TOOLS_WEB_WEBSERVER_H
#define WENLOX_TOOLS_WEB_WEBSERVER_H

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "WebAccess.h"
#include "WebSite.h"

namespace wenlox::tools::web {

constexpr std::size_t kDefaultConnections = 128;

struct WebServerOptions {
    std::string what = "web server";  // names the server in errors and reports
    std::string address = "127.0.0.1";
    uint16_t port = 0;  // 0: any free port (see WebServer::port)
    std::string serverName = "wenlox";
    std::string subprotocol;  // the WebSocket subprotocol a client must offer; empty: none
    std::vector<std::string> allowedOrigins;  // browser origins beyond the server's own
    // HTTP and WebSocket connections served at once; fewer where the process's
    // descriptor limit would not leave enough for the rest of the tool.
    std::size_t maxConnections = kDefaultConnections;
    std::size_t maxClients = 64;  // WebSocket clients among them
    std::size_t readMessageMax = 64 * 1024;
    int sendBufferBytes = 0;  // socket send buffer per client; 0: the system's
    bool noDelay = false;
    // The access token and TLS; a server bound beyond loopback asks for a token.
    WebAccessOptions access;
    std::chrono::milliseconds tickPeriod{10};
    // Told, from the server's thread, what the server cannot do (accept failures).
    std::function<void(const std::string& line)> report;
};

struct WebServerStats {
    std::size_t clients = 0;          // WebSocket clients now
    std::size_t openSessions = 0;     // HTTP and WebSocket connections now
    std::size_t sessionSlots = 0;     // how many there may be at once
    uint64_t connectionsRefused = 0;  // closed at once: every slot busy and none idle
    uint64_t clientsLetGo = 0;        // closed for staying over their byte budget
};

class WebServer {
public:
    // Binds and starts serving `site`, which must outlive the server. Throws
    // ToolError for an address or port that cannot be served on, a token file
    // that cannot be read, or a certificate or key that cannot be used.
    WebServer(const WebServerOptions& options, WebSite& site);
    ~WebServer();
    WebServer(const WebServer&) = delete;
    WebServer& operator=(const WebServer&) = delete;

    uint16_t port() const;
    // "SCHEME://ADDR:PORT/", with "?token=..." when the token was made at start
    // (a token from a file is never shown). `scheme` is "http" or "ws"; over
    // TLS it becomes "https" or "wss".
    std::string url(const std::string& scheme) const;
    bool asksForToken() const;
    bool usesTls() const;
    // What protects a server bound beyond loopback ("serving beyond this
    // computer to requests with the access token, ..."); empty on loopback.
    std::string accessNotice() const;

    // Runs `task` on the server's thread and waits for it at most about a
    // second; false when it did not run in that time.
    bool call(const std::function<void()>& task);
    void post(std::function<void()> task);
    // On the server's thread only (inside `call` or a site's calls).
    WebServerStats stats() const;

private:
    class Engine;
    std::unique_ptr<Engine> engine_;
};

}  // namespace wenlox::tools::web

#endif
