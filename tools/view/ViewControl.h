// What a page may ask of the server over the feed's WebSocket, and the
// messages that answer it. A page's text is untrusted: it is read only when it
// is small, and only in the exact shapes below.
//
//   {"type":"control","action":"pause"}
//   {"type":"control","action":"play"}
//   {"type":"control","action":"seek","time":MS}   MS: an integer, simulated ms
#ifndef WENLOX_TOOLS_VIEW_VIEWCONTROL_H
#define WENLOX_TOOLS_VIEW_VIEWCONTROL_H

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "tools/outlets/FeedEvents.h"

namespace wenlox::tools::view {

// Longer messages are ignored unread.
constexpr std::size_t kMaxControlBytes = 256;

struct ViewControl {
    enum class Action { pause, play, seek };
    Action action = Action::pause;
    int32_t time = 0;  // seek only
};

// Empty for anything but one of the shapes above.
std::optional<ViewControl> parseViewControl(std::string_view text);

// {"type":"source","paused":…,"start":…,"end":…,"rewinds":…}
std::string sourceMessage(const SourceState& state);

// {"type":"notice","text":…}: something the page should show its user.
std::string noticeMessage(const std::string& text);

// The notice a live feed sends, once, to a page that tries to control it.
extern const char* const kLiveControlNotice;

}  // namespace wenlox::tools::view

#endif
