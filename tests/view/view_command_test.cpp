// --view on a tool's command line: with or without an endpoint, and beside a file.
#include <gtest/gtest.h>

#include <CLI/CLI.hpp>

#include <optional>
#include <string>
#include <vector>

#include "records/Records.h"
#include "tools/view/ViewCommand.h"

namespace view = wenlox::tools::view;

namespace {

struct ViewArguments {
    std::vector<std::string> arguments;
    std::string endpoint;  // empty: no view
    std::string file;
};

class ViewOption : public testing::TestWithParam<ViewArguments> {};

TEST_P(ViewOption, GivesTheEndpointToServeOn) {
    CLI::App app("test");
    view::ViewCommandOptions options;
    std::string file;
    app.add_option("FILE", file);
    view::addViewOptions(app, options);
    std::vector<std::string> reversed(GetParam().arguments.rbegin(), GetParam().arguments.rend());
    app.parse(reversed);
    EXPECT_EQ(options.endpoint, GetParam().endpoint);
    EXPECT_EQ(file, GetParam().file);
}

INSTANTIATE_TEST_SUITE_P(
    CommandLines, ViewOption,
    testing::Values(ViewArguments{{}, "", ""}, ViewArguments{{"--view"}, "127.0.0.1:8760", ""},
                    ViewArguments{{"run.rec", "--view"}, "127.0.0.1:8760", "run.rec"},
                    ViewArguments{{"--view", "9000"}, "9000", ""},
                    ViewArguments{{"--view=0.0.0.0:81", "run.rec"}, "0.0.0.0:81", "run.rec"}));

// A replay cut with --from shows each pose kept from before the range at --from, so the
// page's timeline starts where the range does; the records within it are shown as sent.
TEST(ShownInRange, APoseFromBeforeTheRangeIsShownAtItsStart) {
    struct Case {
        std::optional<double> from;
        int32_t sentMs, shownMs;
    };
    for (const Case& c :
         {Case{100.0, 0, 100000}, Case{100.0, 99999, 100000}, Case{100.0, 100000, 100000},
          Case{100.0, 100100, 100100}, Case{std::nullopt, 5, 5}, Case{0.0205, 20, 21}}) {
        const wenlox::tools::TimeRange range({c.from, std::nullopt});
        CoordinateData sent;
        sent.time = c.sentMs;
        sent.objectIndex = 7;
        sent.values[5] = 1.5f;
        sent.attributes[2] = 9;
        CoordinateData scratch;
        const SimData& shown = view::shownInRange(sent, range, scratch);
        const auto& coordinates = static_cast<const CoordinateData&>(shown);
        EXPECT_EQ(coordinates.time, c.shownMs) << c.sentMs;
        EXPECT_EQ(coordinates.objectIndex, 7);
        EXPECT_EQ(coordinates.values[5], 1.5f);
        EXPECT_EQ(coordinates.attributes[2], 9);
    }
    SimInitializationData simulation;
    CoordinateData unused;
    EXPECT_EQ(
        &view::shownInRange(simulation, wenlox::tools::TimeRange({100.0, std::nullopt}), unused),
        &simulation);
}

}  // namespace
