// wenlox-recv's command line for the formats: --foxglove beside --view, the rotation reading,
// the allowed origins, and the feed's errors as the tool reports them.
#include <gtest/gtest.h>

#include <array>
#include <sstream>
#include <string>
#include <vector>

#include "tools/formats/FoxgloveFeed.h"
#include "tools/recv/RecvCommand.h"

namespace wenlox::test {
namespace {

using tools::RecvOptions;

std::optional<int> parse(std::vector<std::string> arguments, RecvOptions& options,
                         std::string* errors = nullptr) {
    arguments.insert(arguments.begin(), "wenlox-recv");
    std::vector<char*> argv;
    for (auto& argument : arguments) argv.push_back(argument.data());
    std::ostringstream out, err;
    std::optional<int> status =
        tools::parseRecvCommandLine(static_cast<int>(argv.size()), argv.data(), options, out, err);
    if (errors) *errors = err.str();
    return status;
}

TEST(RecvFormatsOptions, FeedAndViewEndpointsAreFilledInAlone_AndSideBySide) {
    struct Case {
        std::vector<std::string> arguments;
        std::string feed;
        std::string view;
    };
    const std::vector<Case> cases{
        {{}, "", ""},
        {{"--foxglove"}, "127.0.0.1:8765", ""},
        {{"--foxglove", "0"}, "0", ""},
        {{"--foxglove", "0.0.0.0:9000"}, "0.0.0.0:9000", ""},
        // Both bare: each fills in its own default, neither callback hides the other.
        {{"--view", "--foxglove"}, "127.0.0.1:8765", "127.0.0.1:8760"},
        {{"--foxglove", "--view"}, "127.0.0.1:8765", "127.0.0.1:8760"},
        {{"--foxglove", "--format", "none"}, "127.0.0.1:8765", ""},
    };
    for (const Case& c : cases) {
        RecvOptions options;
        std::string errors;
        ASSERT_EQ(parse(c.arguments, options, &errors), std::nullopt) << errors;
        EXPECT_EQ(options.formats.feedEndpoint, c.feed) << testing::PrintToString(c.arguments);
        EXPECT_EQ(options.view.endpoint, c.view) << testing::PrintToString(c.arguments);
    }
}

TEST(RecvFormatsOptions, OriginsRepeatAndTheRotationReadingIsChosen) {
    RecvOptions options;
    ASSERT_EQ(parse({"--foxglove", "--foxglove-origin", "https://a.example", "--foxglove-origin",
                     "https://b.example", "--angle-unit", "deg", "--angle-order", "ZYX"},
                    options),
              std::nullopt);
    EXPECT_EQ(options.formats.allowedOrigins,
              (std::vector<std::string>{"https://a.example", "https://b.example"}));
    EXPECT_EQ(options.formats.rotation.unit, tools::formats::AngleUnit::degrees);
    EXPECT_EQ(options.formats.rotation.order, (std::array<int, 3>{2, 1, 0}));
}

TEST(RecvFormatsOptions, AnAngleReadingThatIsNoneIsRefused) {
    RecvOptions options;
    EXPECT_EQ(parse({"--angle-order", "XXY"}, options), 1);
}

TEST(RecvFormatsOptions, AFeedThatCannotServeEndsTheToolWithItsReason) {
    struct Case {
        std::string endpoint;
        std::string message;
    };
    const std::vector<Case> cases{
        {"127.0.0.1:70000",
         "wenlox-recv: cannot serve the feed on 127.0.0.1:70000: expected [ADDR:]PORT with PORT 0 "
         "to 65535\n"},
        {":80",
         "wenlox-recv: cannot serve the feed on :80: expected [ADDR:]PORT with PORT 0 to "
         "65535\n"},
    };
    for (const Case& c : cases) {
        RecvOptions options;
        options.formats.feedEndpoint = c.endpoint;
        options.inputPath = "unused.rec";
        std::ostringstream out, status;
        EXPECT_EQ(tools::runRecv(options, out, status, [] { return true; }), 1) << c.endpoint;
        EXPECT_EQ(status.str().substr(0, c.message.size()), c.message) << status.str();
    }
}

TEST(RecvFormatsOptions, APortInUseIsReportedWithTheSystemsReason) {
    tools::formats::FeedOptions taken;
    taken.port = 0;
    tools::formats::FoxgloveFeed holder(taken);
    RecvOptions options;
    options.formats.feedEndpoint = "127.0.0.1:" + std::to_string(holder.port());
    options.inputPath = "unused.rec";
    std::ostringstream out, status;
    EXPECT_EQ(tools::runRecv(options, out, status, [] { return true; }), 1);
    EXPECT_EQ(
        status.str().rfind(
            "wenlox-recv: cannot serve the feed on " + options.formats.feedEndpoint + ": ", 0),
        0u)
        << status.str();
}

TEST(RecvFormatsOptions, AMeshFolderThatIsNoneIsReportedBeforeAnythingIsServed) {
    RecvOptions options;
    options.formats.feedEndpoint = "127.0.0.1:0";
    options.view.meshDir = "/no/such/folder";
    options.inputPath = "unused.rec";
    std::ostringstream out, status;
    EXPECT_EQ(tools::runRecv(options, out, status, [] { return true; }), 1);
    EXPECT_EQ(status.str(),
              "wenlox-recv: cannot load meshes from /no/such/folder: it is no folder\n");
}

}  // namespace
}  // namespace wenlox::test
