#include "FoxgloveFeed.h"

#include <optional>
#include <type_traits>
#include <variant>

#include "FeedInbox.h"
#include "FeedProtocol.h"
#include "FeedRoom.h"

namespace wenlox::tools::formats {

namespace {

constexpr std::size_t kInboxCoordinates = 1u << 20;
constexpr std::size_t kMaxClients = 64;

web::WebServerOptions serverOptions(const FeedOptions& options) {
    web::WebServerOptions server;
    server.what = "feed";
    server.address = options.address;
    server.port = options.port;
    server.serverName = "wenlox-feed";
    server.subprotocol = std::string(kFeedSubprotocol);
    server.allowedOrigins = options.allowedOrigins;
    server.maxConnections = options.maxConnections;
    server.maxClients = kMaxClients;
    server.noDelay = true;
    server.access = options.access;
    server.report = options.report;
    return server;
}

// The feed on the web server: every path is the feed, and the room is fed from
// the inbox every tick.
class FeedSite : public web::WebSite {
public:
    explicit FeedSite(const FeedOptions& options)
        : room(options.messages, web::MailboxLimits{options.clientMessages, options.clientBytes}),
          inbox(kInboxCoordinates) {}

    web::SiteReply route(const std::string&, bool upgrade) override {
        web::SiteReply reply;
        if (!upgrade) {
            reply.status = 426;
            reply.body = "the feed is a WebSocket\n";
            return reply;
        }
        reply.status = 101;
        reply.upgrade = true;
        return reply;
    }
    ClientId join() override { return room.join(); }
    void leave(ClientId client) override { room.leave(client); }
    web::Mailbox* mailbox(ClientId client) override { return room.mailbox(client); }
    void said(ClientId client, std::string_view text) override { room.clientSaid(client, text); }

    void tick() override {
        inbox.takeAll(batch_);
        for (const FeedEvent& event : batch_) {
            std::visit(
                [this](const auto& record) {
                    if constexpr (std::is_same_v<std::decay_t<decltype(record)>, RunStart>) {
                        room.runStarted();
                    } else {
                        room.record(record);
                    }
                },
                event);
        }
    }

    FeedRoom room;
    FeedInbox inbox;

private:
    std::vector<FeedEvent> batch_;
};

}  // namespace

class FoxgloveFeed::Server {
public:
    explicit Server(const FeedOptions& options)
        : site_(options), server_(std::in_place, serverOptions(options), site_) {}
    ~Server() { server_.reset(); }

    uint16_t port() const { return server_->port(); }
    std::string url() const { return server_->url("ws"); }
    std::string accessNotice() const { return server_->accessNotice(); }
    FeedInbox& inbox() { return site_.inbox; }

    FeedStats stats() {
        FeedStats stats;
        if (!server_->call([&] { stats = collectStats(); })) return {};
        return stats;
    }

private:
    FeedStats collectStats() {
        // What was handed in before the question counts, so drain it first.
        site_.tick();
        FeedStats stats;
        stats.clients = server_->stats().clients;
        stats.subscriptions = site_.room.subscriptionCount();
        for (FeedRoom::ClientId id : site_.room.clients())
            if (web::Mailbox* box = site_.room.mailbox(id))
                stats.droppedMessages.push_back(box->droppedFrames());
        stats.droppedRecords = site_.inbox.dropped();
        return stats;
    }

    // The site outlives the server, whose thread calls into it.
    FeedSite site_;
    std::optional<web::WebServer> server_;
};

FoxgloveFeed::FoxgloveFeed(const FeedOptions& options)
    : server_(std::make_unique<Server>(options)) {}
FoxgloveFeed::~FoxgloveFeed() = default;

uint16_t FoxgloveFeed::port() const { return server_->port(); }
std::string FoxgloveFeed::url() const { return server_->url(); }
std::string FoxgloveFeed::accessNotice() const { return server_->accessNotice(); }

void FoxgloveFeed::connectionStarted(int) { server_->inbox().pushRunStart(); }
void FoxgloveFeed::record(const SimData& record) { server_->inbox().push(record); }
void FoxgloveFeed::connectionEnded() {}

FeedStats FoxgloveFeed::stats() const { return server_->stats(); }

}  // namespace wenlox::tools::formats
