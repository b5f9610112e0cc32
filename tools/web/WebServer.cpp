// The one translation unit of the tools that sees Boost.Beast.
#include "WebServer.h"

// First: it tells Boost.Asio which Windows it builds for.
#include "tools/web/platform/AsioTarget.h"

#include <algorithm>
#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <deque>
#include <future>
#include <map>
#include <optional>
#include <thread>
#include <utility>

#if WENLOX_WEB_TLS
#include <boost/asio/ssl.hpp>
#include <boost/beast/ssl.hpp>
#endif

#include "AccessToken.h"
#include "Admission.h"
#include "tools/common/ToolError.h"
#include "tools/web/platform/ProcessLimits.h"

namespace wenlox::tools::web {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;

namespace {

constexpr auto kBodyTimeout = std::chrono::seconds(30);
// A request's header (and, over TLS, the handshake before it) has this long to
// arrive whole: a client that sends part of one and waits holds a slot no longer.
constexpr auto kHeaderTimeout = std::chrono::seconds(5);
// Descriptors the server leaves to the rest of the process whatever its
// clients do: the receive port, its connections and their recordings.
constexpr std::size_t kReservedDescriptors = 64;
// A session may hold two: its socket and the file it sends.
constexpr std::size_t kDescriptorsPerSession = 2;
// Accept failures (the process or the system out of descriptors) are retried
// after a pause that doubles up to the longest, and reported once per interval.
constexpr auto kFirstAcceptPause = std::chrono::milliseconds(10);
constexpr auto kLongestAcceptPause = std::chrono::seconds(1);
constexpr auto kAcceptReportInterval = std::chrono::seconds(10);
constexpr const char* kPagePolicy =
    "default-src 'self'; img-src 'self' data: blob:; connect-src 'self' data: blob:; "
    "style-src 'self' 'unsafe-inline'; object-src 'none'; frame-ancestors 'none'";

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

// A session waiting for a request header, which may be let go for a newer client.
class Waiting {
public:
    virtual ~Waiting() = default;
    virtual bool waitingForHeader() const = 0;
    virtual void evict() = 0;
};

class Pumped {
public:
    virtual ~Pumped() = default;
    virtual void pump() = 0;
};

// What the sessions share; lives on (and is only touched from) the server thread.
struct Core {
    Core(const WebServerOptions& settings, WebSite& served) : options(settings), site(served) {}
    WebServerOptions options;
    WebSite& site;
    AccessRules rules;
#if WENLOX_WEB_TLS
    std::unique_ptr<asio::ssl::context> tls;
#endif
    std::size_t openSessions = 0;  // HTTP and WebSocket, counted by their slots
    uint64_t clientsLetGo = 0;
    std::map<WebSite::ClientId, std::weak_ptr<Pumped>> clients;
    // Sessions in the order they began to wait for a request header: the
    // oldest waiting one gives its slot up when a new client finds none free.
    std::deque<std::weak_ptr<Waiting>> waiting;
};

template <class Response>
void setCommonHeaders(Response& response, const Core& core, const std::string& contentType,
                      bool keepAlive) {
    response.set(http::field::server, core.options.serverName);
    response.set(http::field::content_type, contentType);
    response.set(http::field::cache_control, "no-cache");
    response.set("X-Content-Type-Options", "nosniff");
    response.set("Referrer-Policy", "no-referrer");
    if (contentType.rfind("text/html", 0) == 0)
        response.set("Content-Security-Policy", kPagePolicy);
    response.keep_alive(keepAlive);
}

SiteReply textReply(int status, const std::string& text) {
    SiteReply reply;
    reply.status = status;
    reply.body = text + "\n";
    return reply;
}

template <class Stream>
void closeSocket(Stream& stream) {
    beast::error_code ignored;
    beast::get_lowest_layer(stream).socket().close(ignored);
}

template <class Stream>
class ClientSession : public Pumped, public std::enable_shared_from_this<ClientSession<Stream>> {
public:
    ClientSession(Stream&& stream, SessionSlot slot, Core& core)
        : ws_(std::move(stream)), slot_(std::move(slot)), core_(core) {}

    void start(const http::request<http::empty_body>& request) {
        beast::get_lowest_layer(ws_).expires_never();
        if (core_.options.sendBufferBytes > 0) {
            beast::error_code ignored;
            beast::get_lowest_layer(ws_).socket().set_option(
                asio::socket_base::send_buffer_size(core_.options.sendBufferBytes), ignored);
        }
        // A page only listens, so it is pinged to tell a quiet page from a gone one.
        websocket::stream_base::timeout timeouts{};
        timeouts.handshake_timeout = std::chrono::seconds(30);
        timeouts.idle_timeout = std::chrono::seconds(60);
        timeouts.keep_alive_pings = true;
        ws_.set_option(timeouts);
        const std::string name = core_.options.serverName;
        const std::string protocol = core_.options.subprotocol;
        ws_.set_option(
            websocket::stream_base::decorator([name, protocol](websocket::response_type& response) {
                response.set(http::field::server, name);
                if (!protocol.empty()) response.set(http::field::sec_websocket_protocol, protocol);
            }));
        ws_.read_message_max(core_.options.readMessageMax);
        ws_.async_accept(request, [self = this->shared_from_this()](beast::error_code error) {
            self->onAccept(error);
        });
    }

    void pump() override {
        Mailbox* box = core_.site.mailbox(id_);
        if (closed_ || !box) return;
        if (box->overBudget()) {
            ++core_.clientsLetGo;
            return close();
        }
        if (box->writing() || box->empty()) return;
        SharedMessage text = box->startWrite();
        const Framing& framing = box->framingOfNext();
        ws_.binary(framing.binary);
        prefix_ = framing.prefix;
        std::array<asio::const_buffer, 2> buffers{
            asio::buffer(prefix_.data(), framing.prefixLength), asio::buffer(*text)};
        ws_.async_write(
            buffers, [self = this->shared_from_this(), text](beast::error_code error, std::size_t) {
                self->onWrite(error);
            });
    }

private:
    void onAccept(beast::error_code error) {
        if (error) return;
        joined_ = true;
        id_ = core_.site.join();
        core_.clients[id_] = this->weak_from_this();
        readNext();
        pump();
    }

    void onWrite(beast::error_code error) {
        if (error) return close();
        if (Mailbox* box = core_.site.mailbox(id_)) box->finishWrite();
        pump();
    }

    // Reading keeps pings, pongs and the close going, and takes the client's messages.
    void readNext() {
        ws_.async_read(incoming_, [self = this->shared_from_this()](beast::error_code error,
                                                                    std::size_t length) {
            if (error) return self->close();
            if (self->ws_.got_text() && !self->closed_) {
                const std::string_view text(static_cast<const char*>(self->incoming_.data().data()),
                                            self->incoming_.size());
                self->core_.site.said(self->id_, text);
            }
            self->incoming_.consume(length);
            self->readNext();
            self->pump();
        });
    }

    // What the client had queued is freed here; the socket is closed too, so
    // that a write to a client that never reads ends now and takes the
    // session with it.
    void close() {
        if (closed_) return;
        closed_ = true;
        if (joined_) {
            core_.site.leave(id_);
            core_.clients.erase(id_);
        }
        closeSocket(ws_);
        slot_.release();
        platform::returnFreedMemory();
    }

    websocket::stream<Stream> ws_;
    SessionSlot slot_;
    Core& core_;
    beast::flat_buffer incoming_;
    std::array<unsigned char, 16> prefix_{};
    WebSite::ClientId id_ = 0;
    bool joined_ = false;
    bool closed_ = false;
};

template <class Stream>
constexpr bool kIsTls = !std::is_same_v<Stream, beast::tcp_stream>;

template <class Stream>
class HttpSession : public Waiting, public std::enable_shared_from_this<HttpSession<Stream>> {
public:
    HttpSession(Stream&& stream, Core& core)
        : stream_(std::move(stream)), slot_(&core.openSessions), core_(core) {}

    void start() {
        if constexpr (kIsTls<Stream>) {
            beginWaiting();
            stream_.async_handshake(asio::ssl::stream_base::server,
                                    [self = this->shared_from_this()](beast::error_code error) {
                                        if (error) return self->shutDown();
                                        self->readRequest();
                                    });
        } else {
            readRequest();
        }
    }

    bool waitingForHeader() const override { return waitingForHeader_; }

    // Gives the slot up for a newer client: the socket closes now, the
    // session ends with the read it was waiting in.
    void evict() override {
        waitingForHeader_ = false;
        slot_.release();
        closeSocket(stream_);
    }

private:
    void beginWaiting() {
        beast::get_lowest_layer(stream_).expires_after(kHeaderTimeout);
        waitingForHeader_ = true;
        core_.waiting.push_back(this->weak_from_this());
    }

    void readRequest() {
        parser_.emplace();
        parser_->header_limit(16 * 1024);
        beginWaiting();
        http::async_read_header(
            stream_, buffer_, *parser_,
            [self = this->shared_from_this()](beast::error_code error, std::size_t) {
                self->onHeader(error);
            });
    }

    void onHeader(beast::error_code error) {
        waitingForHeader_ = false;
        if (error) return shutDown();
        // No site takes request bodies: what a GET or HEAD carries is read
        // (within the parser's body limit) and ignored; other methods are refused.
        beast::get_lowest_layer(stream_).expires_after(kBodyTimeout);
        http::async_read(stream_, buffer_, *parser_,
                         [self = this->shared_from_this()](beast::error_code error, std::size_t) {
                             self->onRead(error);
                         });
    }

    static WebRequest asked(const http::request<http::empty_body>& request) {
        WebRequest asked;
        asked.method = std::string(request.method_string());
        asked.target = std::string(request.target());
        asked.host = std::string(request[http::field::host]);
        asked.hostHeaders = static_cast<int>(request.count(http::field::host));
        asked.origin = std::string(request[http::field::origin]);
        asked.protocols = std::string(request[http::field::sec_websocket_protocol]);
        asked.cookies = std::string(request[http::field::cookie]);
        asked.upgrade = websocket::is_upgrade(request);
        return asked;
    }

    void onRead(beast::error_code error) {
        if (error) return shutDown();
        http::request<http::empty_body> request = parser_->release();
        const WebRequest what = asked(request);
        const Admission admission = admit(what, core_.rules);
        if (admission.status != 0)
            return sendText(textReply(admission.status, admission.reason), request);
        setCookie_ = admission.tokenInTarget;
        SiteReply reply = core_.site.route(what.target, what.upgrade);
        if (reply.upgrade && core_.clients.size() >= core_.options.maxClients)
            reply = textReply(503, "too many clients");
        if (reply.upgrade) {
            auto session = std::make_shared<ClientSession<Stream>>(std::move(stream_),
                                                                   std::move(slot_), core_);
            session->start(request);
            return;
        }
        if (reply.status == 200 && sendFile(reply, request)) return;
        if (reply.status == 200) reply = textReply(404, "unreadable");
        sendText(reply, request);
    }

    template <class Response>
    void setHeaders(Response& response, const std::string& contentType, bool keepAlive) {
        setCommonHeaders(response, core_, contentType, keepAlive);
        if (!setCookie_) return;
        // The page's own later requests (its files, meshes, the feed) carry the
        // token in this cookie: same site only, out of the page's scripts' reach.
        response.set(http::field::set_cookie, core_.rules.cookieName + "=" + core_.rules.token +
                                                  "; Path=/; HttpOnly; SameSite=Strict" +
                                                  (kIsTls<Stream> ? "; Secure" : ""));
    }

    bool sendFile(const SiteReply& reply, const http::request<http::empty_body>& request) {
        beast::error_code error;
        http::file_body::value_type body;
        body.open(reply.file.string().c_str(), beast::file_mode::scan, error);
        if (error) return false;
        auto response = std::make_shared<http::response<http::file_body>>(
            std::piecewise_construct, std::make_tuple(std::move(body)),
            std::make_tuple(http::status::ok, request.version()));
        setHeaders(*response, reply.contentType, request.keep_alive());
        response->prepare_payload();
        if (request.method() == http::verb::head) {
            auto headOnly = std::make_shared<http::response<http::empty_body>>(http::status::ok,
                                                                               request.version());
            headOnly->base() = response->base();
            send(headOnly);
            return true;
        }
        send(response);
        return true;
    }

    void sendText(const SiteReply& reply, const http::request<http::empty_body>& request) {
        auto response = std::make_shared<http::response<http::string_body>>(
            static_cast<http::status>(reply.status), request.version());
        setHeaders(*response, reply.contentType, request.keep_alive() && reply.status < 400);
        if (request.method() != http::verb::head) response->body() = reply.body;
        response->prepare_payload();
        send(response);
    }

    template <class Response>
    void send(std::shared_ptr<Response> response) {
        http::async_write(
            stream_, *response,
            [self = this->shared_from_this(), response](beast::error_code error, std::size_t) {
                if (error || !response->keep_alive()) return self->shutDown();
                self->readRequest();
            });
    }

    void shutDown() {
        beast::error_code ignored;
        beast::get_lowest_layer(stream_).socket().shutdown(tcp::socket::shutdown_send, ignored);
    }

    Stream stream_;
    SessionSlot slot_;
    Core& core_;
    beast::flat_buffer buffer_;
    std::optional<http::request_parser<http::empty_body>> parser_;
    bool waitingForHeader_ = false;
    bool setCookie_ = false;
};

// Frees a slot by closing the session that has waited longest for a header.
bool evictOldestWaiting(Core& core) {
    while (!core.waiting.empty()) {
        std::shared_ptr<Waiting> session = core.waiting.front().lock();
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
    std::deque<std::weak_ptr<Waiting>> still;
    for (auto& entry : core.waiting) {
        auto session = entry.lock();
        if (session && session->waitingForHeader()) still.push_back(entry);
    }
    core.waiting.swap(still);
}

std::string endpointText(const WebServerOptions& options) {
    return options.address + ":" + std::to_string(options.port);
}

std::size_t sessionSlots(const WebServerOptions& options) {
    std::size_t limit = platform::descriptorLimit();
    std::size_t available =
        limit > kReservedDescriptors ? (limit - kReservedDescriptors) / kDescriptorsPerSession : 0;
    return std::max<std::size_t>(1, std::min(options.maxConnections, available));
}

#if WENLOX_WEB_TLS
std::unique_ptr<asio::ssl::context> tlsContext(const WebAccessOptions& access) {
    auto context = std::make_unique<asio::ssl::context>(asio::ssl::context::tls_server);
    context->set_options(asio::ssl::context::default_workarounds | asio::ssl::context::no_sslv2 |
                         asio::ssl::context::no_sslv3 | asio::ssl::context::no_tlsv1 |
                         asio::ssl::context::no_tlsv1_1);
    beast::error_code error;
    context->use_certificate_chain_file(access.tlsCert, error);
    if (error) throw ToolError("use the TLS certificate", access.tlsCert, error.message());
    context->use_private_key_file(access.tlsKey, asio::ssl::context::pem, error);
    if (error) throw ToolError("use the TLS key", access.tlsKey, error.message());
    return context;
}
#endif

}  // namespace

bool tlsAvailable() { return WENLOX_WEB_TLS != 0; }

class WebServer::Engine {
public:
    Engine(const WebServerOptions& options, WebSite& site)
        : core_(options, site),
          acceptor_(io_),
          tickTimer_(io_),
          acceptPauseTimer_(io_),
          slots_(sessionSlots(options)) {
        setUpAccess();
        listen();
        acceptNext();
        scheduleTick();
        thread_ = std::thread([this] { io_.run(); });
    }

    ~Engine() {
        io_.stop();
        if (thread_.joinable()) thread_.join();
    }

    uint16_t port() const { return port_; }

    std::string url(const std::string& scheme) const {
        const WebServerOptions& options = core_.options;
        bool ipv6 = options.address.find(':') != std::string::npos;
        std::string host = ipv6 ? "[" + options.address + "]" : options.address;
        std::string url =
            scheme + (usesTls() ? "s" : "") + "://" + host + ":" + std::to_string(port_) + "/";
        if (asksForToken() && options.access.tokenFile.empty())
            url += "?token=" + core_.rules.token;
        return url;
    }

    bool asksForToken() const { return !core_.rules.token.empty(); }
    bool usesTls() const { return core_.rules.tls; }

    bool call(const std::function<void()>& task) {
        auto done = std::make_shared<std::promise<void>>();
        std::future<void> finished = done->get_future();
        asio::post(io_, [task, done] {
            task();
            done->set_value();
        });
        return finished.wait_for(std::chrono::seconds(1)) == std::future_status::ready;
    }

    void post(std::function<void()> task) { asio::post(io_, std::move(task)); }

    WebServerStats stats() const {
        WebServerStats stats;
        stats.clients = core_.clients.size();
        stats.openSessions = core_.openSessions;
        stats.sessionSlots = slots_;
        stats.connectionsRefused = refused_;
        stats.clientsLetGo = core_.clientsLetGo;
        return stats;
    }

private:
    void setUpAccess() {
        const WebServerOptions& options = core_.options;
        AccessRules& rules = core_.rules;
        rules.loopbackOnly = isLoopbackAddress(options.address);
        rules.allowedOrigins = options.allowedOrigins;
        rules.subprotocol = options.subprotocol;
        std::string token;
        if (!options.access.tokenFile.empty()) token = readTokenFile(options.access.tokenFile);
        if (!rules.loopbackOnly) rules.token = token.empty() ? randomToken() : token;
        const bool cert = !options.access.tlsCert.empty();
        const bool key = !options.access.tlsKey.empty();
        if (cert != key)
            throw ToolError("serve TLS on", endpointText(options),
                            "--tls-cert and --tls-key are given together");
        if (!cert) return;
#if WENLOX_WEB_TLS
        core_.tls = tlsContext(options.access);
        rules.tls = true;
#else
        throw ToolError("serve TLS on", endpointText(options),
                        "this build of wenlox has no TLS (it was built without OpenSSL)");
#endif
    }

    void listen() {
        const WebServerOptions& options = core_.options;
        tcp::resolver resolver(io_);
        beast::error_code error;
        auto results =
            resolver.resolve(options.address, std::to_string(options.port),
                             tcp::resolver::passive | tcp::resolver::numeric_service, error);
        if (error || results.empty())
            throw ToolError("serve the " + options.what + " on", endpointText(options),
                            error ? error.message() : "the address resolves to nothing");
        tcp::endpoint endpoint = results.begin()->endpoint();
        acceptor_.open(endpoint.protocol(), error);
        if (!error) acceptor_.set_option(asio::socket_base::reuse_address(true), error);
        if (!error) acceptor_.bind(endpoint, error);
        if (!error) acceptor_.listen(asio::socket_base::max_listen_connections, error);
        if (error)
            throw ToolError("serve the " + options.what + " on", endpointText(options),
                            error.message());
        port_ = acceptor_.local_endpoint().port();
        core_.rules.cookieName = "wenlox-token-" + std::to_string(port_);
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
        if (core_.options.noDelay) {
            beast::error_code ignored;
            socket.set_option(tcp::no_delay(true), ignored);
        }
#if WENLOX_WEB_TLS
        if (core_.tls) {
            using TlsStream = beast::ssl_stream<beast::tcp_stream>;
            std::make_shared<HttpSession<TlsStream>>(
                TlsStream(beast::tcp_stream(std::move(socket)), *core_.tls), core_)
                ->start();
            return;
        }
#endif
        std::make_shared<HttpSession<beast::tcp_stream>>(beast::tcp_stream(std::move(socket)),
                                                         core_)
            ->start();
    }

    void acceptFailed(const beast::error_code& error) {
        ++acceptFailures_;
        const auto now = std::chrono::steady_clock::now();
        if (!lastAcceptReport_ || now - *lastAcceptReport_ >= kAcceptReportInterval) {
            if (core_.options.report)
                core_.options.report(core_.options.what + ": " + std::to_string(acceptFailures_) +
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

    void scheduleTick() {
        tickTimer_.expires_after(core_.options.tickPeriod);
        tickTimer_.async_wait([this](beast::error_code error) {
            if (error) return;
            core_.site.tick();
            pumpAll();
            scheduleTick();
        });
    }

    void pumpAll() {
        std::vector<std::shared_ptr<Pumped>> live;
        for (auto& entry : core_.clients)
            if (auto session = entry.second.lock()) live.push_back(session);
        for (auto& session : live) session->pump();
    }

    // The core outlives the io_context, whose destructor destroys the pending
    // handlers that still hold sessions.
    Core core_;
    asio::io_context io_;
    tcp::acceptor acceptor_;
    asio::steady_timer tickTimer_;
    asio::steady_timer acceptPauseTimer_;
    std::size_t slots_;
    std::chrono::milliseconds acceptPause_{0};
    uint64_t acceptFailures_ = 0;  // since the last report
    std::optional<std::chrono::steady_clock::time_point> lastAcceptReport_;
    uint64_t refused_ = 0;
    uint16_t port_ = 0;
    std::thread thread_;
};

WebServer::WebServer(const WebServerOptions& options, WebSite& site)
    : engine_(std::make_unique<Engine>(options, site)) {}
WebServer::~WebServer() = default;

uint16_t WebServer::port() const { return engine_->port(); }
std::string WebServer::url(const std::string& scheme) const { return engine_->url(scheme); }
bool WebServer::asksForToken() const { return engine_->asksForToken(); }
bool WebServer::usesTls() const { return engine_->usesTls(); }
std::string WebServer::accessNotice() const {
    if (!asksForToken()) return {};
    return std::string("serving beyond this computer to requests with the access token") +
           (usesTls() ? ", over TLS" : ", without encryption (see --tls-cert)");
}
bool WebServer::call(const std::function<void()>& task) { return engine_->call(task); }
void WebServer::post(std::function<void()> task) { engine_->post(std::move(task)); }
WebServerStats WebServer::stats() const { return engine_->stats(); }

}  // namespace wenlox::tools::web
