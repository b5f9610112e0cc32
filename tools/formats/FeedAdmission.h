// Whether an HTTP request may become a feed client, decided without network code. The
// rules are the live view's (ViewRouter.h): when the feed listens on loopback only, the
// Host header must name loopback, so that a page of another site cannot reach it through
// a name that resolves here; and a WebSocket from a browser page is taken only from the
// server's own origin, or from an origin the user allowed.
#ifndef WENLOX_TOOLS_FORMATS_FEEDADMISSION_H
#define WENLOX_TOOLS_FORMATS_FEEDADMISSION_H

#include <string>
#include <vector>

namespace wenlox::tools::formats {

struct FeedRequest {
    std::string host;       // the Host header
    std::string origin;     // the Origin header, empty when absent
    std::string protocols;  // the Sec-WebSocket-Protocol header
    bool upgrade = false;
};

struct FeedAdmission {
    int status = 101;  // otherwise the HTTP status of the refusal
    std::string reason;
};

FeedAdmission admitFeedClient(const FeedRequest& request, bool loopbackOnly,
                              const std::vector<std::string>& allowedOrigins);

}  // namespace wenlox::tools::formats

#endif
