// The live feed in the robotics ecosystem's WebSocket protocol (v1, JSON encoding): any
// viewer that speaks it sees the run as it arrives. It is a site on the web server
// (tools/web), which runs on a thread of its own, so whatever a client does (reading
// slowly, not at all, or going away) never slows the caller that hands it records.
#ifndef WENLOX_TOOLS_FORMATS_FOXGLOVEFEED_H
#define WENLOX_TOOLS_FORMATS_FOXGLOVEFEED_H

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "RunMessages.h"
#include "tools/outlets/RecordHandOver.h"
#include "tools/outlets/RecordInbox.h"
#include "tools/web/WebServer.h"

class SimData;

namespace wenlox::tools::formats {

constexpr uint16_t kDefaultFeedPort = 8765;

struct FeedOptions {
    std::string address = "127.0.0.1";
    uint16_t port = kDefaultFeedPort;  // 0: any free port (see FoxgloveFeed::port)
    MessageOptions messages;
    std::size_t clientMessages = 4096;        // transforms and coordinates queued per client
    std::size_t clientBytes = 64u << 20;      // all queued per client before it is let go
    std::vector<std::string> allowedOrigins;  // browser origins beyond the server's own
    // HTTP and WebSocket connections served at once (fewer where descriptors are short).
    std::size_t maxConnections = web::kDefaultConnections;
    // Beyond loopback: the access token, and TLS (the command line's by default).
    web::WebAccessOptions access = web::commandLineAccess();
    // Told, from the server's thread, what the feed cannot do (accept failures).
    std::function<void(const std::string& line)> report;
    // The inbox it reads, as this reader, when it shares one with the view (LiveRecords.h);
    // null: an inbox of its own.
    std::shared_ptr<RecordInbox> inbox;
    RecordInbox::Reader inboxReader = 0;
};

struct FeedStats {
    std::size_t clients = 0;
    std::size_t subscriptions = 0;          // of every client
    std::vector<uint64_t> droppedMessages;  // per connected client
    uint64_t droppedRecords = 0;            // lost before the clients (server thread behind)
};

class FoxgloveFeed {
public:
    // Binds and starts serving. Throws ToolError ("cannot serve the feed on ADDR:PORT:
    // REASON", a token file or certificate that cannot be used), or std::runtime_error
    // for a mesh folder that does not exist.
    explicit FoxgloveFeed(const FeedOptions& options);
    ~FoxgloveFeed();
    FoxgloveFeed(const FoxgloveFeed&) = delete;
    FoxgloveFeed& operator=(const FoxgloveFeed&) = delete;

    uint16_t port() const;
    std::string url() const;  // ws://ADDR:PORT/, with ?token=... where one was made at start
    // What protects a feed bound beyond loopback; empty on loopback.
    std::string accessNotice() const;

    // The receive side, each connection by its number; 0 stands for the one that started
    // last. `record` copies what it needs: the record is only read during the call. The
    // feed shows one run at a time: the first to start, until it ends; a run that starts
    // while another is shown is not shown, so that a viewer never sees two runs mixed.
    void connectionStarted(int connection);
    void record(const SimData& record, int connection = 0);
    void connectionEnded(int connection = 0);

    // Asks the server thread, once it has passed every record handed in so far to the
    // clients' queues; waits at most about a second.
    FeedStats stats() const;

private:
    class Server;

    std::unique_ptr<Server> server_;
    RecordHandOver handOver_;
};

}  // namespace wenlox::tools::formats

#endif
