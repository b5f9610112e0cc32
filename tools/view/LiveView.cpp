#include "LiveView.h"

#include <atomic>
#include <optional>
#include <set>
#include <utility>

#include "FeedHub.h"
#include "ViewControl.h"
#include "ViewRoutes.h"
#include "tools/outlets/RecordInbox.h"
#include "tools/web/MeshCatalog.h"

namespace wenlox::tools::view {

namespace {

constexpr std::size_t kMaxBrowsers = 64;

web::WebServerOptions serverOptions(const ViewOptions& options) {
    web::WebServerOptions server;
    server.what = "live view";
    server.address = options.address;
    server.port = options.port;
    server.serverName = "wenlox-view";
    server.maxConnections = options.maxConnections;
    server.maxClients = kMaxBrowsers;
    server.readMessageMax = 64 * 1024;
    server.sendBufferBytes = options.sendBufferBytes;
    server.access = options.access;
    server.report = options.report;
    return server;
}

// The view on the web server: its routes, and a hub fed from the inbox every tick.
class ViewSite : public web::WebSite {
public:
    explicit ViewSite(const ViewOptions& options)
        : meshes(options.meshDir),
          routes(options.webDir, meshes),
          hub(options.replay ? FeedMode::replay : FeedMode::live,
              FeedLimits{options.historyMs, options.historyBytes, options.clientFrames,
                         options.clientBytes},
              &meshes),
          inbox(options.inbox ? options.inbox : std::make_shared<RecordInbox>()),
          reader(options.inbox ? options.inboxReader : 0),
          replay(options.replay) {}

    web::SiteReply route(const std::string& target, bool upgrade) override {
        return routes.route(target, upgrade);
    }
    ClientId join() override { return hub.join(); }
    void leave(ClientId client) override {
        hub.leave(client);
        toldLive_.erase(client);
    }
    web::Mailbox* mailbox(ClientId client) override { return hub.mailbox(client); }

    void said(ClientId client, std::string_view text) override {
        if (text.size() > kMaxControlBytes) return;
        std::optional<ViewControl> control = parseViewControl(text);
        if (!control) return;
        if (onControl) return onControl(*control);
        if (replay || !toldLive_.insert(client).second) return;
        if (web::Mailbox* box = hub.mailbox(client))
            box->pushKept(std::make_shared<const std::string>(noticeMessage(kLiveControlNotice)));
    }

    void tick() override {
        inbox->takeAll(reader, batches_);
        for (const auto& batch : batches_) {
            const bool whole = batch->replay([this](const FeedEvent& event) {
                hub.apply(event);
                return !stopping.load(std::memory_order_relaxed);
            });
            if (!whole) return;
        }
        hub.endOfBatch();
    }

    MeshCatalog meshes;
    ViewRoutes routes;
    FeedHub hub;
    std::shared_ptr<RecordInbox> inbox;
    RecordInbox::Reader reader;
    bool replay;
    std::function<void(const ViewControl&)> onControl;
    // Set before the server stops, so that a drain of a large batch ends at once.
    std::atomic<bool> stopping{false};

private:
    InboxBatches batches_;  // kept between ticks for its storage
    std::set<ClientId> toldLive_;
};

}  // namespace

class LiveView::Server {
public:
    explicit Server(const ViewOptions& options)
        : site_(options), server_(std::in_place, serverOptions(options), site_) {}
    ~Server() {
        site_.stopping = true;
        server_.reset();
    }

    uint16_t port() const { return server_->port(); }
    std::string url() const { return server_->url("http"); }
    std::string accessNotice() const { return server_->accessNotice(); }
    RecordInbox& inbox() { return *site_.inbox; }

    void setControlHandler(std::function<void(const ViewControl&)> handler) {
        server_->post([this, handler = std::move(handler)] { site_.onControl = handler; });
    }

    ViewStats stats() {
        ViewStats stats;
        if (!server_->call([&] { stats = collectStats(); })) return {};
        return stats;
    }

private:
    ViewStats collectStats() {
        ViewStats stats;
        const web::WebServerStats served = server_->stats();
        stats.browsers = served.clients;
        stats.framesSent = site_.hub.framesSent();
        stats.browsersLetGo = served.clientsLetGo;
        stats.openSessions = served.openSessions;
        stats.sessionSlots = served.sessionSlots;
        stats.connectionsRefused = served.connectionsRefused;
        for (FeedHub::ClientId id : site_.hub.clients())
            if (web::Mailbox* box = site_.hub.mailbox(id))
                stats.droppedFrames.push_back(box->droppedFrames());
        InboxDrops dropped = site_.inbox->dropped();
        stats.droppedSamples = dropped.samples;
        stats.droppedRecords = dropped.controls;
        return stats;
    }

    // The site outlives the server, whose thread calls into it.
    ViewSite site_;
    std::optional<web::WebServer> server_;
};

LiveView::LiveView(const ViewOptions& options)
    : server_(std::make_unique<Server>(options)), handOver_(server_->inbox()) {}
LiveView::~LiveView() = default;

uint16_t LiveView::port() const { return server_->port(); }
std::string LiveView::url() const { return server_->url(); }
std::string LiveView::accessNotice() const { return server_->accessNotice(); }

void LiveView::connectionStarted(int connection) { handOver_.connectionStarted(connection); }
void LiveView::record(const SimData& record, int connection) {
    handOver_.record(record, connection);
}
void LiveView::connectionEnded(int connection) { handOver_.connectionEnded(connection); }

void LiveView::sourceState(const SourceState& state) { server_->inbox().push(state); }

void LiveView::setControlHandler(std::function<void(const ViewControl&)> handler) {
    server_->setControlHandler(std::move(handler));
}

ViewStats LiveView::stats() const { return server_->stats(); }

}  // namespace wenlox::tools::view
