// A browser stand-in for the server tests: a WebSocket reader of the feed and
// a plain HTTP GET, each bounded by a timeout.
#ifndef WENLOX_TESTS_VIEW_FEEDCLIENT_H
#define WENLOX_TESTS_VIEW_FEEDCLIENT_H

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace wenlox::test {

struct HttpAnswer {
    int status = 0;  // 0: no answer within the timeout
    std::string body;
    std::map<std::string, std::string> headers;  // lower-case names
};

// One request on a fresh connection to 127.0.0.1:port.
HttpAnswer httpRequest(uint16_t port, const std::string& method, const std::string& target,
                       const std::map<std::string, std::string>& headers = {});

class FeedClient {
public:
    // Connects and upgrades; `receiveBuffer` > 0 shrinks the socket's buffer
    // first. Throws std::runtime_error when the upgrade fails.
    explicit FeedClient(uint16_t port, int receiveBuffer = 0);
    ~FeedClient();

    // The next text message, or nothing when none came within `timeout`.
    std::optional<std::string> next(std::chrono::milliseconds timeout = std::chrono::seconds(5));

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace wenlox::test

#endif
