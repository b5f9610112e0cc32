#include "FeedAdmission.h"

#include <algorithm>
#include <cctype>

#include "FeedProtocol.h"
#include "tools/view/ViewRouter.h"

namespace wenlox::tools::formats {

namespace {

std::string trimmed(const std::string& text) {
    auto first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

bool offersSubprotocol(const std::string& header) {
    std::size_t start = 0;
    while (start <= header.size()) {
        std::size_t comma = header.find(',', start);
        if (comma == std::string::npos) comma = header.size();
        if (trimmed(header.substr(start, comma - start)) == kFeedSubprotocol) return true;
        start = comma + 1;
    }
    return false;
}

bool isAllowedOrigin(const std::string& origin, const std::vector<std::string>& allowed) {
    return std::find(allowed.begin(), allowed.end(), origin) != allowed.end();
}

FeedAdmission refused(int status, std::string reason) {
    return FeedAdmission{status, std::move(reason)};
}

}  // namespace

FeedAdmission admitFeedClient(const FeedRequest& request, bool loopbackOnly,
                              const std::vector<std::string>& allowedOrigins) {
    if (loopbackOnly && !view::isLoopbackHost(request.host))
        return refused(403, "Host " + request.host + " is not this machine's loopback");
    if (!request.upgrade) return refused(426, "the feed is a WebSocket");
    if (!view::isOwnOrigin(request.origin, request.host) &&
        !isAllowedOrigin(request.origin, allowedOrigins))
        return refused(403, "Origin " + request.origin + " may not read the feed");
    if (!offersSubprotocol(request.protocols))
        return refused(400, "the feed speaks the subprotocol " + std::string(kFeedSubprotocol));
    return {};
}

}  // namespace wenlox::tools::formats
