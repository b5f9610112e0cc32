#include "Admission.h"

#include <algorithm>
#include <cctype>

namespace wenlox::tools::web {

namespace {

std::string lowered(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

bool allOf(const std::string& text, const char* allowed) {
    return !text.empty() && text.find_first_not_of(allowed) == std::string::npos;
}

const char* const kDigits = "0123456789";
const char* const kNameCharacters =
    "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789.-_";
const char* const kIpv6Characters = "0123456789abcdefABCDEF:.";

bool isPort(const std::string& text) {
    return text.size() <= 5 && allOf(text, kDigits) && std::stoul(text) <= 65535;
}

bool isLoopbackIpv4(const std::string& name) {
    if (name.rfind("127.", 0) != 0) return false;
    int dots = 0;
    for (char c : name) {
        if (c == '.') {
            ++dots;
        } else if (!std::isdigit(static_cast<unsigned char>(c))) {
            return false;
        }
    }
    return dots == 3;
}

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

// The value of `name` among `separator`-separated name=value pairs.
std::optional<std::string> pairValue(std::string_view pairs, char separator,
                                     std::string_view name) {
    while (!pairs.empty()) {
        std::size_t end = std::min(pairs.find(separator), pairs.size());
        std::string_view pair = trimmed(pairs.substr(0, end));
        std::size_t equals = pair.find('=');
        if (equals != std::string_view::npos && pair.substr(0, equals) == name)
            return std::string(pair.substr(equals + 1));
        pairs.remove_prefix(std::min(end + 1, pairs.size()));
    }
    return std::nullopt;
}

bool offersSubprotocol(std::string_view header, std::string_view wanted) {
    while (true) {
        std::size_t comma = std::min(header.find(','), header.size());
        if (trimmed(header.substr(0, comma)) == wanted) return true;
        if (comma == header.size()) return false;
        header.remove_prefix(comma + 1);
    }
}

bool isAllowedOrigin(const std::string& origin, const std::vector<std::string>& allowed) {
    return std::find(allowed.begin(), allowed.end(), origin) != allowed.end();
}

Admission refused(int status, std::string reason) { return Admission{status, std::move(reason)}; }

}  // namespace

std::optional<HostHeader> parseHostHeader(const std::string& host) {
    HostHeader parsed;
    std::size_t nameEnd = 0;
    if (!host.empty() && host.front() == '[') {
        nameEnd = host.find(']');
        if (nameEnd == std::string::npos || !allOf(host.substr(1, nameEnd - 1), kIpv6Characters))
            return std::nullopt;
        ++nameEnd;
    } else {
        nameEnd = std::min(host.find(':'), host.size());
        if (!allOf(host.substr(0, nameEnd), kNameCharacters)) return std::nullopt;
    }
    parsed.name = host.substr(0, nameEnd);
    if (nameEnd == host.size()) return parsed;
    if (host[nameEnd] != ':') return std::nullopt;
    parsed.port = host.substr(nameEnd + 1);
    if (!isPort(parsed.port)) return std::nullopt;
    return parsed;
}

bool isLoopbackHost(const std::string& host) {
    std::optional<HostHeader> parsed = parseHostHeader(host);
    if (!parsed) return false;
    std::string name = lowered(parsed->name);
    return name == "localhost" || name == "[::1]" || isLoopbackIpv4(name);
}

bool isOwnOrigin(const std::string& origin, const std::string& host, bool tls) {
    if (origin.empty()) return true;
    return !host.empty() && lowered(origin) == (tls ? "https://" : "http://") + lowered(host);
}

bool isLoopbackAddress(const std::string& address) {
    return address == "localhost" || address == "::1" || address.rfind("127.", 0) == 0;
}

std::optional<std::string> queryValue(std::string_view target, std::string_view name) {
    std::size_t question = target.find('?');
    if (question == std::string_view::npos) return std::nullopt;
    std::string_view query = target.substr(question + 1);
    query = query.substr(0, std::min(query.find('#'), query.size()));
    return pairValue(query, '&', name);
}

std::optional<std::string> cookieValue(std::string_view cookies, std::string_view name) {
    return pairValue(cookies, ';', name);
}

bool sameToken(std::string_view given, std::string_view expected) {
    unsigned char difference = given.size() == expected.size() ? 0 : 1;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const char mine = i < given.size() ? given[i] : '\0';
        difference |= static_cast<unsigned char>(mine ^ expected[i]);
    }
    return difference == 0;
}

Admission admit(const WebRequest& request, const AccessRules& rules) {
    if (request.hostHeaders != 1) return refused(400, "exactly one Host header is needed");
    if (!parseHostHeader(request.host)) return refused(400, "the Host header is malformed");
    if (rules.loopbackOnly && !isLoopbackHost(request.host))
        return refused(403, "Host " + request.host + " is not this machine's loopback");
    Admission admitted;
    if (!rules.token.empty()) {
        std::optional<std::string> inTarget = queryValue(request.target, "token");
        std::optional<std::string> inCookie = cookieValue(request.cookies, rules.cookieName);
        admitted.tokenInTarget = inTarget && sameToken(*inTarget, rules.token);
        if (!admitted.tokenInTarget && !(inCookie && sameToken(*inCookie, rules.token)))
            return refused(403, "this server asks for its access token (?token=...)");
    }
    if (request.method != "GET" && request.method != "HEAD")
        return refused(405, "only GET and HEAD are served");
    if (!request.upgrade) return admitted;
    if (!isOwnOrigin(request.origin, request.host, rules.tls) &&
        !isAllowedOrigin(request.origin, rules.allowedOrigins))
        return refused(403, "Origin " + request.origin + " may not read the feed");
    if (!rules.subprotocol.empty() && !offersSubprotocol(request.protocols, rules.subprotocol))
        return refused(400, "the feed speaks the subprotocol " + rules.subprotocol);
    return admitted;
}

}  // namespace wenlox::tools::web
