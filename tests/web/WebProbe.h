// A client for the web server's access tests: one HTTP request, or one
// WebSocket upgrade, on a fresh connection to 127.0.0.1, over TLS if asked.
#ifndef WENLOX_TESTS_WEB_WEBPROBE_H
#define WENLOX_TESTS_WEB_WEBPROBE_H

#include <cstdint>
#include <map>
#include <string>
#include <utility>

namespace wenlox::test {

struct ProbeAnswer {
    int status = 0;  // 0: no HTTP answer (refused, closed, a failed TLS handshake, a timeout)
    std::string body;
    std::map<std::string, std::string> headers;  // lower-case names
};

struct Probe {
    explicit Probe(uint16_t to, bool overTls = false, std::map<std::string, std::string> sent = {})
        : port(to), tls(overTls), headers(std::move(sent)) {}

    uint16_t port = 0;
    bool tls = false;
    std::map<std::string, std::string> headers;  // sent with the request

    ProbeAnswer get(const std::string& target) const;
    // 101 when the server took the upgrade, else the status it refused it with.
    ProbeAnswer upgrade(const std::string& target) const;
};

}  // namespace wenlox::test

#endif
