#include "WebProbe.h"

// First: it tells Boost.Asio which Windows it builds for.
#include "tools/web/platform/AsioTarget.h"

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <cctype>
#include <chrono>

#if WENLOX_WEB_TLS
#include <boost/asio/ssl.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket/ssl.hpp>
#endif

namespace wenlox::test {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;

namespace {

const auto kTimeout = std::chrono::seconds(20);

std::string lowered(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

template <class Message>
void takeHeaders(const Message& message, ProbeAnswer& answer) {
    answer.status = static_cast<int>(message.result_int());
    for (const auto& field : message)
        answer.headers[lowered(std::string(field.name_string()))] = std::string(field.value());
}

// Connects the stream's socket (and shakes hands over TLS), then runs `then`.
template <class Stream, class Then>
void connect(Stream& stream, uint16_t port, Then then) {
    auto& socket = beast::get_lowest_layer(stream);
    socket.expires_after(kTimeout);
    socket.async_connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port),
                         [&stream, then](beast::error_code error) {
                             if (error) return;
                             if constexpr (std::is_same_v<Stream, beast::tcp_stream>) {
                                 then();
                             } else {
                                 stream.async_handshake(asio::ssl::stream_base::client,
                                                        [then](beast::error_code shaken) {
                                                            if (!shaken) then();
                                                        });
                             }
                         });
}

template <class Stream>
ProbeAnswer get(Stream& stream, asio::io_context& io, const Probe& probe,
                const std::string& target) {
    http::request<http::empty_body> request(http::verb::get, target, 11);
    request.set(http::field::host, "127.0.0.1:" + std::to_string(probe.port));
    for (const auto& header : probe.headers) request.set(header.first, header.second);
    http::response<http::string_body> response;
    beast::flat_buffer buffer;
    ProbeAnswer answer;
    connect(stream, probe.port, [&] {
        http::async_write(stream, request, [&](beast::error_code error, std::size_t) {
            if (error) return;
            http::async_read(stream, buffer, response, [&](beast::error_code error, std::size_t) {
                if (error) return;
                takeHeaders(response, answer);
                answer.body = response.body();
            });
        });
    });
    io.run_for(kTimeout);
    return answer;
}

template <class Stream>
ProbeAnswer upgrade(websocket::stream<Stream>& ws, asio::io_context& io, const Probe& probe,
                    const std::string& target) {
    const auto headers = probe.headers;
    ws.set_option(websocket::stream_base::decorator([headers](websocket::request_type& request) {
        for (const auto& header : headers) request.set(header.first, header.second);
    }));
    websocket::response_type response;
    ProbeAnswer answer;
    connect(ws.next_layer(), probe.port, [&] {
        ws.async_handshake(response, "127.0.0.1:" + std::to_string(probe.port), target,
                           [&](beast::error_code) { takeHeaders(response, answer); });
    });
    io.run_for(kTimeout);
    return answer;
}

}  // namespace

ProbeAnswer Probe::get(const std::string& target) const {
    asio::io_context io;
#if WENLOX_WEB_TLS
    if (tls) {
        asio::ssl::context context(asio::ssl::context::tls_client);
        beast::ssl_stream<beast::tcp_stream> stream(io, context);
        return wenlox::test::get(stream, io, *this, target);
    }
#endif
    beast::tcp_stream stream(io);
    return wenlox::test::get(stream, io, *this, target);
}

ProbeAnswer Probe::upgrade(const std::string& target) const {
    asio::io_context io;
#if WENLOX_WEB_TLS
    if (tls) {
        asio::ssl::context context(asio::ssl::context::tls_client);
        websocket::stream<beast::ssl_stream<beast::tcp_stream>> ws(io, context);
        return wenlox::test::upgrade(ws, io, *this, target);
    }
#endif
    websocket::stream<beast::tcp_stream> ws(io);
    return wenlox::test::upgrade(ws, io, *this, target);
}

}  // namespace wenlox::test
