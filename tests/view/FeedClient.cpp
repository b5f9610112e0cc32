#include "FeedClient.h"

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <cctype>
#include <stdexcept>

namespace wenlox::test {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;

namespace {

const auto kConnectTimeout = std::chrono::seconds(5);

tcp::endpoint loopback(uint16_t port) { return {asio::ip::make_address("127.0.0.1"), port}; }

std::string lowered(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

}  // namespace

HttpAnswer httpRequest(uint16_t port, const std::string& method, const std::string& target,
                       const std::map<std::string, std::string>& headers) {
    asio::io_context io;
    beast::tcp_stream stream(io);
    http::request<http::empty_body> request(http::string_to_verb(method), target, 11);
    request.set(http::field::host, "127.0.0.1:" + std::to_string(port));
    for (const auto& header : headers) request.set(header.first, header.second);
    http::response_parser<http::string_body> parser;
    parser.body_limit(64u << 20);
    if (method == "HEAD") parser.skip(true);
    beast::flat_buffer buffer;
    HttpAnswer answer;
    stream.expires_after(kConnectTimeout);
    stream.async_connect(loopback(port), [&](beast::error_code error) {
        if (error) return;
        http::async_write(stream, request, [&](beast::error_code error, std::size_t) {
            if (error) return;
            http::async_read(stream, buffer, parser, [&](beast::error_code error, std::size_t) {
                if (error) return;
                auto& response = parser.get();
                answer.status = response.result_int();
                answer.body = response.body();
                for (const auto& field : response)
                    answer.headers[lowered(std::string(field.name_string()))] =
                        std::string(field.value());
            });
        });
    });
    io.run_for(kConnectTimeout);
    return answer;
}

struct FeedClient::State {
    asio::io_context io;
    websocket::stream<beast::tcp_stream> ws{io};
    beast::flat_buffer buffer;
};

FeedClient::FeedClient(uint16_t port, int receiveBuffer) : state_(std::make_unique<State>()) {
    auto& socket = beast::get_lowest_layer(state_->ws).socket();
    socket.open(tcp::v4());
    if (receiveBuffer > 0) socket.set_option(asio::socket_base::receive_buffer_size(receiveBuffer));
    beast::error_code result = asio::error::timed_out;
    socket.async_connect(loopback(port), [&](beast::error_code error) {
        if (error) {
            result = error;
            return;
        }
        state_->ws.async_handshake("127.0.0.1:" + std::to_string(port), "/feed",
                                   [&](beast::error_code error) { result = error; });
    });
    state_->io.run_for(kConnectTimeout);
    if (result) throw std::runtime_error("feed upgrade failed: " + result.message());
}

FeedClient::~FeedClient() = default;

std::optional<std::string> FeedClient::next(std::chrono::milliseconds timeout) {
    std::optional<std::string> message;
    bool done = false;
    state_->ws.async_read(state_->buffer, [&](beast::error_code error, std::size_t) {
        done = true;
        if (error) return;
        message = beast::buffers_to_string(state_->buffer.data());
        state_->buffer.consume(state_->buffer.size());
    });
    state_->io.restart();
    state_->io.run_for(timeout);
    if (!done) {
        // A read still pending cannot be left behind on a stream: close it.
        beast::get_lowest_layer(state_->ws).cancel();
        state_->io.restart();
        state_->io.run_for(std::chrono::milliseconds(100));
    }
    return message;
}

}  // namespace wenlox::test
