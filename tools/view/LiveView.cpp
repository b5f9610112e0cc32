// The view's server: the one translation unit that sees Boost.Beast.
#include "LiveView.h"

// First: it tells Boost.Asio which Windows it builds for.
#include "tools/view/platform/AsioTarget.h"

#include <algorithm>
#include <atomic>
#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <chrono>
#include <deque>
#include <future>
#include <map>
#include <optional>
#include <stdexcept>
#include <thread>
#include <utility>

#include "FeedHub.h"
#include "MeshCatalog.h"
#include "RecordInbox.h"
#include "ViewControl.h"
#include "ViewRouter.h"
#include "records/Records.h"
#include "tools/common/ToolError.h"
#include "tools/view/platform/ProcessLimits.h"

namespace wenlox::tools::view {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;

namespace {

// How long a step may wait before it goes to the browsers: well under a
// display frame, and long enough that a fast stream is framed in batches.
constexpr auto kDrainPeriod = std::chrono::milliseconds(10);
constexpr auto kHttpTimeout = std::chrono::seconds(30);
// A request's header has this long to arrive whole: a client that sends part
// of one and waits holds a session slot no longer.
constexpr auto kHeaderTimeout = std::chrono::seconds(5);
constexpr std::size_t kMaxBrowsers = 64;
// Descriptors the view leaves to the rest of the process whatever its
// browsers do: the receive port, its connections and their recordings.
constexpr std::size_t kReservedDescriptors = 64;
// A session may hold two: its socket and the file it sends.
constexpr std::size_t kDescriptorsPerSession = 2;
// Accept failures (the process or the system out of descriptors) are retried
// after a pause that doubles up to the longest, and reported once per interval.
constexpr auto kFirstAcceptPause = std::chrono::milliseconds(10);
constexpr auto kLongestAcceptPause = std::chrono::seconds(1);
constexpr auto kAcceptReportInterval = std::chrono::seconds(10);
constexpr const char* kServerName = "wenlox-view";
constexpr const char* kPagePolicy =
    "default-src 'self'; img-src 'self' data: blob:; connect-src 'self' data: blob:; "
    "style-src 'self' 'unsafe-inline'; object-src 'none'; frame-ancestors 'none'";

class FeedSession;
class HttpSession;

// One of the bounded number of open connections; the slot is free again when
// its holder lets it go or is destroyed.
class SessionSlot {
public:
    explicit SessionSlot(std::size_t* open) : open_(open) { ++*open_; }
    SessionSlot(SessionSlot&& other) noexcept : open_(std::exchange(other.open_, nullptr)) {}
    SessionSlot& operator=(SessionSlot&&) = delete;
    SessionSlot(const SessionSlot&) = delete;
    ~SessionSlot() { release(); }
    void release() {
        if (open_) --*open_;
        open_ = nullptr;
    }

private:
    std::size_t* open_;
};

// What the sessions share; lives on (and is only touched from) the server thread.
struct Core {
    Core(const ViewOptions& options)
        : meshes(options.meshDir),
          router(options.webDir, meshes, isLoopbackAddress(options.address)),
          hub(options.replay ? FeedMode::replay : FeedMode::live,
              FeedLimits{options.historyMs, options.historyBytes, options.clientFrames,
                         options.clientBytes},
              &meshes),
          inbox(InboxLimits{}),
          sendBufferBytes(options.sendBufferBytes),
          replay(options.replay) {}

    MeshCatalog meshes;
    ViewRouter router;
    FeedHub hub;
    RecordInbox inbox;
    int sendBufferBytes;
    bool replay;
    std::function<void(const ViewControl&)> onControl;
    std::map<FeedHub::ClientId, std::weak_ptr<FeedSession>> sessions;
    uint64_t browsersLetGo = 0;
    std::size_t openSessions = 0;  // HTTP and WebSocket, counted by their slots
    // Sessions in the order they began to wait for a request header: the
    // oldest waiting one gives its slot up when a new client finds none free.
    std::deque<std::weak_ptr<HttpSession>> waiting;
};

class FeedSession : public std::enable_shared_from_this<FeedSession> {
public:
    FeedSession(tcp::socket socket, SessionSlot slot, Core& core)
        : ws_(std::move(socket)), slot_(std::move(slot)), core_(core) {}

    void start(http::request<http::empty_body> request) {
        beast::get_lowest_layer(ws_).expires_never();
        if (core_.sendBufferBytes > 0) {
            beast::error_code ignored;
            beast::get_lowest_layer(ws_).socket().set_option(
                asio::socket_base::send_buffer_size(core_.sendBufferBytes), ignored);
        }
        // A page only listens, so it is pinged to tell a quiet page from a gone one.
        websocket::stream_base::timeout timeouts{};
        timeouts.handshake_timeout = std::chrono::seconds(30);
        timeouts.idle_timeout = std::chrono::seconds(60);
        timeouts.keep_alive_pings = true;
        ws_.set_option(timeouts);
        ws_.set_option(websocket::stream_base::decorator([](websocket::response_type& response) {
            response.set(http::field::server, kServerName);
        }));
        ws_.read_message_max(64 * 1024);
        ws_.async_accept(request, [self = shared_from_this()](beast::error_code error) {
            self->onAccept(error);
        });
    }

    void pump() {
        Mailbox* box = core_.hub.mailbox(id_);
        if (box && box->overBudget()) {
            ++core_.browsersLetGo;
            return close();
        }
        if (closed_ || !box || box->writing() || box->empty()) return;
        SharedMessage text = box->startWrite();
        ws_.text(true);
        ws_.async_write(asio::buffer(*text),
                        [self = shared_from_this(), text](beast::error_code error, std::size_t) {
                            self->onWrite(error);
                        });
    }

private:
    void onAccept(beast::error_code error) {
        if (error) return;
        id_ = core_.hub.join();
        core_.sessions[id_] = weak_from_this();
        readNext();
        pump();
    }

    void onWrite(beast::error_code error) {
        if (error) return close();
        if (Mailbox* box = core_.hub.mailbox(id_)) box->finishWrite();
        pump();
    }

    // Reading keeps pings, pongs and the close going, and takes the page's
    // control messages.
    void readNext() {
        ws_.async_read(incoming_,
                       [self = shared_from_this()](beast::error_code error, std::size_t length) {
                           if (error) return self->close();
                           if (self->ws_.got_text()) self->takeControl();
                           self->incoming_.consume(length);
                           self->readNext();
                       });
    }

    void takeControl() {
        if (incoming_.size() > kMaxControlBytes) return;
        const std::string_view text(static_cast<const char*>(incoming_.data().data()),
                                    incoming_.size());
        std::optional<ViewControl> control = parseViewControl(text);
        if (!control) return;
        if (core_.onControl) return core_.onControl(*control);
        if (core_.replay || toldLive_) return;
        toldLive_ = true;
        if (Mailbox* box = core_.hub.mailbox(id_))
            box->pushKept(std::make_shared<const std::string>(noticeMessage(kLiveControlNotice)));
        pump();
    }

    // What the browser had queued is freed here; the socket is closed too, so
    // that a write to a browser that never reads ends now and takes the
    // session with it.
    void close() {
        if (closed_) return;
        closed_ = true;
        core_.hub.leave(id_);
        core_.sessions.erase(id_);
        beast::error_code ignored;
        beast::get_lowest_layer(ws_).socket().close(ignored);
        platform::returnFreedMemory();
    }

    websocket::stream<beast::tcp_stream> ws_;
    SessionSlot slot_;
    Core& core_;
    beast::flat_buffer incoming_;
    FeedHub::ClientId id_ = 0;
    bool closed_ = false;
    bool toldLive_ = false;
};

template <class Response>
void setCommonHeaders(Response& response, const std::string& contentType, bool keepAlive) {
    response.set(http::field::server, kServerName);
    response.set(http::field::content_type, contentType);
    response.set(http::field::cache_control, "no-cache");
    response.set("X-Content-Type-Options", "nosniff");
    response.set("Referrer-Policy", "no-referrer");
    if (contentType.rfind("text/html", 0) == 0)
        response.set("Content-Security-Policy", kPagePolicy);
    response.keep_alive(keepAlive);
}

class HttpSession : public std::enable_shared_from_this<HttpSession> {
public:
    HttpSession(tcp::socket socket, Core& core)
        : stream_(std::move(socket)), slot_(&core.openSessions), core_(core) {}

    void start() { readRequest(); }

    bool waitingForHeader() const { return waitingForHeader_; }

    // Gives the slot up for a newer client: the socket closes now, the
    // session ends with the read it was waiting in.
    void evict() {
        waitingForHeader_ = false;
        slot_.release();
        beast::error_code ignored;
        stream_.socket().close(ignored);
    }

private:
    void readRequest() {
        parser_.emplace();
        parser_->header_limit(16 * 1024);
        stream_.expires_after(kHeaderTimeout);
        waitingForHeader_ = true;
        core_.waiting.push_back(weak_from_this());
        http::async_read_header(stream_, buffer_, *parser_,
                                [self = shared_from_this()](beast::error_code error, std::size_t) {
                                    self->onHeader(error);
                                });
    }

    void onHeader(beast::error_code error) {
        waitingForHeader_ = false;
        if (error) return shutDown();
        // The view takes no request bodies: what a GET or HEAD carries is read
        // (within the parser's body limit) and ignored; other methods are refused.
        stream_.expires_after(kHttpTimeout);
        http::async_read(stream_, buffer_, *parser_,
                         [self = shared_from_this()](beast::error_code error, std::size_t) {
                             self->onRead(error);
                         });
    }

    void onRead(beast::error_code error) {
        if (error) return shutDown();
        http::request<http::empty_body> request = parser_->release();
        ViewRequest asked;
        asked.method = std::string(request.method_string());
        asked.target = std::string(request.target());
        asked.host = std::string(request[http::field::host]);
        asked.hostHeaders = static_cast<int>(request.count(http::field::host));
        asked.origin = std::string(request[http::field::origin]);
        asked.upgrade = websocket::is_upgrade(request);
        ViewReply reply = core_.router.route(asked);
        if (reply.acceptFeed && core_.sessions.size() >= kMaxBrowsers)
            reply = ViewReply{503, "text/plain; charset=utf-8", "too many browsers\n", {}, false};
        if (reply.acceptFeed) {
            auto session =
                std::make_shared<FeedSession>(stream_.release_socket(), std::move(slot_), core_);
            session->start(std::move(request));
            return;
        }
        const bool head = request.method() == http::verb::head;
        if (reply.status == 200 && sendFile(reply, request, head)) return;
        if (reply.status == 200)
            reply = ViewReply{404, "text/plain; charset=utf-8", "unreadable\n", {}, false};
        sendText(reply, request, head);
    }

    bool sendFile(const ViewReply& reply, const http::request<http::empty_body>& request,
                  bool head) {
        beast::error_code error;
        http::file_body::value_type body;
        body.open(reply.file.string().c_str(), beast::file_mode::scan, error);
        if (error) return false;
        auto response = std::make_shared<http::response<http::file_body>>(
            std::piecewise_construct, std::make_tuple(std::move(body)),
            std::make_tuple(http::status::ok, request.version()));
        setCommonHeaders(*response, reply.contentType, request.keep_alive());
        response->prepare_payload();
        if (head) {
            auto headOnly = std::make_shared<http::response<http::empty_body>>(http::status::ok,
                                                                               request.version());
            headOnly->base() = response->base();
            return send(headOnly), true;
        }
        send(response);
        return true;
    }

    void sendText(const ViewReply& reply, const http::request<http::empty_body>& request,
                  bool head) {
        auto response = std::make_shared<http::response<http::string_body>>(
            static_cast<http::status>(reply.status), request.version());
        setCommonHeaders(*response, reply.contentType, request.keep_alive());
        response->body() = head ? std::string() : reply.body;
        response->prepare_payload();
        send(response);
    }

    template <class Response>
    void send(std::shared_ptr<Response> response) {
        http::async_write(
            stream_, *response,
            [self = shared_from_this(), response](beast::error_code error, std::size_t) {
                if (error || !response->keep_alive()) return self->shutDown();
                self->readRequest();
            });
    }

    void shutDown() {
        beast::error_code ignored;
        stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
    }

    beast::tcp_stream stream_;
    SessionSlot slot_;
    Core& core_;
    beast::flat_buffer buffer_;
    std::optional<http::request_parser<http::empty_body>> parser_;
    bool waitingForHeader_ = false;
};

// Frees a slot by closing the session that has waited longest for a header.
bool evictOldestWaiting(Core& core) {
    while (!core.waiting.empty()) {
        std::shared_ptr<HttpSession> session = core.waiting.front().lock();
        core.waiting.pop_front();
        if (session && session->waitingForHeader()) {
            session->evict();
            return true;
        }
    }
    return false;
}

// The waiting list holds an entry per request read; those of sessions gone
// or served are dropped once they outnumber the slots.
void pruneWaiting(Core& core, std::size_t slots) {
    if (core.waiting.size() <= 2 * slots) return;
    std::deque<std::weak_ptr<HttpSession>> still;
    for (auto& entry : core.waiting) {
        auto session = entry.lock();
        if (session && session->waitingForHeader()) still.push_back(entry);
    }
    core.waiting.swap(still);
}

tcp::endpoint resolveEndpoint(asio::io_context& io, const ViewOptions& options) {
    tcp::resolver resolver(io);
    beast::error_code error;
    auto results = resolver.resolve(options.address, std::to_string(options.port),
                                    tcp::resolver::passive | tcp::resolver::numeric_service, error);
    if (error || results.empty())
        throw ToolError("serve the live view on",
                        options.address + ":" + std::to_string(options.port),
                        error ? error.message() : "the address resolves to nothing");
    return results.begin()->endpoint();
}

}  // namespace

class LiveView::Server {
public:
    explicit Server(const ViewOptions& options)
        : options_(options),
          core_(options),
          acceptor_(io_),
          drainTimer_(io_),
          acceptPauseTimer_(io_),
          slots_(sessionSlots(options)) {
        listen();
        acceptNext();
        scheduleDrain();
        thread_ = std::thread([this] { io_.run(); });
    }

    ~Server() {
        stopping_ = true;
        io_.stop();
        if (thread_.joinable()) thread_.join();
    }

    uint16_t port() const { return port_; }
    std::string url() const {
        bool ipv6 = options_.address.find(':') != std::string::npos;
        std::string host = ipv6 ? "[" + options_.address + "]" : options_.address;
        return "http://" + host + ":" + std::to_string(port_) + "/";
    }

    RecordInbox& inbox() { return core_.inbox; }

    void setControlHandler(std::function<void(const ViewControl&)> handler) {
        asio::post(io_, [this, handler = std::move(handler)] { core_.onControl = handler; });
    }

    ViewStats stats() {
        auto promise = std::make_shared<std::promise<ViewStats>>();
        std::future<ViewStats> answer = promise->get_future();
        asio::post(io_, [this, promise] { promise->set_value(collectStats()); });
        if (answer.wait_for(std::chrono::seconds(1)) != std::future_status::ready) return {};
        return answer.get();
    }

private:
    void listen() {
        tcp::endpoint endpoint = resolveEndpoint(io_, options_);
        beast::error_code error;
        acceptor_.open(endpoint.protocol(), error);
        if (!error) acceptor_.set_option(asio::socket_base::reuse_address(true), error);
        if (!error) acceptor_.bind(endpoint, error);
        if (!error) acceptor_.listen(asio::socket_base::max_listen_connections, error);
        if (error)
            throw ToolError("serve the live view on",
                            options_.address + ":" + std::to_string(options_.port),
                            error.message());
        port_ = acceptor_.local_endpoint().port();
    }

    static std::size_t sessionSlots(const ViewOptions& options) {
        std::size_t limit = platform::descriptorLimit();
        std::size_t available = limit > kReservedDescriptors
                                    ? (limit - kReservedDescriptors) / kDescriptorsPerSession
                                    : 0;
        return std::max<std::size_t>(1, std::min(options.maxConnections, available));
    }

    void acceptNext() {
        acceptor_.async_accept([this](beast::error_code error, tcp::socket socket) {
            if (error == asio::error::operation_aborted) return;
            if (error) return acceptFailed(error);
            acceptPause_ = std::chrono::milliseconds(0);
            admit(std::move(socket));
            acceptNext();
        });
    }

    void admit(tcp::socket socket) {
        pruneWaiting(core_, slots_);
        if (core_.openSessions >= slots_ && !evictOldestWaiting(core_)) {
            ++refused_;
            beast::error_code ignored;
            socket.close(ignored);
            return;
        }
        std::make_shared<HttpSession>(std::move(socket), core_)->start();
    }

    void acceptFailed(const beast::error_code& error) {
        ++acceptFailures_;
        const auto now = std::chrono::steady_clock::now();
        if (!lastAcceptReport_ || now - *lastAcceptReport_ >= kAcceptReportInterval) {
            if (options_.report)
                options_.report("live view: " + std::to_string(acceptFailures_) +
                                (acceptFailures_ == 1 ? " connection" : " connections") +
                                " could not be accepted (" + error.message() +
                                "); retrying, reported again at most every " +
                                std::to_string(kAcceptReportInterval.count()) + " s");
            acceptFailures_ = 0;
            lastAcceptReport_ = now;
        }
        acceptPause_ = std::clamp<std::chrono::milliseconds>(2 * acceptPause_, kFirstAcceptPause,
                                                             kLongestAcceptPause);
        acceptPauseTimer_.expires_after(acceptPause_);
        acceptPauseTimer_.async_wait([this](beast::error_code waitError) {
            if (!waitError) acceptNext();
        });
    }

    void scheduleDrain() {
        drainTimer_.expires_after(kDrainPeriod);
        drainTimer_.async_wait([this](beast::error_code error) {
            if (error) return;
            drain();
            scheduleDrain();
        });
    }

    void drain() {
        core_.inbox.takeAll(batch_);
        const bool whole = batch_.replay([this](const FeedEvent& event) {
            core_.hub.apply(event);
            return !stopping_.load(std::memory_order_relaxed);
        });
        if (!whole) return;
        core_.hub.endOfBatch();
        std::vector<std::shared_ptr<FeedSession>> live;
        for (auto& entry : core_.sessions)
            if (auto session = entry.second.lock()) live.push_back(session);
        for (auto& session : live) session->pump();
    }

    ViewStats collectStats() {
        ViewStats stats;
        stats.browsers = core_.sessions.size();
        stats.framesSent = core_.hub.framesSent();
        stats.browsersLetGo = core_.browsersLetGo;
        stats.openSessions = core_.openSessions;
        stats.sessionSlots = slots_;
        stats.connectionsRefused = refused_;
        for (FeedHub::ClientId id : core_.hub.clients())
            if (Mailbox* box = core_.hub.mailbox(id))
                stats.droppedFrames.push_back(box->droppedFrames());
        InboxDrops dropped = core_.inbox.dropped();
        stats.droppedSamples = dropped.samples;
        stats.droppedRecords = dropped.controls;
        return stats;
    }

    ViewOptions options_;
    // The core outlives the io_context, whose destructor destroys the pending
    // handlers that still hold sessions.
    Core core_;
    asio::io_context io_;
    tcp::acceptor acceptor_;
    asio::steady_timer drainTimer_;
    asio::steady_timer acceptPauseTimer_;
    std::size_t slots_;
    std::chrono::milliseconds acceptPause_{0};
    uint64_t acceptFailures_ = 0;  // since the last report
    std::optional<std::chrono::steady_clock::time_point> lastAcceptReport_;
    uint64_t refused_ = 0;
    InboxBatch batch_;  // kept between drains for its storage
    uint16_t port_ = 0;
    // Set by the destructor, so that a drain of a large batch ends at once.
    std::atomic<bool> stopping_{false};
    std::thread thread_;
};

LiveView::LiveView(const ViewOptions& options) : server_(std::make_unique<Server>(options)) {}
LiveView::~LiveView() = default;

uint16_t LiveView::port() const { return server_->port(); }
std::string LiveView::url() const { return server_->url(); }

// 0 is the connection of a caller that names none: the one that started last.
int LiveView::resolve(int connection) const {
    return connection == 0 ? newestConnection_.load() : connection;
}

void LiveView::connectionStarted(int connection) {
    if (connection != 0) newestConnection_ = connection;
    server_->inbox().push(RunStarted{resolve(connection)});
}

void LiveView::record(const SimData& record, int connection) {
    connection = resolve(connection);
    if (record.getType() == kCoordinateType) {
        server_->inbox().push(
            sampleFromRecord(static_cast<const CoordinateData&>(record), connection));
        return;
    }
    FeedEvent event;
    if (eventFromRecord(record, &event, connection)) server_->inbox().push(std::move(event));
}

void LiveView::connectionEnded(int connection) {
    server_->inbox().push(RunEnded{resolve(connection)});
}

void LiveView::sourceState(const SourceState& state) { server_->inbox().push(state); }

void LiveView::setControlHandler(std::function<void(const ViewControl&)> handler) {
    server_->setControlHandler(std::move(handler));
}

ViewStats LiveView::stats() const { return server_->stats(); }

}  // namespace wenlox::tools::view
