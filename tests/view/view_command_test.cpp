// --view on a tool's command line: with or without an endpoint, and beside a file.
#include <gtest/gtest.h>

#include <CLI/CLI.hpp>

#include <string>
#include <vector>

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

}  // namespace
