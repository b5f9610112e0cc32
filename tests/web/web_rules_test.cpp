// The web server's own rules without a network: who may connect to a site
// (Host, token, Origin, subprotocol), where the token may come from, and the
// token file, and the [ADDR:]PORT a site is served on.
#include <gtest/gtest.h>

#include <fstream>
#include <stdexcept>

#include "tests/support/ScratchDirectory.h"
#include "tools/common/ToolError.h"
#include "tools/web/AccessToken.h"
#include "tools/web/Admission.h"
#include "tools/web/Endpoint.h"

namespace web = wenlox::tools::web;

namespace {

const std::string kProtocol = "foxglove.websocket.v1";
const std::string kToken = "0123456789abcdef";

struct AdmissionCase {
    const char* name;
    web::WebRequest request;
    bool loopbackOnly;
    int status;  // 0: the site answers
};

web::WebRequest upgrade(std::string host, std::string origin, std::string protocols,
                        std::string target = "/") {
    web::WebRequest request;
    request.method = "GET";
    request.target = std::move(target);
    request.host = std::move(host);
    request.origin = std::move(origin);
    request.protocols = std::move(protocols);
    request.upgrade = true;
    return request;
}

web::WebRequest page(std::string target, std::string cookies = "") {
    web::WebRequest request;
    request.method = "GET";
    request.target = std::move(target);
    request.host = "viewer.lan:8760";
    request.cookies = std::move(cookies);
    return request;
}

class Admissions : public ::testing::TestWithParam<AdmissionCase> {};

// The rules of a feed (a subprotocol, an allowed origin) and, beyond
// loopback, of its token.
TEST_P(Admissions, FollowTheHostOriginAndTokenRules) {
    const AdmissionCase& c = GetParam();
    web::AccessRules rules;
    rules.loopbackOnly = c.loopbackOnly;
    rules.token = c.loopbackOnly ? "" : kToken;
    rules.cookieName = "wenlox-token-8760";
    rules.allowedOrigins = {"https://viewer.example"};
    rules.subprotocol = kProtocol;
    EXPECT_EQ(web::admit(c.request, rules).status, c.status);
}

INSTANTIATE_TEST_SUITE_P(
    Requests, Admissions,
    ::testing::Values(
        AdmissionCase{"Loopback", upgrade("127.0.0.1:8765", "", kProtocol), true, 0},
        AdmissionCase{"OneOfSeveralProtocols", upgrade("localhost:8765", "", "other, " + kProtocol),
                      true, 0},
        AdmissionCase{"ForeignHostOnLoopback", upgrade("evil.example:8765", "", kProtocol), true,
                      403},
        AdmissionCase{"ForeignOrigin", upgrade("127.0.0.1:8765", "http://evil.example", kProtocol),
                      true, 403},
        AdmissionCase{"OwnOrigin", upgrade("127.0.0.1:8765", "http://127.0.0.1:8765", kProtocol),
                      true, 0},
        AdmissionCase{"AllowedOrigin",
                      upgrade("127.0.0.1:8765", "https://viewer.example", kProtocol), true, 0},
        AdmissionCase{"NoProtocol", upgrade("127.0.0.1:8765", "", ""), true, 400},
        AdmissionCase{"OtherProtocol", upgrade("127.0.0.1:8765", "", "foxglove.websocket.v2"), true,
                      400},
        AdmissionCase{"BeyondLoopbackWithoutToken", upgrade("viewer.lan:8765", "", kProtocol),
                      false, 403},
        AdmissionCase{"BeyondLoopbackWithToken",
                      upgrade("viewer.lan:8765", "", kProtocol, "/?token=" + kToken), false, 0},
        AdmissionCase{"BeyondLoopbackWithAnotherToken",
                      upgrade("viewer.lan:8765", "", kProtocol, "/?token=" + kToken + "0"), false,
                      403},
        AdmissionCase{"BeyondLoopbackWithATokenCut",
                      upgrade("viewer.lan:8765", "", kProtocol, "/?token=0123"), false, 403},
        AdmissionCase{"PageWithToken", page("/?token=" + kToken), false, 0},
        AdmissionCase{"PageWithTokenAmongOthers", page("/?a=1&token=" + kToken + "#x"), false, 0},
        AdmissionCase{"PageWithoutToken", page("/"), false, 403},
        AdmissionCase{"AssetWithCookie", page("/app.js", "a=b; wenlox-token-8760=" + kToken), false,
                      0},
        AdmissionCase{"AssetWithAnotherPortsCookie", page("/app.js", "wenlox-token-8765=" + kToken),
                      false, 403},
        AdmissionCase{"TwoHostsBeforeToken",
                      [] {
                          web::WebRequest request = page("/?token=" + kToken);
                          request.hostHeaders = 2;
                          return request;
                      }(),
                      false, 400}),
    [](const ::testing::TestParamInfo<AdmissionCase>& info) {
        return std::string(info.param.name);
    });

TEST(Admission, OwnOriginOverTlsIsHttps) {
    EXPECT_TRUE(web::isOwnOrigin("https://viewer.lan:8760", "viewer.lan:8760", true));
    EXPECT_FALSE(web::isOwnOrigin("http://viewer.lan:8760", "viewer.lan:8760", true));
    EXPECT_TRUE(web::isOwnOrigin("http://viewer.lan:8760", "viewer.lan:8760", false));
}

TEST(Admission, TheTokenIsAskedForBeforeTheMethodIsLookedAt) {
    web::AccessRules rules;
    rules.loopbackOnly = false;
    rules.token = kToken;
    web::WebRequest request = page("/");
    request.method = "POST";
    EXPECT_EQ(web::admit(request, rules).status, 403);
    request.target = "/?token=" + kToken;
    EXPECT_EQ(web::admit(request, rules).status, 405);
}

TEST(Admission, TokensCompareWhole) {
    EXPECT_TRUE(web::sameToken(kToken, kToken));
    EXPECT_FALSE(web::sameToken("", kToken));
    EXPECT_FALSE(web::sameToken(kToken.substr(0, 15), kToken));
    EXPECT_FALSE(web::sameToken(kToken + "0", kToken));
    EXPECT_FALSE(web::sameToken("1123456789abcdef", kToken));
}

TEST(AccessToken, MadeAtRandomAsHex) {
    const std::string first = web::randomToken();
    EXPECT_EQ(first.size(), 64u);
    EXPECT_EQ(first.find_first_not_of("0123456789abcdef"), std::string::npos);
    EXPECT_NE(first, web::randomToken());
}

struct TokenFileCase {
    const char* name;
    const char* content;  // null: no file at all; "/": a folder
    const char* token;    // null: refused with `error`
    const char* error;
};

class TokenFiles : public ::testing::TestWithParam<TokenFileCase> {};

TEST_P(TokenFiles, AreReadOrRefusedClearly) {
    const TokenFileCase& c = GetParam();
    wenlox::test::ScratchDirectory scratch;
    const std::string path = scratch.file("token");
    if (c.content && std::string(c.content) == "/") {
        std::filesystem::create_directory(path);
    } else if (c.content) {
        std::ofstream(path, std::ios::binary) << c.content;
    }
    if (c.token) {
        EXPECT_EQ(web::readTokenFile(path), c.token);
        return;
    }
    try {
        web::readTokenFile(path);
        ADD_FAILURE() << "read a token from " << c.name;
    } catch (const std::runtime_error& error) {
        EXPECT_EQ(std::string(error.what()),
                  "cannot read the access token from " + path + ": " + c.error);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Files, TokenFiles,
    ::testing::Values(TokenFileCase{"Plain", "s3cret-token", "s3cret-token", nullptr},
                      TokenFileCase{"WithNewline", "  s3cret-token\r\n", "s3cret-token", nullptr},
                      TokenFileCase{"Missing", nullptr, nullptr, "No such file or directory"},
                      TokenFileCase{"Folder", "/", nullptr, "it is no regular file"},
                      TokenFileCase{"Empty", "\n", nullptr, "it is empty"},
                      TokenFileCase{
                          "NeedsEscapes", "a b&c", nullptr,
                          "a token may hold only letters, digits and the characters - . _ ~"}),
    [](const ::testing::TestParamInfo<TokenFileCase>& info) {
        return std::string(info.param.name);
    });

struct EndpointCase {
    const char* text;
    const char* address;
    int port;  // -1: refused
};

class Endpoints : public ::testing::TestWithParam<EndpointCase> {};

TEST_P(Endpoints, ParseOrRefuse) {
    const EndpointCase& row = GetParam();
    if (row.port >= 0) {
        web::Endpoint endpoint = web::parseEndpoint(row.text, "serve the live view on");
        EXPECT_EQ(endpoint.address, row.address);
        EXPECT_EQ(endpoint.port, row.port);
        return;
    }
    try {
        web::parseEndpoint(row.text, "serve the feed on");
        ADD_FAILURE() << row.text << " was taken";
    } catch (const wenlox::tools::ToolError& error) {
        EXPECT_EQ(std::string(error.what()), std::string("cannot serve the feed on ") + row.text +
                                                 ": expected [ADDR:]PORT with PORT 0 to 65535");
    }
}

INSTANTIATE_TEST_SUITE_P(Table, Endpoints,
                         ::testing::Values(EndpointCase{"8760", "127.0.0.1", 8760},
                                           EndpointCase{"0.0.0.0:80", "0.0.0.0", 80},
                                           EndpointCase{"[::1]:9000", "::1", 9000},
                                           EndpointCase{"localhost:0", "localhost", 0},
                                           EndpointCase{"65536", "", -1},
                                           EndpointCase{":80", "", -1},
                                           EndpointCase{"host:", "", -1},
                                           EndpointCase{"80x", "", -1}, EndpointCase{"", "", -1}));

}  // namespace
