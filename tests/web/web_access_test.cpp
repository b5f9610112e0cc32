// Both sites of the web server, the live view and the feed, bound beyond
// loopback (0.0.0.0, reached through 127.0.0.1): nothing without the access
// token, everything with it, the token made at start or read from a file, and
// the same over TLS with a certificate the test makes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <stdexcept>

#include "WebProbe.h"
#include "tests/support/ScratchDirectory.h"
#include "tools/formats/FoxgloveFeed.h"
#include "tools/view/LiveView.h"

namespace web = wenlox::tools::web;
using wenlox::test::Probe;
using wenlox::test::ProbeAnswer;
using wenlox::test::ScratchDirectory;

namespace {

const std::string kFeedProtocol = "foxglove.websocket.v1";

// One site, serving: its port, the URL it prints, and where its WebSocket is.
class Served {
public:
    virtual ~Served() = default;
    virtual uint16_t port() const = 0;
    virtual std::string url() const = 0;
    virtual std::string socketPath() const = 0;  // "/feed" for the view, "/" for the feed
    virtual std::map<std::string, std::string> socketHeaders() const { return {}; }
};

class ServedView : public Served {
public:
    ServedView(const std::string& address, const web::WebAccessOptions& access,
               const std::filesystem::path& webDir) {
        wenlox::tools::view::ViewOptions options;
        options.address = address;
        options.port = 0;
        options.webDir = webDir;
        options.access = access;
        view_ = std::make_unique<wenlox::tools::view::LiveView>(options);
    }
    uint16_t port() const override { return view_->port(); }
    std::string url() const override { return view_->url(); }
    std::string socketPath() const override { return "/feed"; }

private:
    std::unique_ptr<wenlox::tools::view::LiveView> view_;
};

class ServedFeed : public Served {
public:
    ServedFeed(const std::string& address, const web::WebAccessOptions& access,
               const std::filesystem::path&) {
        wenlox::tools::formats::FeedOptions options;
        options.address = address;
        options.port = 0;
        options.access = access;
        feed_ = std::make_unique<wenlox::tools::formats::FoxgloveFeed>(options);
    }
    uint16_t port() const override { return feed_->port(); }
    std::string url() const override { return feed_->url(); }
    std::string socketPath() const override { return "/"; }
    std::map<std::string, std::string> socketHeaders() const override {
        return {{"Sec-WebSocket-Protocol", kFeedProtocol}};
    }

private:
    std::unique_ptr<wenlox::tools::formats::FoxgloveFeed> feed_;
};

using SiteMaker = std::function<std::unique_ptr<Served>(
    const std::string&, const web::WebAccessOptions&, const std::filesystem::path&)>;

struct SiteCase {
    const char* name;
    SiteMaker make;
    bool page;  // serves files beside its WebSocket
};

class AccessBeyondLoopback : public ::testing::TestWithParam<SiteCase> {
protected:
    void SetUp() override {
        std::ofstream(scratch.file("index.html")) << "<html>page</html>";
        std::ofstream(scratch.file("app.js")) << "app();";
    }
    std::unique_ptr<Served> serve(const std::string& address,
                                  const web::WebAccessOptions& access = {}) {
        return GetParam().make(address, access, scratch.path);
    }
    // The token of a URL that ends in "?token=...", empty when it has none.
    static std::string tokenOf(const std::string& url) {
        const std::size_t at = url.find("?token=");
        return at == std::string::npos ? "" : url.substr(at + 7);
    }
    Probe socketProbe(const Served& site, bool tls = false) {
        return Probe{site.port(), tls, site.socketHeaders()};
    }

    ScratchDirectory scratch;
};

TEST_P(AccessBeyondLoopback, WithoutTheTokenNothingIsServed) {
    auto site = serve("0.0.0.0");
    const std::string token = tokenOf(site->url());
    ASSERT_EQ(token.size(), 64u) << site->url();
    EXPECT_EQ(socketProbe(*site).upgrade(site->socketPath()).status, 403);
    EXPECT_EQ(socketProbe(*site).upgrade(site->socketPath() + "?token=" + token + "x").status, 403);
    EXPECT_EQ(Probe{site->port()}.get("/").status, 403);
    EXPECT_EQ(Probe{site->port()}.get("/app.js").status, 403);
    EXPECT_EQ(Probe{site->port()}.get("/index.html?token=wrong").status, 403);
}

TEST_P(AccessBeyondLoopback, WithTheTokenInTheUrlEverythingIs) {
    auto site = serve("0.0.0.0");
    const std::string token = tokenOf(site->url());
    EXPECT_EQ(socketProbe(*site).upgrade(site->socketPath() + "?token=" + token).status, 101);
    if (!GetParam().page) return;
    // The page's own later requests carry the token in the cookie its first answer set.
    ProbeAnswer first = Probe{site->port()}.get("/?token=" + token);
    ASSERT_EQ(first.status, 200);
    EXPECT_EQ(first.body, "<html>page</html>");
    const std::string cookie = first.headers["set-cookie"];
    ASSERT_EQ(cookie.rfind("wenlox-token-" + std::to_string(site->port()) + "=" + token, 0), 0u)
        << cookie;
    EXPECT_NE(cookie.find("HttpOnly"), std::string::npos);
    const std::map<std::string, std::string> withCookie = {
        {"Cookie", cookie.substr(0, cookie.find(';'))}};
    EXPECT_EQ((Probe{site->port(), false, withCookie}.get("/app.js").status), 200);
    EXPECT_EQ((Probe{site->port(), false, withCookie}.upgrade("/feed").status), 101);
}

TEST_P(AccessBeyondLoopback, LoopbackAsksForNoToken) {
    auto site = serve("127.0.0.1");
    EXPECT_EQ(tokenOf(site->url()), "");
    EXPECT_EQ(socketProbe(*site).upgrade(site->socketPath()).status, 101);
    if (GetParam().page) {
        EXPECT_EQ(Probe{site->port()}.get("/").status, 200);
    }
}

TEST_P(AccessBeyondLoopback, ATokenFromAFileIsAskedForAndNeverShown) {
    std::ofstream(scratch.file("token")) << "kept-in-a-file\n";
    web::WebAccessOptions access;
    access.tokenFile = scratch.file("token");
    auto site = serve("0.0.0.0", access);
    EXPECT_EQ(site->url().find("kept-in-a-file"), std::string::npos) << site->url();
    EXPECT_EQ(socketProbe(*site).upgrade(site->socketPath()).status, 403);
    EXPECT_EQ(socketProbe(*site).upgrade(site->socketPath() + "?token=kept-in-a-file").status, 101);
}

TEST_P(AccessBeyondLoopback, AMissingTokenFileIsAClearErrorAtStart) {
    web::WebAccessOptions access;
    access.tokenFile = scratch.file("nothing-here");
    try {
        serve("0.0.0.0", access);
        ADD_FAILURE() << "served without its token file";
    } catch (const std::runtime_error& error) {
        EXPECT_EQ(std::string(error.what()), "cannot read the access token from " +
                                                 access.tokenFile + ": No such file or directory");
    }
}

// A certificate of the test's own making: HTTPS and WSS answer, plain HTTP does not.
TEST_P(AccessBeyondLoopback, TlsServesWithTheTestsCertificate) {
    web::WebAccessOptions access;
    access.tlsCert = scratch.file("cert.pem");
    access.tlsKey = scratch.file("key.pem");
    if (!web::tlsAvailable()) {
        EXPECT_THROW(serve("0.0.0.0", access), std::runtime_error);
        GTEST_SKIP() << "this build has no TLS";
    }
    const std::string make =
        "openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=localhost"
        " -keyout " +
        access.tlsKey + " -out " + access.tlsCert + " >/dev/null 2>&1";
    ASSERT_EQ(std::system(make.c_str()), 0) << make;
    auto site = serve("0.0.0.0", access);
    EXPECT_EQ(site->url().rfind(GetParam().page ? "https://" : "wss://", 0), 0u) << site->url();
    const std::string token = tokenOf(site->url());
    EXPECT_EQ(socketProbe(*site, true).upgrade(site->socketPath() + "?token=" + token).status, 101);
    EXPECT_EQ(socketProbe(*site, true).upgrade(site->socketPath()).status, 403);
    EXPECT_EQ(Probe{site->port()}.get("/?token=" + token).status, 0);
    if (!GetParam().page) return;
    ProbeAnswer page = Probe{site->port(), true}.get("/?token=" + token);
    EXPECT_EQ(page.status, 200);
    EXPECT_NE(page.headers["set-cookie"].find("; Secure"), std::string::npos);
}

TEST_P(AccessBeyondLoopback, ACertificateWithoutItsKeyIsRefused) {
    web::WebAccessOptions access;
    access.tlsCert = scratch.file("cert.pem");
    EXPECT_THROW(serve("0.0.0.0", access), std::runtime_error);
}

template <class Site>
SiteMaker maker() {
    return [](const std::string& address, const web::WebAccessOptions& access,
              const std::filesystem::path& webDir) -> std::unique_ptr<Served> {
        return std::make_unique<Site>(address, access, webDir);
    };
}

INSTANTIATE_TEST_SUITE_P(Sites, AccessBeyondLoopback,
                         ::testing::Values(SiteCase{"View", maker<ServedView>(), true},
                                           SiteCase{"Feed", maker<ServedFeed>(), false}),
                         [](const ::testing::TestParamInfo<SiteCase>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
