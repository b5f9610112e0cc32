// The options of --view, kept apart from the view itself so that a tool's option struct
// has one shape in every build, with the view or without.
#ifndef WENLOX_TOOLS_VIEW_VIEWCOMMANDOPTIONS_H
#define WENLOX_TOOLS_VIEW_VIEWCOMMANDOPTIONS_H

#include <cstddef>
#include <optional>
#include <string>

namespace wenlox::tools::view {

// HTTP and WebSocket connections served at once unless --view-connections says otherwise.
constexpr std::size_t kDefaultViewCommandConnections = 128;

struct ViewCommandOptions {
    std::string endpoint;  // [ADDR:]PORT; empty: no view
    std::string meshDir;
    std::optional<double> pace;  // set: records are shown at their times, this many times as fast
    std::size_t maxConnections = kDefaultViewCommandConnections;  // --view-connections
};

}  // namespace wenlox::tools::view

#endif
