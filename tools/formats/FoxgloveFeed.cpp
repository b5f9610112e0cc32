#include "FoxgloveFeed.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <optional>
#include <type_traits>
#include <variant>

#include "FeedProtocol.h"
#include "FeedRoom.h"
#include "records/Records.h"

namespace wenlox::tools::formats {

namespace {

constexpr std::size_t kMaxClients = 64;

template <std::size_t Width>
void putText(char (&field)[Width], const std::string& text) {
    std::memset(field, 0, Width);
    std::memcpy(field, text.data(), std::min(text.size(), Width));
}

// The inbox's copies of the records, as the room's channels read them.
SimInitializationData recordOf(const SimulationInfo& simulation) {
    SimInitializationData record;
    record.time = simulation.time;
    putText(record.simulationName, simulation.name);
    record.duration = simulation.duration;
    record.objectCount = static_cast<uint8_t>(simulation.objectCount);
    return record;
}

ObjectInitializationData recordOf(const ObjectInfo& object) {
    ObjectInitializationData record;
    record.time = object.time;
    record.objectIndex = static_cast<uint8_t>(object.index);
    record.parentIndex = static_cast<uint8_t>(object.parent);
    putText(record.meshName, object.meshName);
    putText(record.objectName, object.objectName);
    std::memcpy(record.geometry, object.geometry, sizeof record.geometry);
    record.updateRate = static_cast<uint8_t>(object.updateRate);
    return record;
}

CoordinateData recordOf(const CoordinateSample& sample) {
    CoordinateData record;
    record.time = sample.time;
    record.objectIndex = sample.index;
    std::memcpy(record.attributes, sample.attributes, sizeof record.attributes);
    std::memcpy(record.values, sample.values, sizeof record.values);
    return record;
}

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
// the inbox every tick, the run it follows only. The inbox, shared with the view
// where both are served, has its bounds: a repeated simulation or object record
// replaces the one it repeats, and past its bounds records are dropped and counted.
class FeedSite : public web::WebSite {
public:
    explicit FeedSite(const FeedOptions& options)
        : room(options.messages, web::MailboxLimits{options.clientMessages, options.clientBytes}),
          inbox(options.inbox ? options.inbox : std::make_shared<RecordInbox>()),
          reader(options.inbox ? options.inboxReader : 0) {}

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
        inbox->takeAll(reader, batches_);
        struct Taker {
            FeedSite& site;
            bool operator()(const CoordinateSample& sample) const {
                if (site.follows(sample.connection)) site.take(sample);
                return !site.stopping.load(std::memory_order_relaxed);
            }
            bool operator()(const FeedEvent& event) const {
                std::visit([this](const auto& held) { site.take(held); }, event);
                return !site.stopping.load(std::memory_order_relaxed);
            }
        };
        for (const auto& batch : batches_)
            if (!batch->replay(Taker{*this})) return;
        // /tf goes out as one message per time stamp: the open one is complete once
        // the inbox has been drained.
        room.flush();
    }

    FeedRoom room;
    std::shared_ptr<RecordInbox> inbox;
    RecordInbox::Reader reader;
    // Set before the server stops, so that a drain of a large batch ends at once.
    std::atomic<bool> stopping{false};

private:
    bool follows(int connection) const { return followed_ && *followed_ == connection; }
    void take(const RunStarted& started) {
        if (followed_) return;
        followed_ = started.connection;
        room.runStarted();
    }
    void take(const SimulationInfo& simulation) {
        if (follows(simulation.connection)) room.record(recordOf(simulation));
    }
    void take(const ObjectInfo& object) {
        if (follows(object.connection)) room.record(recordOf(object));
    }
    void take(const CoordinateSample& sample) { room.record(recordOf(sample)); }
    void take(const RunEnded& ended) {
        if (follows(ended.connection)) followed_.reset();
    }
    void take(const SourceState&) {}

    InboxBatches batches_;         // kept between ticks for their storage
    std::optional<int> followed_;  // the connection whose run is shown
};

}  // namespace

class FoxgloveFeed::Server {
public:
    explicit Server(const FeedOptions& options)
        : site_(options), server_(std::in_place, serverOptions(options), site_) {}
    ~Server() {
        site_.stopping = true;
        server_.reset();
    }

    uint16_t port() const { return server_->port(); }
    std::string url() const { return server_->url("ws"); }
    std::string accessNotice() const { return server_->accessNotice(); }
    RecordInbox& inbox() { return *site_.inbox; }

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
        const InboxDrops dropped = site_.inbox->dropped();
        stats.droppedRecords = dropped.samples + dropped.controls;
        return stats;
    }

    // The site outlives the server, whose thread calls into it.
    FeedSite site_;
    std::optional<web::WebServer> server_;
};

FoxgloveFeed::FoxgloveFeed(const FeedOptions& options)
    : server_(std::make_unique<Server>(options)), handOver_(server_->inbox()) {}
FoxgloveFeed::~FoxgloveFeed() = default;

uint16_t FoxgloveFeed::port() const { return server_->port(); }
std::string FoxgloveFeed::url() const { return server_->url(); }
std::string FoxgloveFeed::accessNotice() const { return server_->accessNotice(); }

void FoxgloveFeed::connectionStarted(int connection) { handOver_.connectionStarted(connection); }
void FoxgloveFeed::record(const SimData& record, int connection) {
    handOver_.record(record, connection);
}
void FoxgloveFeed::connectionEnded(int connection) { handOver_.connectionEnded(connection); }

FeedStats FoxgloveFeed::stats() const { return server_->stats(); }

}  // namespace wenlox::tools::formats
