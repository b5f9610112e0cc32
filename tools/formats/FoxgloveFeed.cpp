// The feed's server: the one translation unit of the formats that sees Boost.Beast.
#include "FoxgloveFeed.h"

// First: it tells Boost.Asio which Windows it builds for.
#include "tools/view/platform/AsioTarget.h"

#include <array>
#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <chrono>
#include <future>
#include <map>
#include <optional>
#include <thread>

#include "FeedAdmission.h"
#include "FeedInbox.h"
#include "FeedProtocol.h"
#include "FeedRoom.h"
#include "tools/view/LiveView.h"

namespace wenlox::tools::formats {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;

namespace {

// How long records may wait before they go to the clients: well under a display frame.
constexpr auto kDrainPeriod = std::chrono::milliseconds(10);
constexpr auto kHttpTimeout = std::chrono::seconds(30);
constexpr std::size_t kMaxClients = 64;
constexpr std::size_t kInboxCoordinates = 1u << 20;
constexpr const char* kServerName = "wenlox-feed";

class FeedSession;

// What the sessions share; lives on (and is only touched from) the server thread.
struct Core {
    Core(const FeedOptions& options)
        : room(options.messages, options.clientMessages),
          inbox(kInboxCoordinates),
          loopbackOnly(view::isLoopbackAddress(options.address)),
          allowedOrigins(options.allowedOrigins) {}

    FeedRoom room;
    FeedInbox inbox;
    bool loopbackOnly;
    std::vector<std::string> allowedOrigins;
    std::map<FeedRoom::ClientId, std::weak_ptr<FeedSession>> sessions;
};

class FeedSession : public std::enable_shared_from_this<FeedSession> {
public:
    FeedSession(tcp::socket socket, Core& core) : ws_(std::move(socket)), core_(core) {}

    void start(http::request<http::empty_body> request) {
        beast::get_lowest_layer(ws_).expires_never();
        websocket::stream_base::timeout timeouts{};
        timeouts.handshake_timeout = std::chrono::seconds(30);
        timeouts.idle_timeout = std::chrono::seconds(60);
        timeouts.keep_alive_pings = true;
        ws_.set_option(timeouts);
        ws_.set_option(websocket::stream_base::decorator([](websocket::response_type& response) {
            response.set(http::field::server, kServerName);
            response.set(http::field::sec_websocket_protocol, std::string(kFeedSubprotocol));
        }));
        ws_.read_message_max(64 * 1024);
        ws_.async_accept(request, [self = shared_from_this()](beast::error_code error) {
            self->onAccept(error);
        });
    }

    void pump() {
        ClientQueue* queue = core_.room.queue(id_);
        if (closed_ || !queue) return;
        if (queue->overflowed()) return close(true);
        if (queue->writing() || queue->empty()) return;
        const OutgoingMessage& message = queue->startWrite();
        SharedText payload = message.payload;
        auto done = [self = shared_from_this(), payload](beast::error_code error, std::size_t) {
            self->onWrite(error);
        };
        ws_.binary(message.binary);
        if (!message.binary) return ws_.async_write(asio::buffer(*payload), std::move(done));
        putMessageDataHeader(header_.data(), message.subscriptionId, message.time);
        std::array<asio::const_buffer, 2> buffers{asio::buffer(header_), asio::buffer(*payload)};
        ws_.async_write(buffers, std::move(done));
    }

private:
    void onAccept(beast::error_code error) {
        if (error) return;
        id_ = core_.room.join();
        core_.sessions[id_] = weak_from_this();
        readNext();
        pump();
    }

    void onWrite(beast::error_code error) {
        if (error) return close(false);
        if (ClientQueue* queue = core_.room.queue(id_)) queue->finishWrite();
        pump();
    }

    void readNext() {
        ws_.async_read(incoming_,
                       [self = shared_from_this()](beast::error_code error, std::size_t length) {
                           if (error) return self->close(false);
                           if (self->ws_.got_text()) {
                               std::string text = beast::buffers_to_string(self->incoming_.data());
                               self->core_.room.clientSaid(self->id_, text);
                           }
                           self->incoming_.consume(length);
                           self->readNext();
                           self->pump();
                       });
    }

    // `hangUp`: the client fell too far behind; the socket is closed so that its pending
    // operations end and the session goes away.
    void close(bool hangUp) {
        if (closed_) return;
        closed_ = true;
        core_.room.leave(id_);
        core_.sessions.erase(id_);
        if (hangUp) {
            beast::error_code ignored;
            beast::get_lowest_layer(ws_).socket().close(ignored);
        }
    }

    websocket::stream<beast::tcp_stream> ws_;
    Core& core_;
    beast::flat_buffer incoming_;
    std::array<unsigned char, kMessageDataHeaderLength> header_{};
    FeedRoom::ClientId id_ = 0;
    bool closed_ = false;
};

class HttpSession : public std::enable_shared_from_this<HttpSession> {
public:
    HttpSession(tcp::socket socket, Core& core) : stream_(std::move(socket)), core_(core) {}

    void start() {
        parser_.emplace();
        parser_->header_limit(16 * 1024);
        stream_.expires_after(kHttpTimeout);
        http::async_read(stream_, buffer_, *parser_,
                         [self = shared_from_this()](beast::error_code error, std::size_t) {
                             self->onRead(error);
                         });
    }

private:
    void onRead(beast::error_code error) {
        if (error) return;
        http::request<http::empty_body> request = parser_->release();
        FeedRequest asked;
        asked.host = std::string(request[http::field::host]);
        asked.origin = std::string(request[http::field::origin]);
        asked.protocols = std::string(request[http::field::sec_websocket_protocol]);
        asked.upgrade = websocket::is_upgrade(request);
        FeedAdmission admission = admitFeedClient(asked, core_.loopbackOnly, core_.allowedOrigins);
        if (admission.status == 101 && core_.sessions.size() >= kMaxClients)
            admission = FeedAdmission{503, "too many clients"};
        if (admission.status == 101) {
            std::make_shared<FeedSession>(stream_.release_socket(), core_)
                ->start(std::move(request));
            return;
        }
        auto response = std::make_shared<http::response<http::string_body>>(
            static_cast<http::status>(admission.status), request.version());
        response->set(http::field::server, kServerName);
        response->set(http::field::content_type, "text/plain; charset=utf-8");
        response->body() = admission.reason + "\n";
        response->keep_alive(false);
        response->prepare_payload();
        http::async_write(stream_, *response,
                          [self = shared_from_this(), response](beast::error_code, std::size_t) {
                              beast::error_code ignored;
                              self->stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
                          });
    }

    beast::tcp_stream stream_;
    Core& core_;
    beast::flat_buffer buffer_;
    std::optional<http::request_parser<http::empty_body>> parser_;
};

std::string endpointText(const FeedOptions& options) {
    return options.address + ":" + std::to_string(options.port);
}

}  // namespace

class FoxgloveFeed::Server {
public:
    explicit Server(const FeedOptions& options)
        : options_(options), core_(options), acceptor_(io_), drainTimer_(io_) {
        listen();
        acceptNext();
        scheduleDrain();
        thread_ = std::thread([this] { io_.run(); });
    }

    ~Server() {
        io_.stop();
        if (thread_.joinable()) thread_.join();
    }

    uint16_t port() const { return port_; }
    std::string url() const {
        bool ipv6 = options_.address.find(':') != std::string::npos;
        std::string host = ipv6 ? "[" + options_.address + "]" : options_.address;
        return "ws://" + host + ":" + std::to_string(port_);
    }

    FeedInbox& inbox() { return core_.inbox; }

    FeedStats stats() {
        auto promise = std::make_shared<std::promise<FeedStats>>();
        std::future<FeedStats> answer = promise->get_future();
        asio::post(io_, [this, promise] { promise->set_value(collectStats()); });
        if (answer.wait_for(std::chrono::seconds(1)) != std::future_status::ready) return {};
        return answer.get();
    }

private:
    void listen() {
        tcp::resolver resolver(io_);
        beast::error_code error;
        auto results =
            resolver.resolve(options_.address, std::to_string(options_.port),
                             tcp::resolver::passive | tcp::resolver::numeric_service, error);
        if (error || results.empty())
            throw FeedSetupError(endpointText(options_),
                                 error ? error.message() : "the address resolves to nothing");
        tcp::endpoint endpoint = results.begin()->endpoint();
        acceptor_.open(endpoint.protocol(), error);
        if (!error) acceptor_.set_option(asio::socket_base::reuse_address(true), error);
        if (!error) acceptor_.bind(endpoint, error);
        if (!error) acceptor_.listen(asio::socket_base::max_listen_connections, error);
        if (error) throw FeedSetupError(endpointText(options_), error.message());
        port_ = acceptor_.local_endpoint().port();
    }

    void acceptNext() {
        acceptor_.async_accept([this](beast::error_code error, tcp::socket socket) {
            if (error == asio::error::operation_aborted) return;
            if (!error) {
                beast::error_code ignored;
                socket.set_option(tcp::no_delay(true), ignored);
                std::make_shared<HttpSession>(std::move(socket), core_)->start();
            }
            acceptNext();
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
        for (const FeedEvent& event : batch_) {
            if (std::holds_alternative<RunStart>(event)) {
                core_.room.runStarted();
                continue;
            }
            std::visit(
                [this](const auto& record) {
                    if constexpr (!std::is_same_v<std::decay_t<decltype(record)>, RunStart>)
                        core_.room.record(record);
                },
                event);
        }
        core_.room.flush();
        std::vector<std::shared_ptr<FeedSession>> live;
        for (auto& entry : core_.sessions)
            if (auto session = entry.second.lock()) live.push_back(session);
        for (auto& session : live) session->pump();
    }

    FeedStats collectStats() {
        // What was handed in before the question counts, so drain it first.
        drain();
        FeedStats stats;
        stats.clients = core_.sessions.size();
        stats.subscriptions = core_.room.subscriptionCount();
        for (FeedRoom::ClientId id : core_.room.clients())
            if (ClientQueue* queue = core_.room.queue(id))
                stats.droppedMessages.push_back(queue->dropped());
        stats.droppedRecords = core_.inbox.dropped();
        return stats;
    }

    FeedOptions options_;
    // The core outlives the io_context, whose destructor destroys the pending handlers
    // that still hold sessions.
    Core core_;
    asio::io_context io_;
    tcp::acceptor acceptor_;
    asio::steady_timer drainTimer_;
    std::vector<FeedEvent> batch_;
    uint16_t port_ = 0;
    std::thread thread_;
};

FoxgloveFeed::FoxgloveFeed(const FeedOptions& options)
    : server_(std::make_unique<Server>(options)) {}
FoxgloveFeed::~FoxgloveFeed() = default;

uint16_t FoxgloveFeed::port() const { return server_->port(); }
std::string FoxgloveFeed::url() const { return server_->url(); }

void FoxgloveFeed::connectionStarted(int) { server_->inbox().pushRunStart(); }
void FoxgloveFeed::record(const SimData& record) { server_->inbox().push(record); }
void FoxgloveFeed::connectionEnded() {}

FeedStats FoxgloveFeed::stats() const { return server_->stats(); }

}  // namespace wenlox::tools::formats
