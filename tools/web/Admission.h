// The web server's own rules for a request, before any site sees it, decided
// without network code. On loopback the Host header must name loopback, so that
// a page of another site cannot reach the server through a name that resolves
// here; beyond loopback every request must carry the access token. A WebSocket
// from a browser page is taken only from the server's own origin, or from an
// origin the user allowed.
#ifndef WENLOX_TOOLS_WEB_ADMISSION_H
#define WENLOX_TOOLS_WEB_ADMISSION_H

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace wenlox::tools::web {

struct WebRequest {
    std::string method;
    std::string target;
    std::string host;       // the Host header
    int hostHeaders = 1;    // how many Host headers came: one is needed, no more
    std::string origin;     // the Origin header, empty when absent
    std::string protocols;  // the Sec-WebSocket-Protocol header
    std::string cookies;    // the Cookie header
    bool upgrade = false;
};

struct AccessRules {
    bool loopbackOnly = true;
    std::string token;  // empty: none is asked for (loopback)
    std::string cookieName;
    bool tls = false;  // the own origin is https://HOST, not http://HOST
    std::vector<std::string> allowedOrigins;
    std::string subprotocol;  // a WebSocket must offer it; empty: any
};

struct Admission {
    int status = 0;  // 0: the site answers; otherwise the status of the refusal
    std::string reason;
    bool tokenInTarget = false;  // the token came in the URL: the answer sets the cookie
};

Admission admit(const WebRequest& request, const AccessRules& rules);

// A Host header's host and optional port, for a header of that shape only: a
// name of letters, digits, dots, dashes and underscores, a dotted address or
// a bracketed IPv6 one, then nothing or ':' and a port of 0 to 65535.
struct HostHeader {
    std::string name;  // "[::1]" keeps its brackets
    std::string port;  // empty when absent
};
std::optional<HostHeader> parseHostHeader(const std::string& host);

// True for a well-formed Host header that names this machine's loopback interface.
bool isLoopbackHost(const std::string& host);

// A WebSocket upgrade is taken when it comes without Origin (no browser page
// behind it) or from the page this server serves: Origin http://<Host>, or
// https://<Host> over TLS.
bool isOwnOrigin(const std::string& origin, const std::string& host, bool tls = false);

// An address to listen on that only this computer reaches.
bool isLoopbackAddress(const std::string& address);

// The value of `name` in a target's query ("/?token=abc"), or of a cookie in a
// Cookie header; nothing when absent.
std::optional<std::string> queryValue(std::string_view target, std::string_view name);
std::optional<std::string> cookieValue(std::string_view cookies, std::string_view name);

// Equal texts, in a time that depends on the length of `expected` only.
bool sameToken(std::string_view given, std::string_view expected);

}  // namespace wenlox::tools::web

#endif
